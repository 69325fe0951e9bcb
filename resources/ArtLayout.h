#pragma once
// Places inside the pictures that the program fills itself (a bar, digits),
// in the pictures' authoring pixels (CX_/CY_ sizes in ImageIds.h). The
// pictures leave them empty; scale them to the client rectangle the picture
// is drawn into. The artwork generator lays the pictures out around these
// same constants, so change them only together with the pictures.

#include "resources/ImageIds.h"

struct ART_RECT {
    int x;
    int y;
    int cx;
    int cy;
};

// IMG_POP_SENDING, 965 x 702: the progress bar (the share sent, then full
// during the settle wait) and, under it, the line for its figures (percent,
// seconds left). Nothing of the picture lies in either.
inline constexpr ART_RECT RC_SENDING_BAR = {60, 480, 845, 40};
inline constexpr ART_RECT RC_SENDING_FIGURES = {60, 524, 845, 44};

// IMG_UPDATED, 1389 x 949: the band under its text and drawing that the
// success screen leaves free. IMG_RESTART_WAITING and IMG_RESTART_CONFIRMED
// (CX_BAND_IMAGE x CY_BAND_IMAGE) are drawn into it; IMG_RESTART_NOT_TAKEN,
// a whole step overlay shown instead of IMG_UPDATED, has its band here too.
inline constexpr ART_RECT RC_RESTART_BAND = {80, 544, 1229, 142};
static_assert(RC_RESTART_BAND.cx == CX_BAND_IMAGE && RC_RESTART_BAND.cy == CY_BAND_IMAGE);

// IMG_RESTART_CONFIRMED and IMG_RESTART_NOT_TAKEN: the empty white box,
// under a caption naming it, where the program writes the version the
// machine reports (digits and dots, such as "1.20"); in the success
// screen's pixels, like the band (subtract the band's corner for the band
// picture's own).
inline constexpr ART_RECT RC_RESTART_VERSION = {1069, 604, 216, 62};
// IMG_RESTART_NOT_TAKEN only: beside it, the box for the version that was
// sent (the package's), so the two can be read side by side.
inline constexpr ART_RECT RC_RESTART_SENT = {837, 604, 200, 62};
// The width of the boxes' frame, drawn on their edge (half of it inside).
inline constexpr int RESTART_VERSION_FRAME = 3;

constexpr bool ArtRectInside(const ART_RECT& inner, const ART_RECT& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + inner.cy <= outer.y + outer.cy;
}
static_assert(ArtRectInside(RC_SENDING_BAR, {0, 0, CX_POPUP_IMAGE, CY_POPUP_IMAGE}));
static_assert(ArtRectInside(RC_SENDING_FIGURES, {0, 0, CX_POPUP_IMAGE, CY_POPUP_IMAGE}));
static_assert(RC_SENDING_BAR.y + RC_SENDING_BAR.cy <= RC_SENDING_FIGURES.y);
static_assert(ArtRectInside(RC_RESTART_BAND, {0, 0, CX_FULL_IMAGE, CY_FULL_IMAGE}));
static_assert(ArtRectInside(RC_RESTART_VERSION, RC_RESTART_BAND));
static_assert(ArtRectInside(RC_RESTART_SENT, RC_RESTART_BAND));
static_assert(RC_RESTART_SENT.x + RC_RESTART_SENT.cx < RC_RESTART_VERSION.x);
