// Heights in, a map file out: the whole way from a grid of heights (any size,
// any units, with holes) to the 512 x 512 map file the program reads, with the
// figures the program itself makes of it. No decoder and no file is known
// here: a tool or a page decodes the image and hands the levels over.
//
//   LevelGrid grid{width, height, levels};  // top row first, NaN = no data
//   MapRequest request;                     // stretched, spread over 0..255, palette 4
//   MadeMap map;
//   std::string why;
//   if (make_map(grid, request, map, why) == MapOutcome::made)
//       save(map.file);                     // 512 x 512 PCX; map.view holds its heights
//
// The lakes are measured by the program's own loader on the world's maps, which
// are put back afterwards: a map can be made while a world is flown. Not for
// two threads at once.
#pragma once

#include "outputs/heights/map_file.h"
#include "outputs/heights/map_heights.h"
#include "outputs/heights/map_palette.h"
#include "outputs/heights/map_shape.h"
#include "outputs/heights/resample.h"

#include <cstdint>
#include <string>
#include <vector>

enum class WaterRule {
    spread,    // the levels spread over 0..255; the program puts its lakes where they fall
    share,     // `water_percent` of the cells lake
    sea_level, // the cells below `sea_level` (in the levels' units) lake
};

struct MapRequest {
    MapFit fit = MapFit::stretch; // a grid that is not square
    bool as_dump = false;         // map x runs down the grid's rows (a map dump)
    bool range_given = false;     // else the data's lowest and highest level
    HeightSpan range;             // the levels that become heights 0 and 255
    WaterRule water = WaterRule::spread;
    double water_percent = 0; // above 0, below 100
    double sea_level = 0;
    bool holes_as_lake = false; // cells without data become the lowest ground (else filled)
    int seamless = 0;           // cells of the band blended at each edge
    MapPalette palette{};       // builtin_map_palette(DEFAULT_MAP_PALETTE) unless set
    bool palette_set = false;
};

struct MadeMap {
    std::vector<uint8_t> view;    // 512 x 512 heights, cell (x, y) at y * 512 + x, as the map shows
    std::vector<uint8_t> file;    // the whole PCX file, checked by the program's own decoder
    LakeFigures lakes;            // the lake level and lake cells the program makes
    double lake_percent = 0;      // lake cells in percent of the map
    double below_sea_percent = 0; // WaterRule::sea_level: cells below the level, in percent
    bool water_reached = true;    // share or sea level met within one point
    HeightSpan data;              // lowest and highest level with data, in the grid's units
    int64_t holes = 0;            // cells of the grid handed in without data
    int64_t clipped_low = 0, clipped_high = 0; // map cells below / above --range
    int distinct_heights = 0;                  // of the made map
    std::string steps; // what was done, ", padded to 512 x 512" and so on, for messages
};

enum class MapOutcome {
    made,
    no_data,           // not one cell has data
    bad_request,       // the range is empty, or the sea level outside it
    water_missed,      // the share cannot be met within one point (nothing made)
    self_check_failed, // the file does not decode to the heights (a fault of this code)
};

// Luma of a colour (Rec. 709 weights); a grey (r = g = b) is its own level exactly.
inline double luma(double r, double g, double b) {
    return (2126.0 * r + 7152.0 * g + 722.0 * b) / 10000.0;
}

// The levels corvanta-mkmap takes from an 8-bit picture, from its pixels as
// red, green, blue, alpha bytes (row by row, top first; as a browser's canvas
// gives them): the luma of each colour in 16-bit steps (v * 257), alpha
// ignored. The same pixels give the same map as the tool makes of the file.
LevelGrid levels_from_rgba8(const uint8_t* rgba, int width, int height);

// `why` says what is wrong for every outcome but `made`.
MapOutcome make_map(const LevelGrid& heights, const MapRequest& request, MadeMap& out,
                    std::string& why);

// Fewer distinct heights than this and the map is called nearly flat.
constexpr int FEW_HEIGHTS = 8;
