// corvanta's options as one table: each row names an option, its value, its line of
// help and the function that checks and stores the value.
#include "hosts/window_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Seeds run from 0 to one less than this. The error text in set_seed and the help of --seed spell
// out 31999, so they change together with it.
constexpr int64_t WORLD_SEEDS = 32000;
// Also written out in set_window's error text.
constexpr int64_t MAX_WINDOW_SIDE = 16384;

// Accepts a decimal integer in low..high that fills the whole text, and writes `value` only on
// success. The first character is checked because strtoll would also take leading blanks and a
// plus sign.
bool whole_number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The end test refuses "12x", which stops at the x, and a lone "-", where nothing is read.
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool set_seed(const std::string&, const std::string& v, WindowOptions& o, std::string& error) {
    int64_t n = 0;
    if (!whole_number(v, 0, WORLD_SEEDS - 1, n)) {
        error = "--seed: '" + v + "' is not a whole number in 0..31999";
        return false;
    }
    o.seed = static_cast<int32_t>(n);
    return true;
}

bool set_map(const std::string&, const std::string& v, WindowOptions& o, std::string& error) {
    // An empty value can arrive as --map= or as an empty argument, so it is checked here and in
    // the other options that take a file.
    if (v.empty()) {
        error = "--map needs a file name";
        return false;
    }
    o.map_file = v;
    return true;
}

// The value is ignored: parse_window_options has already refused one for a flag.
bool set_fullscreen(const std::string&, const std::string&, WindowOptions& o, std::string&) {
    o.fullscreen = true;
    return true;
}

bool set_window(const std::string&, const std::string& v, WindowOptions& o, std::string& error) {
    // The first x splits the text: "800x600" gives 800 and 600. In "800x600x2" the second part is
    // "600x2", which whole_number refuses, as it does the empty width of "x600".
    const size_t x = v.find_first_of("xX");
    int64_t w = 0, h = 0;
    if (x == std::string::npos || !whole_number(v.substr(0, x), 1, MAX_WINDOW_SIDE, w) ||
        !whole_number(v.substr(x + 1), 1, MAX_WINDOW_SIDE, h)) {
        error = "--window: '" + v + "' is not WIDTHxHEIGHT with each side 1..16384";
        return false;
    }
    // Stored only when both sides are good, so a bad height leaves the earlier size whole.
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
    return true;
}

bool set_scaling(const std::string&, const std::string& v, WindowOptions& o, std::string& error) {
    if (v == "sharp")
        o.scaling = SCALING_SHARP;
    else if (v == "pixel")
        o.scaling = SCALING_PIXEL;
    else if (v == "smooth")
        o.scaling = SCALING_SMOOTH;
    else {
        error = "--scaling: '" + v + "' is not sharp, pixel or smooth";
        return false;
    }
    return true;
}

bool set_state(const std::string&, const std::string& v, WindowOptions& o, std::string& error) {
    if (v.empty()) {
        error = "--state needs a file name";
        return false;
    }
    o.state_file = v;
    return true;
}

// Serves the --resolution, --aspect, --detail and --threads rows; the name tells
// parse_resolution_option which of them it has.
bool set_resolution(const std::string& name, const std::string& v, WindowOptions& o,
                    std::string& error) {
    if (name == "--resolution") {
        // Over the settings file's: its size goes, its detail and threads stay.
        o.resolution.given = o.resolution.native = false;
        // `off` resets the whole group, so order matters: a --detail before it on the command line
        // is lost, while one after it is stored over the defaults.
        if (v == "off") {
            o.resolution = ResolutionOptions{};
            return true;
        }
    }
    return parse_resolution_option(name, v, true, o.resolution, error);
}

bool set_config(const std::string& name, const std::string& v, WindowOptions& o,
                std::string& error) {
    // The clash with --config is not looked for here, since either may come first;
    // parse_window_options checks it after the last argument.
    if (name == "--no-config") {
        o.no_config = true;
        return true;
    }
    if (v.empty()) {
        error = "--config needs a file name";
        return false;
    }
    o.config_file = v;
    return true;
}

// Serves --record and --replay. The name picks the field and opens the error text; a name other
// than --record fills replay_file.
bool set_flight_file(const std::string& name, const std::string& v, WindowOptions& o,
                     std::string& error) {
    if (v.empty()) {
        error = name + " needs a file name";
        return false;
    }
    (name == "--record" ? o.record_file : o.replay_file) = v;
    return true;
}

// One row feeds both the parser and the usage text, so an option added to the table is accepted
// and listed at once.
struct WindowOption {
    const char* name;
    // This also decides the syntax: with a name here the parser demands a value, with nullptr it
    // refuses one.
    const char* value; // the value's name in the usage, nullptr for a flag
    // window_usage indents after each newline, so the text carries no leading blanks of its own.
    const char* help;  // continuation lines start with a newline
    // Returns false with `error` filled when the value is refused. It is nullptr for --help and
    // --version, which parse_window_options answers itself.
    bool (*apply)(const std::string& name, const std::string& value, WindowOptions& o,
                  std::string& error);
};

// The usage lists the rows in this order.
const WindowOption OPTIONS[] = {
    {"--seed", "N", "the world of seed N, 0..31999 (default: from the clock)", set_seed},
    {"--map", "FILE", "the world from this PCX file instead of a MAP.PCX here", set_map},
    {"--fullscreen", nullptr, "start in fullscreen (Alt+Enter switches)", set_fullscreen},
    {"--window", "WxH",
     "the window's size at start (default 960x720; at least\n"
     "320x240, at most the screen)",
     set_window},
    {"--scaling", "MODE",
     "sharp (default): whole multiples, then a smooth step to the\n"
     "window; pixel: whole multiples only, black borders;\n"
     "smooth: linear",
     set_scaling},
    {"--state", "FILE", "at exit, the flight state as one JSON object", set_state},
    {"--resolution", "WxH",
     "the pilot view drawn at W x H pixels (64..7680 x 40..4320)\n"
     "in the window's 4:3 area, the instruments over it as at\n"
     "320 x 200; --resolution native: at the area's own size;\n"
     "--resolution off: the program's own 320 x 200",
     set_resolution},
    {"--aspect", "MODE",
     "with --resolution: wide (default): a size not 4:3 (nor\n"
     "320 x 200's shape) shows more of the view, square pixels,\n"
     "the instruments at their corners; native fills the window;\n"
     "stretch: the 4:3 picture in the 4:3 area",
     set_resolution},
    {"--detail", "R",
     "with --resolution: R x R terrain samples per cell, 1..8\n"
     "(default W / 320 rounded, 1..4)",
     set_resolution},
    {"--threads", "N",
     "with --resolution: threads that draw it (default: by\n"
     "the picture's size, four at 1440x1080 detail 4)",
     set_resolution},
    {"--record", "FILE", "write the flight as a flight file while it is flown", set_flight_file},
    {"--replay", "FILE",
     "show a recorded flight (Space pauses, Tab plays fast\n"
     "while held, Escape ends it); --map names its map",
     set_flight_file},
    {"--config", "FILE",
     "the settings file to read and write instead of\n"
     "$XDG_CONFIG_HOME/corvanta/corvanta.conf",
     set_config},
    {"--no-config", nullptr, "read and write no settings file", set_config},
    {"--help", nullptr, "show this text and exit", nullptr},
    {"--version", nullptr, "show the version and exit", nullptr},
};

// Only the full name matches, so --full is unknown and gives nullptr.
const WindowOption* find_option(const std::string& name) {
    for (const WindowOption& o : OPTIONS)
        if (name == o.name)
            return &o;
    return nullptr;
}

} // namespace

// Values go into `options` as the arguments are read, so after WINDOW_BAD_USAGE it may already
// hold some of them. What no argument names keeps the value the caller put there.
WindowParse parse_window_options(int argc, const char* const* argv, WindowOptions& options,
                                 std::string& error) {
    std::set<std::string> seen;
    WindowParse answer = WINDOW_RUN; // --help or --version, once the rest is known good
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        // Only the first equals sign splits, so --map=a=b.pcx names the file a=b.pcx. An argument
        // without the two dashes is not split.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inline_value = true;
            }
        }
        // Renamed before the duplicate check, so -h together with --help counts as given twice.
        if (arg == "-h")
            arg = "--help";
        const WindowOption* o = find_option(arg);
        if (!o) {
            error = arg.rfind("-", 0) == 0 ? "unknown option " + arg
                                           : "unexpected argument '" + arg + "'";
            return WINDOW_BAD_USAGE;
        }
        // insert reports false when the name was there already; --seed 5 and --seed=5 both count
        // as --seed, because the value has been cut off.
        if (!seen.insert(arg).second) {
            error = arg + " is given more than once";
            return WINDOW_BAD_USAGE;
        }
        // The next argument is taken whatever it looks like: --seed -5 reaches set_seed, which
        // refuses it by range, and --map --fullscreen names a file. An empty inline value, as in
        // --map=, does not take the next argument.
        if (o->value && !inline_value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value (" + o->value + ")";
                return WINDOW_BAD_USAGE;
            }
            value = argv[++i];
        } else if (!o->value && inline_value) {
            error = arg + " takes no value";
            return WINDOW_BAD_USAGE;
        }
        // The loop goes on instead of returning, so --help followed by an unknown option is still
        // bad usage. With both --help and --version the first one wins.
        if (!o->apply) {
            if (answer == WINDOW_RUN)
                answer = arg == "--help" ? WINDOW_HELP : WINDOW_VERSION;
            continue;
        }
        if (!o->apply(arg, value, options, error))
            return WINDOW_BAD_USAGE;
    }
    // Comes before the checks between options, so help is shown even beside a pair that would
    // clash.
    if (answer != WINDOW_RUN)
        return answer;
    // These checks wait until the loop is done because the options may come in any order.
    if (!resolution_options_consistent(options.resolution, error))
        return WINDOW_BAD_USAGE;
    if (!options.config_file.empty() && options.no_config) {
        error = "--config and --no-config exclude each other";
        return WINDOW_BAD_USAGE;
    }
    // Asks whether --seed was typed, not what number it holds, so a seed that equals the default
    // is refused too.
    if (!options.replay_file.empty() && seen.count("--seed")) {
        error = "--seed does not apply to --replay (the flight file holds its world)";
        return WINDOW_BAD_USAGE;
    }
    return WINDOW_RUN;
}

std::string window_usage() {
    std::string out = "Usage: corvanta [options]\n"
                      "Flies over a fractal (or image-made) landscape in a window.\n"
                      "\n"
                      "Options:\n";
    for (const WindowOption& o : OPTIONS) {
        std::string left = std::string("  ") + o.name;
        if (o.value)
            left += std::string(" ") + o.value;
        // Help starts in column 20, or one blank after a longer name: "  --seed N" has 10
        // characters and gets 10 blanks, while a left part of 25 would be widened to 26.
        left.resize(std::max<size_t>(left.size() + 1, 20), ' ');
        out += left;
        for (const char* p = o.help; *p; ++p) {
            out += *p;
            // The same 20 as the padding above, so that continuation lines stand under the first
            // one; change both together.
            if (*p == '\n')
                out += std::string(20, ' ');
        }
        out += '\n';
    }
    out += "\n"
           "Keys: arrows (or the mouse, or a gamepad's left stick) turn and climb,\n"
           "+ - speed, space or keypad 5 stop, A autopilot, G gravity, J mouse sense,\n"
           "P C R S palettes, M map, F field of view, Escape quit. The window's own:\n"
           "F1 help, Pause pauses, Ctrl+F10 lets the pointer go (a click takes it back),\n"
           "Alt+Enter fullscreen, F12 screenshot.\n"
           "Settings (window size, scaling, fullscreen, resolution, detail, threads,\n"
           "pause on focus loss, gamepad buttons) are kept in\n"
           "$XDG_CONFIG_HOME/corvanta/corvanta.conf (else ~/.config/corvanta/corvanta.conf);\n"
           "options win over them for one run.\n"
           "Environment: CORVANTA_CONSOLE=cp437 writes the console text as the original\n"
           "code page 437 bytes to a pipe or file (default there: UTF-8 text); SDL_LOGGING\n"
           "shows SDL's own diagnostics.\n"
           "\n"
           "Exit codes: 0 done (also after SIGTERM, SIGINT or SIGHUP in flight),\n"
           "1 no display, an unreadable map or the display lost, 2 a bad option or value,\n"
           "or a flight file refused, 3 the --state or --record file could not be written\n"
           "(a missing folder included), 4 a replay that is not the recorded flight; a\n"
           "signal that the flight could not answer within a second ends the program by\n"
           "that signal.\n";
    return out;
}
