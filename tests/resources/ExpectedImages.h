#pragma once
// What every language block holds: a block for every language of the list
// (resources/Languages.txt), each with the pictures of the screen catalogue
// (resources/Screens.txt). The pictures the program is known by are also
// written out here by hand, independently of the catalogue and the picture
// folders, and the tests hold the catalogue to them (CatalogueTest) and the
// embedded pictures to the catalogue.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "resources/ImageIds.h"
#include "resources/Languages.h"

inline constexpr std::array<std::uint16_t, LANGUAGE_BLOCKS.size()> ARR_LANG_BASES = [] {
    std::array<std::uint16_t, LANGUAGE_BLOCKS.size()> arr{};
    for (std::size_t i = 0; i < arr.size(); ++i)
        arr[i] = LANGUAGE_BLOCKS[i].wBlock;
    return arr;
}();

// The relative ids of a block, as the catalogue lists them.
inline constexpr std::array<unsigned, std::size(ARR_PICTURES)> ARR_PRESENT_IDS = [] {
    std::array<unsigned, std::size(ARR_PICTURES)> arr{};
    for (std::size_t i = 0; i < arr.size(); ++i)
        arr[i] = ARR_PICTURES[i].nId;
    return arr;
}();

inline constexpr std::size_t CN_PICTURES = ARR_LANG_BASES.size() * ARR_PRESENT_IDS.size();

// The pictures the program is known by: id, name, kind and authoring size
// (0 x 0: a size of its own). 6 and 14 are absent.
struct KNOWN_PICTURE {
    unsigned nId;
    const char* pszName;
    EPictureKind eKind;
    int cx, cy;
};
inline constexpr KNOWN_PICTURE ARR_KNOWN_PICTURES[] = {
    {1, "IMG_TITLE", EPictureKind::Background, 1389, 949},
    {2, "IMG_BACKGROUND", EPictureKind::Background, 1389, 949},
    {3, "IMG_POPUP_BACKGROUND", EPictureKind::PopupBackground, 965, 702},
    {4, "IMG_CONNECT", EPictureKind::Overlay, 1389, 949},
    {5, "IMG_CONFIRM", EPictureKind::Overlay, 1389, 949},
    {7, "IMG_BOOT_MODE", EPictureKind::Overlay, 1389, 949},
    {8, "IMG_WAIT_LED", EPictureKind::Overlay, 1389, 949},
    {9, "IMG_UPDATED", EPictureKind::Overlay, 1389, 949},
    {10, "IMG_CONTACT_SUPPORT", EPictureKind::Overlay, 1389, 949},
    {11, "IMG_POP_LATEST", EPictureKind::Message, 965, 702},
    {12, "IMG_POP_CONN_ERROR", EPictureKind::Message, 965, 702},
    {13, "IMG_POP_POWER_OFF", EPictureKind::Message, 965, 702},
    {15, "IMG_POP_FAILED", EPictureKind::Message, 965, 702},
    {16, "IMG_POP_SENDING", EPictureKind::Message, 965, 702},
    {17, "IMG_BTN_OK", EPictureKind::Face, 360, 113},
    {18, "IMG_BTN_CANCEL", EPictureKind::Face, 360, 113},
    {19, "IMG_BTN_CLOSE", EPictureKind::Face, 360, 113},
    {20, "IMG_BTN_TRY_AGAIN", EPictureKind::Face, 360, 113},
    {21, "IMG_RESTART_WAITING", EPictureKind::Band, 1229, 142},
    {22, "IMG_RESTART_CONFIRMED", EPictureKind::Band, 1229, 142},
    {23, "IMG_RESTART_NOT_TAKEN", EPictureKind::Overlay, 1389, 949},
    {24, "IMG_FIGURES", EPictureKind::Figures, 0, 0},
};
static_assert(std::size(ARR_KNOWN_PICTURES) * LANGUAGE_BLOCKS.size() == 418);
