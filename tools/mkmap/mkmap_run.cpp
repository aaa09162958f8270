// The steps of a run, each of which may refuse before anything is written.
#include "mkmap/mkmap_run.h"

#include "mkmap/height_image.h"
#include "mkmap/palette_choice.h"
#include "outputs/heights/heights.h"
#include "outputs/output_files.h"

#include <cstdio>

namespace {

int refuse(int code, const std::string& message) {
    std::fprintf(stderr, "corvanta-mkmap: %s\n", message.c_str());
    return code;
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

    MapRequest request;
    request.fit = o.crop ? MapFit::crop : MapFit::stretch;
    request.as_dump = o.as_dump || image.dump_marked;
    request.palette = palette;
    request.palette_set = true;
    if (o.water_given) {
        request.water = WaterRule::share;
        request.water_percent = o.water_percent;
    }
    MadeMap map;
    switch (make_map(image.grid, request, map, error)) {
    case MapOutcome::made:
        break;
    case MapOutcome::water_missed: {
        char text[320];
        std::snprintf(text, sizeof text,
                      "--water %g cannot be met on '%s': %s (shares near 0 or 100 %%, and images "
                      "of few distinct heights, leave few choices)",
                      o.water_percent, o.input.c_str(), error.c_str());
        return refuse(MKMAP_WATER_MISSED, text);
    }
    case MapOutcome::self_check_failed:
        return refuse(MKMAP_OUTPUT_FAILED, error + "; nothing was written");
    default:
        return refuse(MKMAP_BAD_INPUT, "'" + o.input + "': " + error);
    }
    install_temp_cleanup();
    if (!write_file_atomically(o.output, map.file.data(), map.file.size(), error))
        return refuse(MKMAP_OUTPUT_FAILED, error);

    std::printf("%s: %d x %d, %s%s\n", o.input.c_str(), image.grid.width, image.grid.height,
                image.kind.c_str(), map.steps.c_str());
    std::printf("%s: lake level %d, lakes on %.1f %% of the cells, palette %s\n", o.output.c_str(),
                map.lakes.lake_level, map.lake_percent, o.palette.c_str());
    if (map.distinct_heights == 1)
        std::fprintf(stderr, "corvanta-mkmap: warning: '%s' has one height only: the map is flat\n",
                     o.input.c_str());
    return MKMAP_DONE;
}
