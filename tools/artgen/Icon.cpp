/*
 * Paints the same icon at each size in SIZES, saves every one as a PNG and packs them into a
 * single .ico. RenderIcon collects the encoded bytes of each size first, the saved PNG file for
 * 256 and a DibImage for the rest, because the directory entries in front of the image data need
 * each image's length and offset. Put16 and Put32 write the low byte first, as both the directory
 * and the bitmap headers require.
 */
#include "Icon.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "Drawing.h"

namespace {

// RenderIcon pairs images[i] with SIZES[i] when it writes the directory, so the images must be
// made in this order.
constexpr int SIZES[] = {256, 48, 32, 24, 16};

// A blue tile with a white arrow coming down into a tray: "install new
// firmware". Strokes are snapped to whole pixels at the small sizes.
void DrawIcon(cairo_t* cr, int n)
{
    const double k = n / 16.0;
    // Clearing to transparent leaves alpha 0 outside the rounded tile, which DibImage turns into
    // mask bits. OVER must be set again before painting.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // From 48 pixels up the tile keeps a margin, 8 pixels at 256 and 1.5 at 48; smaller icons use
    // the full area.
    const double inset = n >= 48 ? n / 32.0 : 0;
    SetColor(cr, pal::BLUE);
    RoundedRect(cr, inset, inset, n - 2 * inset, n - 2 * inset, n * 0.2);
    cairo_fill(cr);
    SetColor(cr, pal::WHITE);
    // Shaft, head and tray in a 16-unit grid.
    cairo_rectangle(cr, 7 * k, 3 * k, 2 * k, 6 * k);
    cairo_fill(cr);
    cairo_move_to(cr, 4 * k, 8 * k);
    cairo_line_to(cr, 12 * k, 8 * k);
    cairo_line_to(cr, 8 * k, 12 * k);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, 3 * k, 12.5 * k, 10 * k, 1.5 * k);
    cairo_fill(cr);
}

void Put16(std::vector<std::uint8_t>& v, unsigned x)
{
    v.push_back(static_cast<std::uint8_t>(x & 0xff));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xff));
}

void Put32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    Put16(v, x & 0xffff);
    Put16(v, x >> 16);
}

// A classic 32-bit icon image: BITMAPINFOHEADER, bottom-up BGRA with
// straight alpha, then the AND mask (set where fully transparent).
std::vector<std::uint8_t> DibImage(cairo_surface_t* s)
{
    cairo_surface_flush(s);
    const int n = cairo_image_surface_get_width(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<std::uint8_t> v;
    // One bit per pixel, each row padded to 4 bytes: 16 pixels take 4 bytes, 48 take 8.
    const int maskStride = ((n + 31) / 32) * 4;
    Put32(v, 40);
    Put32(v, static_cast<std::uint32_t>(n));
    // The height field counts the colour rows and the mask rows together.
    Put32(v, static_cast<std::uint32_t>(2 * n));
    Put16(v, 1);
    Put16(v, 32);
    Put32(v, 0);
    Put32(v, static_cast<std::uint32_t>(n * n * 4 + maskStride * n));
    for (int i = 0; i < 4; ++i) {
        Put32(v, 0);
    }
    for (int y = n - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < n; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            // Cairo stores colours multiplied by alpha; this divides it out with rounding. For c =
            // 64 and a = 128: (16320 + 64) / 128 = 128. Alpha 0 is caught before the division.
            auto un = [a](unsigned c) { return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
            v.push_back(un(p & 0xff));
            v.push_back(un((p >> 8) & 0xff));
            v.push_back(un((p >> 16) & 0xff));
            v.push_back(static_cast<std::uint8_t>(a));
        }
    }
    for (int y = n - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < n; ++x) {
            if ((row[x] >> 24) == 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                mask[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        v.insert(v.end(), mask.begin(), mask.end());
    }
    return v;
}

}  // namespace

void RenderIcon(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    std::vector<std::vector<std::uint8_t>> images;
    for (int n : SIZES) {
        Canvas cv(n, n, 1.0, 32);  // small sizes keep 9 coverage levels
        DrawIcon(cv.cr(), n);
        const std::string png = dir + "/" + std::to_string(n) + ".png";
        cv.Save(png);
        if (n == 256) {
            // Large images are stored as PNG inside the .ico.
            std::ifstream in(png, std::ios::binary);
            images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            images.push_back(DibImage(cv.surface()));
        }
    }
    std::vector<std::uint8_t> ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, static_cast<unsigned>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: 6 + 16 * 5 = 86.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int n = SIZES[i];
        // Width and height have one byte each; the format writes 256 as 0.
        ico.push_back(static_cast<std::uint8_t>(n >= 256 ? 0 : n));
        ico.push_back(static_cast<std::uint8_t>(n >= 256 ? 0 : n));
        ico.push_back(0);
        ico.push_back(0);
        Put16(ico, 1);
        Put16(ico, 32);
        Put32(ico, static_cast<std::uint32_t>(images[i].size()));
        Put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // The order must match the entries, with no padding between images, or the offsets would be
    // wrong.
    for (const auto& img : images) {
        ico.insert(ico.end(), img.begin(), img.end());
    }
    std::ofstream out(dir + "/quelt.ico", std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + dir + "/quelt.ico");
    }
}
