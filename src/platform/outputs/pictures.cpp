// Screen pictures, PNG through libpng's simplified writer, and PGM maps.
#include "platform/outputs/pictures.h"

#include <png.h>

#include <cstring>

// Turns screens and palette-index pictures into RGB rows, and pictures into PNG or PGM bytes in
// memory. screen_picture and indexed_picture fill an RgbPicture; encode_png checks its size and
// hands it to encode_rows, where libpng appends to the caller's vector through append_bytes.
// encode_pgm takes its bytes directly. Scaling stretches 200 rows to 240 per unit of scale by
// integer division: at scale 1, output rows 2 and 3 give 1000 / 480 and 1400 / 480, so both show
// source row 2.
int scaled_source_row(int r, int scale) {
    return ((2 * r + 1) * 200) / (480 * scale);
}

void screen_picture(const uint32_t* screen, int scale, RgbPicture& out) {
    // Scale 0 shares the column loop with k = 1 but skips the stretch to 240 rows, taking source
    // row r directly.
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

void indexed_picture(const uint8_t* indices, int width, int height, const uint8_t* dac,
                     RgbPicture& out) {
    out.width = width;
    out.height = height;
    const size_t pixels = static_cast<size_t>(width) * height;
    out.rgb.resize(pixels * 3);
    // Converts the 256 entries once instead of for every pixel. dac must hold 768 bytes; an 8-bit
    // index cannot run past the table.
    uint8_t colours[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            colours[i][c] = dac_to_8bit(dac[3 * i + c]);
    uint8_t* dst = out.rgb.data();
    for (size_t i = 0; i < pixels; ++i, dst += 3)
        std::memcpy(dst, colours[indices[i]], 3);
}

namespace {

// libpng calls this for each piece of output; the pointer given to png_set_write_fn comes back as
// the vector to extend.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// libpng reports errors by longjmp; nothing with a destructor lives in this frame.
const char* encode_rows(const RgbPicture& picture, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return "cannot start the PNG encoder";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot start the PNG encoder";
    }
    // Errors in the libpng calls below land here, so it follows the creation of both structures
    // and can free them. png and info do not change after setjmp, which keeps their values defined
    // after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "PNG encoding failed";
    }
    png_set_write_fn(png, out, append_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Frame sequences are written by the thousand: a fast setting costs a little size
    // and saves most of the time (flat sky and terrain bands compress well anyway).
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(picture.width) * 3;
    for (int r = 0; r < picture.height; ++r)
        png_write_row(png, const_cast<png_bytep>(picture.rgb.data() + r * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return nullptr;
}

} // namespace

bool encode_png(const RgbPicture& picture, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    // encode_rows reads width * 3 bytes for each row without checking, so the buffer must match
    // the dimensions exactly. If encoding fails later, out may hold part of a PNG.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) {
        error = "PNG encoding failed: the picture has no pixels";
        return false;
    }
    if (const char* why = encode_rows(picture, &out)) {
        error = why;
        return false;
    }
    return true;
}

// The text header is followed directly by the raw bytes: a 2 x 1 map gives 11 header bytes and 2
// pixels.
std::string encode_pgm(const uint8_t* pixels, int width, int height) {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(pixels), static_cast<size_t>(width) * height);
    return out;
}
