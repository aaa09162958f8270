// What a frame sequence costs per frame: a pilot-view frame of world 4711 encoded as
// the palette PNG that --png writes (at 320 x 200 and at --scale 3), against the RGB
// PNG it replaced, and turned into the RGB rows that --video pipes to ffmpeg.
#include "hosts/headless.h"
#include "machine/console_capture.h"
#include "outputs/pictures.h"
#include "shell/program.h"
#include "world/genesis.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <string>
#include <vector>

namespace {

// Flies 300 frames on the first call and hands out the same captured screen afterwards, so the
// benchmarks below work on identical pixels. They call it before their timing loops, which keeps
// the flight out of the figures.
const ScreenFrame& flown_frame() {
    static ScreenFrame frame;
    static bool made = false;
    if (!made) {
        std::string out, err;
        headless_install();
        reset_program_state();
        world_seed_override = 4711;
        console_set_capture(&out, &err);
        program_start();
        while (frame_count < 300)
            program_pass();
        capture_screen(frame);
        program_finish();
        // The capture points at this block's strings, so it must be dropped before they go out of
        // scope.
        console_set_capture(nullptr, nullptr);
        made = true;
    }
    return frame;
}

// The encoder as it was: RGB at level 3 with the sub and up filters.
void append(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the vector given to png_set_write_fn; libpng calls this repeatedly, so
    // each piece goes after the last.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Does nothing, since the bytes are already in the vector. It still has to be passed: given a null
// flush function, libpng may fall back on its stdio one, which takes the io pointer for a FILE.
void no_flush(png_structp) {}

// Returns the size of the encoded file in bytes, or 0 if libpng reports an error.
size_t encode_rgb_level3(const RgbPicture& picture) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng's own jumps back here on failure. Both structs are
    // created before this point and not reassigned after it, so their pointers are still valid for
    // the cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    // Given two filters, libpng picks one of them row by row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    png_write_info(png, info);
    // Rows are packed without padding, so row r starts at byte r * width * 3 and the buffer must
    // hold height such rows.
    for (int r = 0; r < picture.height; ++r)
        png_write_row(png, const_cast<png_bytep>(picture.rgb.data() + r * picture.width * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

} // namespace

static void BM_PalettePngFrame(benchmark::State& state) {
    const ScreenFrame& frame = flown_frame();
    const int scale = static_cast<int>(state.range(0));
    std::vector<uint8_t> png;
    std::string error;
    for (auto _ : state) {
        // A new picture each time, so its allocation is timed, while the png vector outside the
        // loop can keep its storage.
        IndexedPicture picture;
        screen_indexed_picture(frame, scale, picture);
        encode_indexed_png(picture, png, error);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_PalettePngFrame)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

static void BM_RgbPngLevel3Frame(benchmark::State& state) {
    const ScreenFrame& frame = flown_frame();
    const int scale = static_cast<int>(state.range(0));
    size_t size = 0;
    for (auto _ : state) {
        // The indexed picture is made here for its dimensions and pixel count, so the time of
        // making it is part of this figure.
        IndexedPicture indexed;
        screen_indexed_picture(frame, scale, indexed);
        RgbPicture picture;
        picture.width = indexed.width;
        picture.height = indexed.height;
        picture.rgb.resize(indexed.pixels.size() * 3);
        screen_rgb_rows(frame, scale, picture.rgb.data());
        size = encode_rgb_level3(picture);
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_RgbPngLevel3Frame)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

static void BM_VideoRowsFrame(benchmark::State& state) {
    const ScreenFrame& frame = flown_frame();
    const int scale = static_cast<int>(state.range(0));
    // Sized for 320 x 240 times the scale, three bytes a pixel: 230,400 bytes at scale 1 and
    // 2,073,600 at scale 3. It is allocated once, so the loop times the conversion alone.
    std::vector<uint8_t> rgb(static_cast<size_t>(320 * scale) * 240 * static_cast<size_t>(scale) *
                             3);
    for (auto _ : state) {
        screen_rgb_rows(frame, scale, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_VideoRowsFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
