// Screen pictures, PNG through libpng, and PGM maps.
#include "outputs/pictures.h"

#include <png.h>

#include <cstring>

void indexed_picture(const uint8_t* indices, int width, int height, const uint8_t* dac,
                     RgbPicture& out) {
    out.width = width;
    out.height = height;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    out.rgb.resize(pixels * 3);
    uint8_t levels[768];
    dac_levels(dac, levels);
    uint8_t* dst = out.rgb.data();
    for (size_t i = 0; i < pixels; ++i, dst += 3)
        std::memcpy(dst, levels + 3 * indices[i], 3);
}

namespace {

// What differs between the RGB and the palette PNG: the pixels' kind and the settings.
struct PngImage {
    int width = 0, height = 0;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int bytes_per_pixel = 3;
    const uint8_t* pixels = nullptr;  // row by row
    size_t pixel_bytes = 0;           // as many as the pixels hold
    const uint8_t* palette = nullptr; // 768 bytes for a palette PNG
    int level = 3, filters = PNG_FILTER_NONE;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// libpng reports errors by longjmp; nothing with a destructor lives in this frame.
const char* encode_rows(const PngImage& image, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return "cannot start the PNG encoder";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot start the PNG encoder";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "PNG encoding failed";
    }
    png_set_write_fn(png, out, append_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, image.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.palette) {
        png_color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_set_compression_level(png, image.level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, image.filters);
    png_write_info(png, info);
    const size_t stride =
        static_cast<size_t>(image.width) * static_cast<size_t>(image.bytes_per_pixel);
    for (int r = 0; r < image.height; ++r)
        png_write_row(png, const_cast<png_bytep>(image.pixels + static_cast<size_t>(r) * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return nullptr;
}

bool encode(const PngImage& image, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixel_bytes != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                                 static_cast<size_t>(image.bytes_per_pixel)) {
        error = "PNG encoding failed: the picture has no pixels";
        return false;
    }
    if (const char* why = encode_rows(image, &out)) {
        error = why;
        return false;
    }
    return true;
}

} // namespace

bool encode_png(const RgbPicture& picture, std::vector<uint8_t>& out, std::string& error) {
    PngImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.pixels = picture.rgb.data();
    image.pixel_bytes = picture.rgb.size();
    // Frame sequences are written by the thousand: a fast setting costs a little size
    // and saves most of the time (flat sky and terrain bands compress well anyway).
    image.level = 3;
    image.filters = PNG_FILTER_SUB | PNG_FILTER_UP;
    return encode(image, out, error);
}

bool encode_indexed_png(const IndexedPicture& picture, std::vector<uint8_t>& out,
                        std::string& error) {
    PngImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.colour_type = PNG_COLOR_TYPE_PALETTE;
    image.bytes_per_pixel = 1;
    image.pixels = picture.pixels.data();
    image.pixel_bytes = picture.pixels.size();
    image.palette = picture.palette;
    // Frames are written by the thousand. Measured on pilot and map views: the fastest
    // level without filters encodes a frame in a fifth of the time of level 3 with
    // filters on RGB, and the file is smaller (filters do not help palette pictures).
    image.level = 1;
    image.filters = PNG_FILTER_NONE;
    return encode(image, out, error);
}

void capture_screen(ScreenFrame& frame) {
    frame.width = PICTURE_WIDTH;
    frame.height = PICTURE_HEIGHT;
    frame.indices.resize(PICTURE_PIXELS);
    vga_displayed_indices(frame.indices.data());
    vga_dac_contents(frame.dac);
}

namespace {

// Picture rows from screen rows: row r of a K-scaled picture (240K rows) shows screen
// row scaled_source_row(r, 240K), so runs of equal rows are copied from the one before.
template <typename Pixel, typename WriteRow>
void scaled_rows(int scale, int width, Pixel* out, WriteRow write_row) {
    const int height = scale < 1 ? PICTURE_HEIGHT : 240 * scale;
    int previous = -1;
    for (int r = 0; r < height; ++r) {
        const int source = scaled_source_row(r, height);
        Pixel* row = out + static_cast<size_t>(r) * static_cast<size_t>(width);
        if (source == previous)
            std::memcpy(row, row - width, sizeof(Pixel) * static_cast<size_t>(width));
        else
            write_row(source, row);
        previous = source;
    }
}

bool screen_sized(const ScreenFrame& frame) {
    return frame.width == PICTURE_WIDTH && frame.height == PICTURE_HEIGHT;
}

} // namespace

void screen_indexed_picture(const ScreenFrame& frame, int scale, IndexedPicture& out) {
    dac_levels(frame.dac, out.palette);
    if (!screen_sized(frame)) {
        out.width = frame.width;
        out.height = frame.height;
        out.pixels = frame.indices;
        return;
    }
    const int k = scale < 1 ? 1 : scale;
    out.width = 320 * k;
    out.height = scale < 1 ? 200 : 240 * k;
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    scaled_rows(scale, out.width, out.pixels.data(), [&](int source, uint8_t* row) {
        const uint8_t* src = frame.indices.data() + source * 320;
        if (k == 1) {
            std::memcpy(row, src, 320);
            return;
        }
        for (int x = 0; x < 320; ++x)
            std::memset(row + x * k, src[x], static_cast<size_t>(k));
    });
}

void screen_rgb_rows(const ScreenFrame& frame, int scale, uint8_t* rgb) {
    const int k = scale < 1 ? 1 : scale;
    uint8_t palette[768];
    dac_levels(frame.dac, palette);
    if (!screen_sized(frame)) {
        const size_t pixels = frame.indices.size();
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(rgb + 3 * i, palette + 3 * frame.indices[i], 3);
        return;
    }
    struct Rgb {
        uint8_t c[3];
    };
    static_assert(sizeof(Rgb) == 3);
    scaled_rows(scale, 320 * k, reinterpret_cast<Rgb*>(rgb), [&](int source, Rgb* row) {
        const uint8_t* src = frame.indices.data() + source * 320;
        for (int x = 0; x < 320; ++x) {
            const uint8_t* c = palette + 3 * src[x];
            for (int i = 0; i < k; ++i, ++row)
                std::memcpy(row->c, c, 3);
        }
    });
}

std::string encode_pgm(const uint8_t* pixels, int width, int height) {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(pixels),
               static_cast<size_t>(width) * static_cast<size_t>(height));
    return out;
}
