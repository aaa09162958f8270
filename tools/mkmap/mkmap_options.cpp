// Options may come before, between or after the two file names; "--" ends them.
#include "mkmap/mkmap_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

const char USAGE[] =
    "Usage: corvanta-mkmap INPUT OUTPUT.pcx [options]\n"
    "Makes a map for corvanta from a height image: a 512 x 512, 8-bit, one-plane, run-length\n"
    "PCX with a 256-colour palette, which corvanta and corvanta-render --map read as meant.\n"
    "The map view (and so the flight) shows the image as it was drawn: its top-left corner\n"
    "at cell (0, 0), x to the right, y downwards.\n"
    "\n"
    "INPUT is PNG, JPEG, TIFF, PGM/PPM (8 or 16 bits) or PCX (8-bit palette or 24-bit), told\n"
    "by its content. Heights are its grey levels; colours (palette entries too) count by their\n"
    "luma, 0.2126 R + 0.7152 G + 0.0722 B. They are resampled to 512 x 512 (an area average\n"
    "when shrinking, a cubic when growing) and spread over 0..255.\n"
    "\n"
    "Options\n"
    "  --crop            take the centre square of a non-square image instead of stretching it\n"
    "  --water PERCENT   reshape the heights (their order kept) so that PERCENT of the cells\n"
    "                    (above 0, below 100) are lake once corvanta has loaded the map\n"
    "  --palette P       the map's palette: grey, 0..5 (a built-in palette; default 4, the one\n"
    "                    corvanta starts with) or a file of 768 bytes of 6-bit values, as\n"
    "                    corvanta-render --dac writes it\n"
    "  --as-dump         INPUT is a map dump (image row x is map x), as corvanta-render\n"
    "                    --dump-maps writes; its own PGMs carry a mark that says so, which\n"
    "                    image editors drop\n"
    "  --help            this text\n"
    "\n"
    "What it made is said on standard output: the image, the lake level and the share of\n"
    "lake cells, measured by running corvanta's own loader on the file.\n"
    "\n"
    "Exit codes: 0 made, 2 a bad option or an input that gives no heights (no file, not an\n"
    "image, damaged, no pixels, larger than 16384 on a side or 64 million pixels), 3 the\n"
    "map could not be written, 4 --water cannot be met within 1 point on this image.\n"
    "OUTPUT is written complete or not at all; it may be INPUT itself.\n";

bool parse_percent(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0 || v >= 100)
        return false;
    value = v;
    return true;
}

} // namespace

const char* mkmap_usage() {
    return USAGE;
}

MkmapParse parse_mkmap_options(int argc, char** argv, MkmapOptions& o, std::string& error) {
    std::set<std::string> seen;
    int files = 0;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (files == 0)
                o.input = arg;
            else if (files == 1)
                o.output = arg;
            else {
                error = "one INPUT and one OUTPUT only ('" + arg + "' is a third)";
                return MKMAP_PARSE_ERROR;
            }
            ++files;
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return MKMAP_PARSE_HELP;
        std::string value;
        bool has_value = false;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.erase(equals);
            has_value = true;
        }
        if (!seen.insert(arg).second) {
            error = arg + " is given more than once";
            return MKMAP_PARSE_ERROR;
        }
        const bool takes_value = arg == "--water" || arg == "--palette";
        if (arg != "--crop" && arg != "--as-dump" && !takes_value) {
            error = "unknown option '" + arg + "' (--help lists them)";
            return MKMAP_PARSE_ERROR;
        }
        if (!takes_value && has_value) {
            error = arg + " takes no value";
            return MKMAP_PARSE_ERROR;
        }
        if (takes_value && !has_value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return MKMAP_PARSE_ERROR;
            }
            value = argv[++i];
        }
        if (arg == "--crop") {
            o.crop = true;
        } else if (arg == "--as-dump") {
            o.as_dump = true;
        } else if (arg == "--water") {
            if (!parse_percent(value, o.water_percent)) {
                error = "--water: '" + value + "' is not a share above 0 and below 100 percent";
                return MKMAP_PARSE_ERROR;
            }
            o.water_given = true;
        } else {
            if (value.empty()) {
                error = "--palette needs grey, 0..5 or a file name";
                return MKMAP_PARSE_ERROR;
            }
            o.palette = value;
        }
    }
    if (files < 2) {
        error = files == 0 ? "no INPUT and OUTPUT given (--help tells how)" : "no OUTPUT given";
        return MKMAP_PARSE_ERROR;
    }
    return MKMAP_PARSE_OK;
}
