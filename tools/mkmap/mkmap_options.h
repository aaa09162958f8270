// corvanta-mkmap's command line.
#pragma once

#include "outputs/heights/heights.h"

#include <string>

// Exit codes.
constexpr int MKMAP_DONE = 0;
constexpr int MKMAP_BAD_INPUT = 2;     // a bad option or value, or an input that gives no heights
constexpr int MKMAP_OUTPUT_FAILED = 3; // the map (or its preview) could not be written
constexpr int MKMAP_WATER_MISSED = 4;  // --water cannot be met on this image

struct MkmapOptions {
    std::string input, output;
    MapFit fit = MapFit::stretch;
    bool water_given = false;
    double water_percent = 0;
    std::string water_text; // as given, for messages
    bool sea_level_given = false;
    double sea_level = 0;
    std::string sea_level_text;
    bool range_given = false;
    double range_low = 0, range_high = 0;
    bool nodata_lake = false;
    int seamless = 0;
    std::string palette = "4"; // the program's first palette
    std::string preview;       // a PNG of the map view, when given
    bool as_dump = false;
};

enum MkmapParse { MKMAP_PARSE_OK, MKMAP_PARSE_HELP, MKMAP_PARSE_VERSION, MKMAP_PARSE_ERROR };
MkmapParse parse_mkmap_options(int argc, char** argv, MkmapOptions& options, std::string& error);
const char* mkmap_usage();
