// The steps of a run, each of which may refuse before anything is written.
#include "mkmap/mkmap_run.h"

#include "mkmap/height_image.h"
#include "mkmap/map_file.h"
#include "mkmap/map_heights.h"
#include "mkmap/map_palette.h"
#include "outputs/output_files.h"
#include "world/external_map.h"

#include <cstdio>

namespace {

int refuse(int code, const std::string& message) {
    std::fprintf(stderr, "corvanta-mkmap: %s\n", message.c_str());
    return code;
}

// A dump has map x down its rows: turn it into map-view order (x across).
LevelGrid transposed(const LevelGrid& g) {
    LevelGrid out;
    out.width = g.height;
    out.height = g.width;
    out.levels.resize(g.levels.size());
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            out.levels[static_cast<size_t>(x) * static_cast<size_t>(g.height) +
                       static_cast<size_t>(y)] =
                g.levels[static_cast<size_t>(y) * static_cast<size_t>(g.width) +
                         static_cast<size_t>(x)];
    return out;
}

// The file as the program reads it, by its own decoder: the pixels must be
// the ones meant, before the file is put in place.
bool reads_back(const std::vector<uint8_t>& file, const std::vector<uint8_t>& pixels) {
    size_t at = PCX_HEADER_BYTES;
    const size_t data_end = file.size() - PCX_PALETTE_BYTES;
    std::vector<uint8_t> decoded(MAP_PIXELS);
    decode_pcx_runs([&]() -> int { return at < data_end ? file[at++] : -1; }, decoded.data(),
                    MAP_PIXELS);
    return decoded == pixels;
}

} // namespace

int run_mkmap(const MkmapOptions& o) {
    std::string error;
    if (!output_directory_ready(o.output, error))
        return refuse(MKMAP_OUTPUT_FAILED, error);
    MapPalette palette;
    if (!choose_map_palette(o.palette, palette, error))
        return refuse(MKMAP_BAD_INPUT, error);
    HeightImage image;
    if (!read_height_image(o.input, image, error))
        return refuse(MKMAP_BAD_INPUT, error);

    const bool as_dump = o.as_dump || image.dump_marked;
    std::string how = image.kind;
    LevelGrid grid = std::move(image.grid);
    const int width = grid.width, height = grid.height;
    if (o.crop && width != height) {
        grid = centre_square(grid);
        how += ", its centre " + std::to_string(grid.width) + " x " + std::to_string(grid.height);
    }
    if (grid.width != MAP_SIDE || grid.height != MAP_SIDE) {
        const bool square = grid.width == grid.height;
        grid = resample(grid, MAP_SIDE, MAP_SIDE);
        how += square ? ", resampled to 512 x 512" : ", stretched to 512 x 512";
    }
    if (as_dump) {
        grid = transposed(grid);
        how += ", taken as a map dump (image row x is map x)";
    }

    std::vector<uint8_t> view;
    LakeFigures lakes;
    bool lakes_known = false;
    if (o.water_given) {
        WaterFit fit = fit_water(grid, o.water_percent);
        if (!fit.reached) {
            char text[320];
            std::snprintf(text, sizeof text,
                          "--water %g cannot be met on '%s': the nearest share found is %.1f %% "
                          "(shares near 0 or 100 %%, and images of few distinct heights, leave "
                          "few choices)",
                          o.water_percent, o.input.c_str(), fit.percent);
            return refuse(MKMAP_WATER_MISSED, text);
        }
        view = std::move(fit.view);
        lakes = fit.figures;
        lakes_known = true;
    } else {
        view = spread_heights(grid);
    }

    const std::vector<uint8_t> pixels = file_pixels_from_view(view);
    const std::vector<uint8_t> file = encode_map_pcx(pixels, palette);
    if (!reads_back(file, pixels))
        return refuse(MKMAP_OUTPUT_FAILED, "the map's encoding does not read back (a fault of "
                                           "corvanta-mkmap); nothing was written");
    if (!lakes_known)
        lakes = program_lakes(pixels);
    install_temp_cleanup();
    if (!write_file_atomically(o.output, file.data(), file.size(), error))
        return refuse(MKMAP_OUTPUT_FAILED, error);

    std::printf("%s: %d x %d, %s\n", o.input.c_str(), width, height, how.c_str());
    std::printf("%s: lake level %d, lakes on %.1f %% of the cells, palette %s\n", o.output.c_str(),
                lakes.lake_level, 100.0 * lakes.lake_cells / MAP_PIXELS, o.palette.c_str());
    if (view == std::vector<uint8_t>(view.size(), view[0]))
        std::fprintf(stderr, "corvanta-mkmap: warning: '%s' has one height only: the map is flat\n",
                     o.input.c_str());
    return MKMAP_DONE;
}
