// The steps of a run, each of which may refuse before anything is written.
#include "mkmap/mkmap_run.h"

#include "mkmap/height_image.h"
#include "mkmap/map_preview.h"
#include "mkmap/palette_choice.h"
#include "outputs/heights/heights.h"
#include "outputs/output_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Hands the code back, so that a caller can report and leave in one statement: return refuse(code,
// message).
int refuse(int code, const std::string& message) {
    std::fprintf(stderr, "corvanta-mkmap: %s\n", message.c_str());
    return code;
}

// Leaves the exit code as it is: a run with warnings still ends in MKMAP_DONE.
void warn(const std::string& message) {
    std::fprintf(stderr, "corvanta-mkmap: warning: %s\n", message.c_str());
}

// Only `name` is lowered, so `tail` must be in lower case already: "MAP.PCX" ends with ".pcx". The
// cast is needed because tolower is undefined for negative char values.
bool ends_with_lower(const std::string& name, const std::string& tail) {
    if (name.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - tail.size() + i])) !=
            tail[i])
            return false;
    return true;
}

// A height in the file's units, as a person writes it: whole numbers whole,
// others to as many places as they need (no rounding of 99.9999999 to 100).
std::string height_text(double v) {
    // Below 1e15 a double holds whole numbers exactly, so 1200 prints as "1200". Larger ones take
    // the second form, whose exponent keeps the text short: 1e20 gives "1e+20" and -12.5 gives
    // "-12.5".
    char text[64];
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string with_units(double v, const std::string& units) {
    return height_text(v) + (units.empty() ? "" : " " + units);
}

// Equal names match even when no such file exists yet. Otherwise device and inode are compared,
// which finds links and other spellings such as "./a.pcx" for "a.pcx"; a file that cannot be
// looked up matches nothing.
bool same_file(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Builds the part of the report that follows the kind of the file, which is why each piece starts
// with a comma. A 600 x 400 source with a 400 x 400 plan gives ", its centre 400 x 400, resampled
// to 512 x 512". It is empty when the plan neither cuts nor resizes.
std::string steps_of_fit(const HeightSource& s, const FitPlan& plan, MapFit fit) {
    std::string steps;
    if (plan.width != s.width || plan.height != s.height)
        steps += ", its centre " + std::to_string(plan.width) + " x " + std::to_string(plan.height);
    if (plan.width != plan.to_width || plan.height != plan.to_height) {
        // A padded input that is not square fills only part of the map, so its real size is named
        // and not 512 x 512.
        const bool square = plan.width == plan.height;
        if (fit == MapFit::pad && !square)
            steps += ", resampled to " + std::to_string(plan.to_width) + " x " +
                     std::to_string(plan.to_height);
        else
            steps += square ? ", resampled to 512 x 512" : ", stretched to 512 x 512";
    }
    return steps;
}

} // namespace

// The preview is the one step that can still fail after the map is written: the code is then
// MKMAP_OUTPUT_FAILED, yet the map stays.
int run_mkmap(const MkmapOptions& o) {
    std::string error;
    if (!output_directory_ready(o.output, error))
        return refuse(MKMAP_OUTPUT_FAILED, error);
    if (!o.preview.empty()) {
        // The preview is written last and would replace the map or the input. OUTPUT is not
        // compared with INPUT, since writing over it is allowed.
        if (same_file(o.preview, o.output) || same_file(o.preview, o.input))
            return refuse(MKMAP_BAD_INPUT,
                          "--preview '" + o.preview + "' names the input or the map itself");
        if (!output_directory_ready(o.preview, error))
            return refuse(MKMAP_OUTPUT_FAILED, "--preview: " + error);
    }
    MapPalette palette;
    bool ramp = false;
    if (!choose_map_palette(o.palette, palette, ramp, error))
        return refuse(MKMAP_BAD_INPUT, error);

    HeightSource source;
    LevelGrid grid;
    FitPlan plan;
    if (!read_height_source(o.input, o.fit, source, grid, plan, error))
        return refuse(MKMAP_BAD_INPUT, error);
    // Without this stop, source.low and source.high would be reported further down although no
    // cell gave them a value.
    if (!source.any_height)
        return refuse(MKMAP_BAD_INPUT, "'" + o.input + "' has no cell with a height: all " +
                                           std::to_string(source.no_data) +
                                           " are marked as without data");

    MapRequest request;
    request.fit = o.fit;
    // Either the option or the mark in the file is enough; the option cannot switch a mark off.
    request.as_dump = o.as_dump || source.dump_marked;
    request.palette = palette;
    request.palette_set = true;
    request.holes_as_lake = o.nodata_lake;
    request.seamless = o.seamless;
    if (o.range_given) {
        request.range_given = true;
        request.range = {o.range_low, o.range_high};
    }
    if (o.water_given) {
        request.water = WaterRule::share;
        request.water_percent = o.water_percent;
    } else if (o.sea_level_given) {
        request.water = WaterRule::sea_level;
        request.sea_level = o.sea_level;
    }
    MadeMap map;
    switch (make_map(grid, request, map, error)) {
    case MapOutcome::made:
        break;
    case MapOutcome::water_missed:
        return refuse(MKMAP_WATER_MISSED,
                      "--water " + o.water_text + " cannot be met on '" + o.input + "': " + error +
                          " (shares near 0 or 100 %, and images of few distinct heights, leave "
                          "few choices)");
    case MapOutcome::bad_request:
        // A sea level outside the heights has an exit code of its own, not that of a bad input.
        // The limits quoted are those of --range when it is given, because they then replace the
        // source's own.
        if (o.sea_level_given)
            return refuse(
                MKMAP_WATER_MISSED,
                "--sea-level " + o.sea_level_text + " on '" + o.input + "': the heights run from " +
                    with_units(o.range_given ? o.range_low : source.low, source.units) + " to " +
                    with_units(o.range_given ? o.range_high : source.high, source.units) +
                    (o.range_given ? " (--range)" : "") + ": a lake level must lie between");
        return refuse(MKMAP_BAD_INPUT, "'" + o.input + "': " + error);
    // The message can say that nothing was written because the write comes further down.
    case MapOutcome::self_check_failed:
        return refuse(MKMAP_OUTPUT_FAILED, error + "; nothing was written");
    case MapOutcome::no_data:
        return refuse(MKMAP_BAD_INPUT, "'" + o.input + "': " + error);
    }
    if (!ends_with_lower(o.output, ".pcx"))
        warn("'" + o.output +
             "' does not end in .pcx: it gets a PCX map all the same (name it .pcx to "
             "keep image viewers from mistaking it)");
    install_temp_cleanup();
    if (!write_file_atomically(o.output, map.file.data(), map.file.size(), error))
        return refuse(MKMAP_OUTPUT_FAILED, error);

    // Standard output is first used here, after the write has succeeded, so a run refused earlier
    // prints no figures.
    std::printf("%s: %d x %d, %s%s%s\n", o.input.c_str(), source.width, source.height,
                source.kind.c_str(), steps_of_fit(source, plan, o.fit).c_str(), map.steps.c_str());
    std::string heights = o.input + ": heights " + with_units(source.low, source.units) + " to " +
                          with_units(source.high, source.units);
    if (source.no_data > 0)
        heights += ", " + std::to_string(source.no_data) +
                   (source.no_data == 1 ? " cell" : " cells") + " without data (" +
                   (o.nodata_lake ? "made the lowest ground" : "filled from their neighbours") +
                   ")";
    std::printf("%s\n", heights.c_str());
    // The counts are of cells of the finished map, not of the source, whose size may differ.
    if (o.range_given)
        std::printf("%s: --range %s:%s: %lld map cells below clipped to 0, %lld above to 255\n",
                    o.input.c_str(), height_text(o.range_low).c_str(),
                    height_text(o.range_high).c_str(), static_cast<long long>(map.clipped_low),
                    static_cast<long long>(map.clipped_high));
    if (source.colour)
        std::printf("%s: a colour image: its heights are taken from its brightness (luma)\n",
                    o.input.c_str());
    std::printf("%s: lake level %d, lakes on %.1f %% of the cells, palette %s%s\n",
                o.output.c_str(), map.lakes.lake_level, map.lake_percent, o.palette.c_str(),
                ramp ? " (a colour ramp)" : "");
    // Two shares are told: the cells below the level asked for, and the lakes measured on the map.
    // They may differ, and the second is the one to give to --water.
    if (o.sea_level_given) {
        std::printf("%s: --sea-level %s puts the lake level there: %.1f %% of the cells lie "
                    "below it, and --water %.1f makes the same map's lakes\n",
                    o.output.c_str(), with_units(o.sea_level, source.units).c_str(),
                    map.below_sea_percent, map.lake_percent);
        if (!map.water_reached) {
            char text[300];
            std::snprintf(text, sizeof text,
                          "--sea-level %s: the lakes the program makes cover %.1f %% of the "
                          "cells, not the %.1f %% below the level (its rounding and shading at "
                          "the shore); this is as near as it gets",
                          o.sea_level_text.c_str(), map.lake_percent, map.below_sea_percent);
            warn(text);
        }
    }
    // At most one of these is said, the strongest first. The second compares the span with the
    // larger absolute height: 10000 to 10000.5 spans 0.5, less than 1e-4 * 10000.5 = 1.00005, and
    // is nearly flat, while 0 to 1 is not.
    if (map.distinct_heights == 1)
        warn("'" + o.input + "' has one height only: the map is flat");
    else if (source.high - source.low <
             1e-4 * std::max(std::fabs(source.low), std::fabs(source.high)))
        warn("'" + o.input + "' is nearly flat: its heights run from " +
             with_units(source.low, source.units) + " to " + with_units(source.high, source.units) +
             " only, spread over the whole range of the map");
    else if (map.distinct_heights < FEW_HEIGHTS)
        warn("'" + o.input + "' gives the map only " + std::to_string(map.distinct_heights) +
             " distinct heights: it comes out in terraces, or nearly flat");
    if (!o.preview.empty()) {
        // Reads the map back under its output name, so it must follow the write.
        if (!write_map_preview(o.output, o.preview, error))
            return refuse(MKMAP_OUTPUT_FAILED, "--preview: " + error);
        std::printf("%s: the map view of the world corvanta makes of %s\n", o.preview.c_str(),
                    o.output.c_str());
    }
    return MKMAP_DONE;
}
