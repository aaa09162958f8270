// Options may come before, between or after the two file names; "--" ends them.
#include "mkmap/mkmap_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// The limits and defaults told here (1..256 cells, palette 4, stretch, the exit codes) are set by
// the parser below and by the header, so a change there needs one here too.
const char USAGE[] =
    "Usage: corvanta-mkmap INPUT OUTPUT.pcx [options]\n"
    "Makes a map for corvanta from a height image or an elevation raster: a 512 x 512, 8-bit,\n"
    "one-plane, run-length PCX with a 256-colour palette, which corvanta and corvanta-render\n"
    "--map read as meant. The map view (and so the flight) shows the input as it was drawn:\n"
    "its top-left corner at cell (0, 0), x to the right, y downwards (north up for a raster\n"
    "whose rows run from north to south, as GeoTIFFs, .hgt and ASCII grids do).\n"
    "\n"
    "INPUT, told by its content: elevation rasters read by GDAL (GeoTIFF or TIFF of 8, 16\n"
    "or 32-bit integers, signed or not, or 32 or 64-bit floats; SRTM .hgt; Esri ASCII grids;\n"
    "other one-band rasters: GRASS ASCII, Surfer, USGS DEM, BT, .hdr-labelled), with the\n"
    "file's no-data value and scale honoured; images: PNG, JPEG, PGM/PPM of any maxval\n"
    "1..65535 (read exactly), PCX (8-bit palette or 24-bit). Heights are the values, or for\n"
    "colours (palette entries too) their luma, 0.2126 R + 0.7152 G + 0.0722 B. They are\n"
    "resampled to 512 x 512 (an area average when shrinking, a cubic when growing) and\n"
    "spread over 0..255, the lowest to 0 and the highest to 255 unless --range says.\n"
    "Only INPUT is opened (and files of its own beside it, as a .hdr); nothing is written\n"
    "beside it. Memory stays within 256 MB for any input.\n"
    "\n"
    "Options\n"
    "  --fit HOW         a non-square input: stretch (the default), crop (its centre square)\n"
    "                    or pad (whole, in the middle, the rest at its lowest height)\n"
    "  --crop            the same as --fit crop\n"
    "  --range MIN:MAX   the source heights that become 0 and 255 (in the file's units);\n"
    "                    heights outside are clipped, and counted\n"
    "  --sea-level H     the source height where the lakes' level lies: every cell below it\n"
    "                    is meant to be lake; says the share of water that makes\n"
    "  --water PERCENT   reshape the heights (their order kept) so that PERCENT of the cells\n"
    "                    (above 0, below 100) are lake once corvanta has loaded the map\n"
    "  --nodata HOW      cells without data: fill (the default; from their neighbours) or\n"
    "                    lake (they become the lowest ground)\n"
    "  --seamless N      blend a band of N cells (1..256) at the edges, so that the world has\n"
    "                    no cliff where it wraps\n"
    "  --palette P       the map's palette: grey, 0..5 (a built-in palette; default 4, the one\n"
    "                    corvanta starts with), a file of 768 bytes of 6-bit values as\n"
    "                    corvanta-render --dac writes it, or an image of a colour ramp (any\n"
    "                    width, left to right: the land's shades from darkest to brightest)\n"
    "  --preview FILE.png  also write the map view of the world corvanta makes of the map:\n"
    "                    the picture of corvanta-render --seed 0 --time 0 --map OUTPUT\n"
    "                    --press 1:m --frames 2 --png FILE.png\n"
    "  --as-dump         INPUT is a map dump (image row x is map x), as corvanta-render\n"
    "                    --dump-maps writes; its own PGMs carry a mark that says so, which\n"
    "                    image editors drop\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "--water and --sea-level exclude each other.\n"
    "\n"
    "What it made is said on standard output: what was read (format, type, size, the range\n"
    "of heights in the file's units, cells without data), the lake level and the share of\n"
    "lake cells, measured by running corvanta's own loader on the file.\n"
    "\n"
    "Exit codes: 0 made, 2 a bad option or an input that gives no heights (no file, not an\n"
    "image or raster, damaged, no pixels, larger than 16384 on a side or 64 million pixels,\n"
    "or 8 million for PCX and one-bit PNM), 3 the map or the preview could not be written,\n"
    "4 --water cannot be met within 1 point on this input, or --sea-level lies outside it.\n"
    "OUTPUT is written complete or not at all; it may be INPUT itself.\n";

// Takes the text only when strtod uses all of it: "12m" stops at the m and is refused. strtod also
// reads "inf" and "nan", which isfinite turns away. `value` is left alone on failure.
bool parse_number(const std::string& text, double& value) {
    // strtod on an empty text returns 0 with `end` at the terminator, so without this test
    // "--sea-level=" would pass as height 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Both bounds are excluded: 0.5 and 99.9 pass, 0 and 100 do not. As in parse_number, `value`
// changes on success only.
bool parse_percent(const std::string& text, double& value) {
    double v;
    if (!parse_number(text, v) || v <= 0 || v >= 100)
        return false;
    value = v;
    return true;
}

// These two sets decide whether an argument is a known option and whether it takes a value. A name
// added to either also needs its own branch in the parse loop, since whatever no branch names ends
// in the last one, which is --palette's.
const std::set<std::string> FLAGS = {"--crop", "--as-dump", "--help", "--version"};
const std::set<std::string> VALUED = {"--water",  "--palette",  "--fit",     "--range",
                                      "--nodata", "--seamless", "--preview", "--sea-level"};

} // namespace

const char* mkmap_usage() {
    return USAGE;
}

// Goes through the arguments once, storing values in `o` as they come, and leaves the checks that
// need the whole line until after the loop. On an error `o` may be partly filled, so it is fit for
// use only after MKMAP_PARSE_OK.
MkmapParse parse_mkmap_options(int argc, char** argv, MkmapOptions& o, std::string& error) {
    std::set<std::string> seen;
    std::string fit_option; // --crop or --fit, whichever came
    int files = 0;
    bool options_ended = false, help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" is too short for an option and counts as a file name. A negative number after
        // an option does not come by here, because the option takes it further down.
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
        // Done before the name is looked up, so that -h and --help count as the same option:
        // giving both is a repeat and an error.
        if (arg == "-h")
            arg = "--help";
        std::string value;
        // Kept apart from `value` because "--preview=" has a value that is empty. It must be
        // refused as such and not take the next argument in its place.
        bool has_value = false;
        const size_t equals = arg.find('=');
        // The first equals sign splits, so the value may hold others: "--preview=a=b.png" names
        // the file a=b.png.
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.erase(equals);
            has_value = true;
        }
        const bool takes_value = VALUED.count(arg) > 0;
        if (!takes_value && !FLAGS.count(arg)) {
            error = "unknown option '" + arg + "' (--help lists them)";
            return MKMAP_PARSE_ERROR;
        }
        if (!takes_value && has_value) {
            error = arg + " takes no value";
            return MKMAP_PARSE_ERROR;
        }
        // --crop and --fit set the same field, so they share one record in place of `seen`. Even
        // "--crop --fit crop", which agree, are refused, and the message tells a repeat from a
        // clash.
        if (arg == "--crop" || arg == "--fit") {
            if (!fit_option.empty()) {
                error = fit_option == arg ? arg + " is given more than once"
                                          : "--crop and --fit exclude each other";
                return MKMAP_PARSE_ERROR;
            }
            // insert gives false in `second` when the name is already there, which makes a repeat
            // of any other option an error instead of letting the last one win.
            fit_option = arg;
        } else if (!seen.insert(arg).second) {
            error = arg + " is given more than once";
            return MKMAP_PARSE_ERROR;
        }
        if (takes_value && !has_value) {
            // The next argument is taken whatever it looks like, so "--sea-level -12.5" works. For
            // the same reason "--preview --crop" names a file "--crop" and does not crop.
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return MKMAP_PARSE_ERROR;
            }
            value = argv[++i];
        }
        // Help is only noted here: a mistake later in the line is still reported in its place.
        if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--crop") {
            o.fit = MapFit::crop;
        } else if (arg == "--as-dump") {
            o.as_dump = true;
        } else if (arg == "--water") {
            if (!parse_percent(value, o.water_percent)) {
                error = "--water: '" + value + "' is not a share above 0 and below 100 percent";
                return MKMAP_PARSE_ERROR;
            }
            o.water_given = true;
            // The text is kept as typed, so that messages can quote it without formatting the
            // number again.
            o.water_text = value;
        } else if (arg == "--sea-level") {
            if (!parse_number(value, o.sea_level)) {
                error = "--sea-level: '" + value + "' is not a height (a number, as -12.5)";
                return MKMAP_PARSE_ERROR;
            }
            o.sea_level_given = true;
            o.sea_level_text = value;
        } else if (arg == "--range") {
            // The separator is the first colon after the first character, so that
            // both ends may be negative: -100:2000, -500:-10.
            const size_t colon = value.find(':', 1);
            // For "-100:2000" the colon is at 4, giving -100 and 2000. ":5" has no colon after its
            // first character and is refused, and so is "1:2:3", whose second part "2:3" is no
            // number.
            if (colon == std::string::npos || !parse_number(value.substr(0, colon), o.range_low) ||
                !parse_number(value.substr(colon + 1), o.range_high)) {
                error = "--range: '" + value + "' is not MIN:MAX (two heights, as -50:2000)";
                return MKMAP_PARSE_ERROR;
            }
            // Equal ends are refused as well, since a range without width leaves nothing to spread
            // over 0..255.
            if (!(o.range_high > o.range_low)) {
                error = "--range: '" + value + "': MAX must lie above MIN";
                return MKMAP_PARSE_ERROR;
            }
            o.range_given = true;
        } else if (arg == "--fit") {
            if (value == "stretch")
                o.fit = MapFit::stretch;
            else if (value == "crop")
                o.fit = MapFit::crop;
            else if (value == "pad")
                o.fit = MapFit::pad;
            else {
                error = "--fit: '" + value + "' is none of stretch, crop, pad";
                return MKMAP_PARSE_ERROR;
            }
        } else if (arg == "--nodata") {
            if (value != "fill" && value != "lake") {
                error = "--nodata: '" + value + "' is neither fill nor lake";
                return MKMAP_PARSE_ERROR;
            }
            o.nodata_lake = value == "lake";
        } else if (arg == "--seamless") {
            double n;
            // The number is read as a double, so "1e2" is a band of 100 and "2.5" fails the floor
            // test. With the bounds checked too, the cast to int below is exact. A given band is
            // at least 1, which leaves 0 to mean that none was asked for.
            if (!parse_number(value, n) || n != std::floor(n) || n < 1 || n > 256) {
                error = "--seamless: '" + value + "' is not a band of 1..256 cells";
                return MKMAP_PARSE_ERROR;
            }
            o.seamless = static_cast<int>(n);
        } else if (arg == "--preview") {
            if (value.empty()) {
                error = "--preview needs a file name";
                return MKMAP_PARSE_ERROR;
            }
            o.preview = value;
        } else {
            // Only --palette is left here. Its value is just checked for being there;
            // choose_map_palette tells later whether it is a name or a file.
            if (value.empty()) {
                error = "--palette needs grey, 0..5, a palette file or a colour ramp image";
                return MKMAP_PARSE_ERROR;
            }
            o.palette = value;
        }
    }
    // Looked at before help, so "--help --version" is an error too: argc is 2 only when --version
    // stands alone.
    if (version) {
        if (argc != 2) {
            error = "--version takes no other arguments";
            return MKMAP_PARSE_ERROR;
        }
        return MKMAP_PARSE_VERSION;
    }
    // Comes before the checks on files and lakes, so that --help works without file names or
    // beside options that exclude each other.
    if (help)
        return MKMAP_PARSE_HELP;
    // Tested after the loop, which makes the order of the two options irrelevant. run_mkmap relies
    // on at most one of them being set.
    if (o.water_given && o.sea_level_given) {
        error = "--water and --sea-level exclude each other (one sets the share, the other the "
                "height of the lakes)";
        return MKMAP_PARSE_ERROR;
    }
    if (files < 2) {
        error = files == 0 ? "no INPUT and OUTPUT given (--help tells how)" : "no OUTPUT given";
        return MKMAP_PARSE_ERROR;
    }
    // From here both names are given and each value is well formed. Whether the values suit the
    // input, such as a sea level within its heights, shows only in the run.
    return MKMAP_PARSE_OK;
}
