// Screen pictures, PNG through libpng's simplified writer, and PGM maps.
#include "render/pictures.h"

#include <png.h>

#include <cstring>

// Takes the source row under the centre of output row r, in whole numbers: (r + 1/2) * 200 / (240
// * scale). At scale 1, rows 0 to 5 read 0, 1, 2, 2, 3, 4, so every sixth row is a repeat, and the
// last, 239, reads 199.
int scaled_source_row(int r, int scale) { return ((2 * r + 1) * 200) / (480 * scale); }

// A scale below 1 means the plain 320 x 200 copy; scale 3 gives 960 x 720. The screen must hold
// 64000 pixels, with red in bits 16 to 23.
void screen_picture(const uint32_t* screen, int scale, RgbPicture& out) {
    const int k = scale < 1 ? 1 : scale;
    out.width = 320 * k;
    out.height = scale < 1 ? 200 : 240 * k;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    uint8_t* dst = out.rgb.data();
    for (int r = 0; r < out.height; ++r) {
        const uint32_t* src = screen + (scale < 1 ? r : scaled_source_row(r, k)) * 320;
        for (int x = 0; x < 320; ++x) {
            const uint32_t c = src[x];
            for (int i = 0; i < k; ++i) {
                *dst++ = static_cast<uint8_t>(c >> 16);
                *dst++ = static_cast<uint8_t>(c >> 8);
                *dst++ = static_cast<uint8_t>(c);
            }
        }
    }
}

bool encode_png(const RgbPicture& picture, std::vector<uint8_t>& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng refuses the structure unless its version is set.
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // A first pass with no buffer asks for the size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) {
        error = std::string("PNG encoding failed: ") + image.message;
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgb.data(), 0,
                                   nullptr)) {
        error = std::string("PNG encoding failed: ") + image.message;
        png_image_free(&image);
        return false;
    }
    // The second pass leaves in size the bytes it wrote, and the buffer is cut to that.
    out.resize(size);
    png_image_free(&image);
    return true;
}

std::string encode_pgm(const uint8_t* pixels, int width, int height) {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // Appended by length, so zero pixels do not end the string.
    out.append(reinterpret_cast<const char*>(pixels), static_cast<size_t>(width) * height);
    return out;
}
