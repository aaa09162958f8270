// Parsing of corvanta-render's options: every value is checked for its range
// here, so a run never starts with something it would have to refuse later.
#include "render/render_options.h"

#include "render/frame_names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

// The limits below are also written out as numbers in USAGE; change both together.
constexpr int64_t WORLD_SEEDS = 32000;
constexpr int64_t WORLD_UNITS = 1 << 20;
constexpr int64_t HEADING_UNITS = 3600;
// Also the limit for --every and for the frame numbers in --press and --mouse. As the largest
// signed 32-bit value it fits the uint32_t fields it is cast to.
constexpr int64_t MAX_FRAMES = 2147483647;
constexpr int MAX_SCALE = 16;

// Holds bare % signs, as in "%d", so it must be written with fputs and never passed as a printf
// format.
const char USAGE[] =
    "Usage: corvanta-render [options]\n"
    "Runs the program's start-up and frame loop without a window and writes what it showed.\n"
    "\n"
    "World\n"
    "  --seed N          world seed 0..31999 (default: drawn from the clock)\n"
    "  --time SECONDS    calendar seconds the seed is drawn from (default: now; unused with "
    "--seed)\n"
    "  --map FILE        take the world from this PCX file\n"
    "                    (without it, a MAP.PCX in the current directory is used, as by corvanta)\n"
    "Flight\n"
    "  --frames N        passes of the frame loop, then stop as after Escape (default 1)\n"
    "  --replay FILE     replay a flight file to its end, instead of the flight options\n"
    "                    below (and of --seed, --time, --frames); --map FILE gives its map\n"
    "                    when it is not beside the flight file under its recorded name\n"
    "  --record FILE     write the flight as a flight file while it is flown\n"
    "  --camera X,Y,Z,H  camera position (0..1048575), altitude and heading (0..3599)\n"
    "  --speed S         speed in world units per frame (negative is forward)\n"
    "  --field N         field size 64, 128, 192 or 256\n"
    "  --no-autopilot    start with the autopilot off\n"
    "  --gravity         start with gravity on\n"
    "  --map-view        start in the map view\n"
    "  --palette P       palette selection 0..5\n"
    "  --press F:KEYS    keys read after frame F's flip (repeatable); KEYS is a comma list of\n"
    "                    single characters or esc, up, down, left, right, center, comma\n"
    "                    (the comma key: --press 5:a,comma,b)\n"
    "  --mouse F:X,Y     mouse driver position (0..639, 0..199) from frame F on (repeatable);\n"
    "                    a mouse is present only when this is given\n"
    "Outputs (each is complete or absent; FILE '-' is standard output, for one of --raw,\n"
    "--png, --dac, --state, --trace and --video; the program's texts then go to standard error)\n"
    "  --raw FILE        displayed page after the last frame: 64000 palette indices\n"
    "  --png FILE        the same picture through the DAC as a PNG (256 colours)\n"
    "  --scale K         PNG or video K times larger and 4:3 (320K x 240K); by default a\n"
    "                    PNG is 320 x 200 and a video 960 x 720 (K = 3)\n"
    "  --every K         with a %d in --raw/--png: every K-th frame, named by frame\n"
    "  --video FILE      every frame as a video at 70.086 frames per second, through ffmpeg:\n"
    "                    .mp4 and .mkv H.264, .webm VP9; '-' Matroska on standard output\n"
    "  --resolution WxH  pictures of W x H pixels (64..7680 x 40..4320): the pilot view drawn\n"
    "                    at that size, the overlay over it as at 320 x 200, the map view\n"
    "                    scaled; --raw then holds W x H palette indices, --png and --video\n"
    "                    are W x H (a video needs W and H even)\n"
    "  --aspect MODE     with --resolution: wide (default): a size that is not 4:3 (nor\n"
    "                    320 x 200's shape) shows more of the view at the 4:3 scale, the\n"
    "                    instruments at their 4:3 size in their corners; stretch: the 4:3\n"
    "                    picture stretched to the size\n"
    "  --detail R        with --resolution: R x R terrain samples per cell, 1..8\n"
    "                    (default W / 320 rounded, 1..4)\n"
    "  --threads N       with --resolution: threads that draw it (default: one per core)\n"
    "  --dac FILE        the DAC after the last frame: 768 bytes of 6-bit values\n"
    "  --state FILE      flight state after the last frame as one JSON object\n"
    "  --trace FILE      the same object as one JSON line per frame\n"
    "  --dump-maps DIR   after genesis: altitude.pgm, shading.pgm, shading.png, world.json\n"
    "  --help            this text\n"
    "\n"
    "An output that exists and is not a regular file (a device, a pipe) is refused; a\n"
    "symbolic link is followed and its target written. No output may be an input or\n"
    "another output under any name. Every input is read in a bounded working set of at\n"
    "most 256 MB; a flight file may be at most 256 MB. --record takes its name about a\n"
    "second into the flight (with --replay: once the replay proved the same flight).\n"
    "\n"
    "Exit codes: 0 done; 1 the program failed (as corvanta: an unreadable map); 2 refused\n"
    "before any work: a bad option or value, an output that cannot be made (a missing or\n"
    "read-only directory, a device), a flight file that is refused or whose map differs,\n"
    "no ffmpeg for --video; 3 an output failed while it was written (a full disk, ffmpeg\n"
    "stopped); 4 a replay that is not the recorded flight (the first divergence is named).\n";

// Accepts a text only when all of it is a decimal number within low..high. value is left alone on
// failure, so callers can test the result before they store anything.
bool parse_integer(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    // strtoll would skip leading blanks and take a '+'; this refuses both.
    if (!(*begin == '-' || (*begin >= '0' && *begin <= '9')))
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but never clears it, so an older error would
    // otherwise look like one.
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    // A lone "-" gets past the first-character test but converts nothing, so it is caught here.
    if (errno != 0 || *end != '\0' || end == begin)
        return false;
    if (v < low || v > high)
        return false;
    value = v;
    return true;
}

// Splits "a,b,c" into exactly `count` integer fields.
bool parse_integer_list(const std::string& text, size_t count, std::vector<std::string>& parts) {
    // The fields stay text; the callers turn them into numbers, so that a message can name the
    // field at fault. Empty fields count too: "1,,3" yields three parts, and the middle one is
    // refused later as not a number.
    parts.clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts.size() == count;
}

// A key that parse_key_list knows by a word instead of a single character.
struct NamedKey {
    const char* name;
    ScriptKey key;
};
// Entries with false hold a character code, just as single-character tokens do. The flag is what
// tells up (0x48) from the letter H, which has the same value. The comma is here because it also
// separates keys.
const NamedKey NAMED_KEYS[] = {
    {"esc", {false, 27}},     {"up", {true, 0x48}},    {"down", {true, 0x50}},
    {"left", {true, 0x4B}},   {"right", {true, 0x4D}}, {"center", {true, 0x4C}},
    {"centre", {true, 0x4C}}, {"comma", {false, ','}},
};

// "F:REST" with F a frame number 1..MAX_FRAMES.
bool split_frame(const std::string& text, uint32_t& frame, std::string& rest) {
    // Splits at the first colon, so the colon itself can be a key: "5::" is frame 5 with the rest
    // ":".
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    int64_t f;
    if (!parse_integer(text.substr(0, colon), 1, MAX_FRAMES, f))
        return false;
    frame = static_cast<uint32_t>(f);
    rest = text.substr(colon + 1);
    return true;
}

// Collects one command line. For each option the caller runs once(), then with_value() or flag(),
// and after the last one consistent(). Values go straight into the caller's options, so after an
// error these may be partly filled.
struct Parser {
    RenderOptions& o;
    std::string& error;
    std::set<std::string> seen;  // options that may be given once
    std::set<std::string> given; // every option named

    // Returns false so that a check can end with "return fail(...)".
    bool fail(const std::string& message) {
        error = message;
        return false;
    }

    // Repeatable options are entered in given but not in seen: they may come again, yet
    // consistent() must still find them when it looks for options that clash with --replay.
    bool once(const std::string& name) {
        given.insert(name);
        if (name == "--press" || name == "--mouse")
            return true;
        if (!seen.insert(name).second)
            return fail(name + " is given more than once");
        return true;
    }

    // parse_integer with a message that names the option, or one field of it such as "--camera X".
    bool integer(const std::string& name, const std::string& value, int64_t low, int64_t high,
                 int64_t& out) {
        if (parse_integer(value, low, high, out))
            return true;
        return fail(name + ": '" + value + "' is not a whole number in " + std::to_string(low) +
                    ".." + std::to_string(high));
    }

    // An empty name is refused because consistent() takes an empty string to mean that the option
    // was not given. The name "-" passes here and is judged there.
    bool file(const std::string& name, const std::string& value, std::string& out) {
        if (value.empty())
            return fail(name + " needs a file name");
        out = value;
        return true;
    }

    // Stores the value of one option. Every name handled here must also stand in takes_value(), or
    // the option is sent to flag() and refused as unknown.
    bool with_value(const std::string& name, const std::string& v) {
        // 64 bits wide, so that the full unsigned range of --time and the negative range of
        // --speed both fit before they are narrowed.
        int64_t n;
        if (name == "--seed") {
            if (!integer(name, v, 0, WORLD_SEEDS - 1, n))
                return false;
            o.seed = static_cast<int32_t>(n);
        } else if (name == "--time") {
            if (!integer(name, v, 0, 4294967295LL, n))
                return false;
            // Noted separately, since 0 is itself a valid time.
            o.time_given = true;
            o.time_seconds = static_cast<uint32_t>(n);
        } else if (name == "--map") {
            return file(name, v, o.map_file);
        } else if (name == "--frames") {
            if (!integer(name, v, 1, MAX_FRAMES, n))
                return false;
            o.frames = static_cast<uint32_t>(n);
        } else if (name == "--camera") {
            std::vector<std::string> p;
            int64_t x, y, z, h;
            // Must come first: the count of four is what makes p[0] to p[3] exist.
            if (!parse_integer_list(v, 4, p))
                return fail("--camera: '" + v + "' is not X,Y,Z,H");
            // All four fields are checked before any is stored, so a bad heading leaves the camera
            // as it was.
            if (!integer("--camera X", p[0], 0, WORLD_UNITS - 1, x) ||
                !integer("--camera Y", p[1], 0, WORLD_UNITS - 1, y) ||
                !integer("--camera Z", p[2], INT32_MIN, INT32_MAX, z) ||
                !integer("--camera H", p[3], 0, HEADING_UNITS - 1, h))
                return false;
            o.camera_given = true;
            o.cam_x = static_cast<int32_t>(x);
            o.cam_y = static_cast<int32_t>(y);
            o.cam_z = static_cast<int32_t>(z);
            o.heading = static_cast<int32_t>(h);
        } else if (name == "--speed") {
            if (!integer(name, v, INT32_MIN, INT32_MAX, n))
                return false;
            o.speed_given = true;
            o.speed = static_cast<int32_t>(n);
        } else if (name == "--field") {
            // The range alone would let 100 through; 100 % 64 = 36 rules it out.
            if (!parse_integer(v, 64, 256, n) || n % 64 != 0)
                return fail("--field: '" + v + "' is not one of 64, 128, 192, 256");
            o.field_size = static_cast<int32_t>(n);
        } else if (name == "--palette") {
            if (!integer(name, v, 0, 5, n))
                return false;
            o.palette = static_cast<int32_t>(n);
        } else if (name == "--press") {
            ScriptPress press;
            std::string keys, why;
            if (!split_frame(v, press.frame, keys))
                return fail("--press: '" + v + "' is not F:KEYS with F a frame 1, 2, ...");
            if (!parse_key_list(keys, press.keys, why))
                return fail("--press " + v + ": " + why);
            // Presses are kept in command-line order, not sorted by frame.
            o.presses.push_back(press);
        } else if (name == "--mouse") {
            ScriptMouse m;
            std::string rest;
            std::vector<std::string> p;
            int64_t x, y;
            // split_frame fills rest, so it has to run before the list is split.
            if (!split_frame(v, m.frame, rest) || !parse_integer_list(rest, 2, p))
                return fail("--mouse: '" + v + "' is not F:X,Y with F a frame 1, 2, ...");
            if (!integer("--mouse X", p[0], 0, 639, x) || !integer("--mouse Y", p[1], 0, 199, y))
                return false;
            m.x = static_cast<int>(x);
            m.y = static_cast<int>(y);
            o.mice.push_back(m);
        } else if (name == "--raw") {
            return file(name, v, o.raw);
        } else if (name == "--png") {
            return file(name, v, o.png);
        } else if (name == "--scale") {
            if (!integer(name, v, 1, MAX_SCALE, n))
                return false;
            // The range starts at 1, which lets consistent() read a scale of 0 as "not given";
            // --every works the same way.
            o.scale = static_cast<int>(n);
        } else if (name == "--every") {
            if (!integer(name, v, 1, MAX_FRAMES, n))
                return false;
            o.every = static_cast<uint32_t>(n);
        } else if (is_resolution_option(name)) {
            // Writes its own message into the shared error, so its result is returned without
            // fail().
            return parse_resolution_option(name, v, false, o.resolution, error);
        } else if (name == "--dac") {
            return file(name, v, o.dac);
        } else if (name == "--dump-maps") {
            if (v.empty())
                return fail("--dump-maps needs a directory");
            o.dump_maps = v;
        } else if (name == "--state") {
            return file(name, v, o.state);
        } else if (name == "--trace") {
            return file(name, v, o.trace);
        } else if (name == "--video") {
            return file(name, v, o.video);
        } else if (name == "--record") {
            return file(name, v, o.record);
        } else if (name == "--replay") {
            return file(name, v, o.replay);
        } else {
            // Reached by a name that takes_value() lists but no branch above handles.
            return fail("unknown option '" + name + "' (see --help)");
        }
        return true;
    }

    // Options outside takes_value() end up here, so this is also where a mistyped name is refused.
    bool flag(const std::string& name) {
        if (name == "--no-autopilot")
            o.no_autopilot = true;
        else if (name == "--gravity")
            o.gravity = true;
        else if (name == "--map-view")
            o.map_view = true;
        else
            return fail("unknown option '" + name + "' (see --help)");
        return true;
    }

    // Rules that tie options together.
    bool consistent() {
        // These rules look at several options at once, so they run after the whole line is read;
        // the order of the options then does not matter. The first rule broken gives the message.
        bool raw_numbered = false, png_numbered = false;
        std::string why;
        // An output that was not asked for is an empty name, which passes and leaves its flag
        // false.
        if (!check_frame_pattern(o.raw, raw_numbered, why))
            return fail("--raw: " + why);
        if (!check_frame_pattern(o.png, png_numbered, why))
            return fail("--png: " + why);
        // Without %d every picture would have the same name; one numbered output of the two is
        // enough.
        if (o.every && !raw_numbered && !png_numbered)
            return fail("--every needs a --raw or --png name with %d in it");
        if (o.scale && o.png.empty() && o.video.empty())
            return fail("--scale needs --png or --video");
        // The message is already in error, as with parse_resolution_option.
        if (!resolution_options_consistent(o.resolution, error))
            return false;
        if (o.scale && o.resolution.given)
            return fail("--scale and --resolution cannot be combined (--resolution sets the size)");
        if (!o.video.empty() && o.resolution.given &&
            (o.resolution.width % 2 || o.resolution.height % 2))
            return fail("--video needs an even width and height (for its 4:2:0 colour)");
        // "-" has no extension and video_container() would return null for it, so it is let
        // through first.
        if (!o.video.empty() && o.video != "-" && !video_container(o.video))
            return fail("--video: '" + o.video + "' must end in .mp4, .webm or .mkv (or be -)");
        int to_stdout = 0;
        // Each comparison adds 0 or 1, so two outputs named "-" give 2. --record and --dump-maps
        // are left out because the checks below refuse "-" for them altogether.
        for (const std::string* out : {&o.raw, &o.png, &o.dac, &o.state, &o.trace, &o.video})
            to_stdout += *out == "-";
        if (to_stdout > 1)
            return fail("only one output can go to standard output ('-')");
        if (o.dump_maps == "-")
            return fail("--dump-maps needs a directory, not standard output");
        if (o.record == "-")
            return fail("--record needs a file, not standard output");
        // Works from the names in given rather than from the stored values, so an option is
        // refused even when its value equals the default. --map is not in the list: it may supply
        // the flight's map.
        if (!o.replay.empty()) {
            // A replay's world, start and input all come from its file.
            for (const char* flight_option :
                 {"--seed", "--time", "--frames", "--camera", "--speed", "--field",
                  "--no-autopilot", "--gravity", "--map-view", "--palette", "--press", "--mouse"})
                if (given.count(flight_option))
                    return fail(std::string(flight_option) +
                                " does not apply to --replay (the flight file holds the world, "
                                "the start and every input; a replay runs to its end)");
            if (!o.record.empty() && o.record == o.replay)
                return fail("--record cannot overwrite the flight file that --replay reads");
        }
        return true;
    }
};

// Decides whether parse_render_options takes the next argument as this option's value. A new
// option with a value needs an entry here as well as a branch in with_value().
bool takes_value(const std::string& name) {
    static const char* const WITH_VALUE[] = {
        "--seed",    "--time",      "--map",    "--frames", "--camera",     "--speed",  "--field",
        "--palette", "--press",     "--mouse",  "--raw",    "--png",        "--scale",  "--every",
        "--dac",     "--dump-maps", "--state",  "--trace",  "--resolution", "--detail", "--threads",
        "--video",   "--record",    "--replay", "--aspect"};
    for (const char* w : WITH_VALUE)
        if (name == w)
            return true;
    return false;
}

} // namespace

// Picks the container from the extension in any case: "A.MKV" gives "matroska". Null means no
// supported extension. The result points to a literal, so nobody frees it.
const char* video_container(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a directory: "out.d/film" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    const std::string ext = name.substr(dot + 1);
    if (strcasecmp(ext.c_str(), "mp4") == 0)
        return "mp4";
    if (strcasecmp(ext.c_str(), "mkv") == 0)
        return "matroska";
    if (strcasecmp(ext.c_str(), "webm") == 0)
        return "webm";
    return nullptr;
}

// Turns a comma list such as "a,esc,comma" into keys, in order. On failure keys may hold those
// read so far, so the caller must not use them.
bool parse_key_list(const std::string& text, std::vector<ScriptKey>& keys, std::string& error) {
    keys.clear();
    if (text.empty()) {
        error = "no keys given";
        return false;
    }
    size_t i = 0;
    for (;;) {
        // A key runs to the next comma; a comma right at the start of a key is the comma key.
        size_t end = text.find(',', i == text.size() ? i : i + 1);
        if (end == std::string::npos)
            end = text.size();
        // In "a,,,b" the middle token is ",", the comma key. In "a,,b" the second token is ",b",
        // which is no known key; hence the hint in the message below.
        const std::string token = text.substr(i, end - i);
        if (token.empty()) {
            error = "an empty key in '" + text + "'";
            return false;
        }
        if (token.size() == 1) {
            // Unsigned, so a byte above 0x7F is not negative. The test lets through codes from the
            // space to '~'.
            const unsigned char c = static_cast<unsigned char>(token[0]);
            if (c < 0x20 || c > 0x7E) {
                error = "key '" + token + "' is not a printable character";
                return false;
            }
            keys.push_back({false, c});
        } else {
            bool known = false;
            for (const NamedKey& k : NAMED_KEYS)
                if (strcasecmp(token.c_str(), k.name) == 0) {
                    keys.push_back(k.key);
                    known = true;
                }
            if (!known) {
                error = "unknown key '" + token +
                        "' (a single character, or esc, up, down, left, right, center, comma;"
                        " the comma key is written comma: a,comma,b)";
                return false;
            }
        }
        // The last key ran to the end of the text, with no comma after it.
        if (end == text.size())
            return true;
        i = end + 1; // past the separating comma
        // Checked before the next round, so each round starts with at least one character: "a,"
        // stops here rather than yielding an empty key.
        if (i == text.size()) {
            error = "'" + text + "' ends with a separating comma";
            return false;
        }
    }
}

// Reads the line from left to right and stops at the first error. Each argument is split at '=',
// checked for repeats and handed to the Parser; the rules between options come last.
ParseResult parse_render_options(int argc, const char* const* argv, RenderOptions& options,
                                 std::string& error) {
    // Starts from the defaults, so nothing from an earlier parse survives.
    options = RenderOptions{};
    Parser p{options, error, {}, {}};
    bool help = false; // answered once the rest of the line is known to be sound
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Tested before the "--" rule, which would otherwise refuse "-h". A repeated --help does
        // no harm, as it never reaches once().
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "' (options start with --; see --help)";
            return PARSE_ERROR;
        }
        std::string value;
        // Tells "--map=" from "--map": the first has an empty value, which is refused; the second
        // takes the next argument.
        bool inline_value = false;
        // The first '=' splits, so "--map=a=b.pcx" names the file "a=b.pcx".
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inline_value = true;
        }
        // Runs after the cut at '=', so "--seed=1 --seed 2" counts as the same option given twice.
        if (!p.once(arg))
            return PARSE_ERROR;
        if (takes_value(arg)) {
            if (!inline_value) {
                if (i + 1 >= argc) {
                    error = arg + " needs a value";
                    return PARSE_ERROR;
                }
                // The next argument is taken whatever it looks like. That lets "--speed -5" work,
                // but it also makes "--png --raw" a picture named "--raw".
                value = argv[++i];
            }
            if (!p.with_value(arg, value))
                return PARSE_ERROR;
        } else {
            // Flags are bare words, so "--gravity=1" is an error and not a way to switch gravity
            // on.
            if (inline_value) {
                error = arg + " takes no value";
                return PARSE_ERROR;
            }
            if (!p.flag(arg))
                return PARSE_ERROR;
        }
    }
    // Comes before consistent(), so help is shown even where options do not fit together: "--help
    // --scale 2" prints the usage, though --scale without a picture or video would be refused.
    if (help)
        return PARSE_HELP;
    return p.consistent() ? PARSE_OK : PARSE_ERROR;
}

const char* render_usage() {
    return USAGE;
}
