// Each key is one row of a table: its name, its comment in the file, and how its value
// is read and written. The file is small and ours: anything larger than a few
// kilobytes, not text, or not a plain file is refused whole.
#include "hosts/window_config.h"

#include "outputs/output_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The limit in bytes for the whole file. The two "64 KB" messages in window_config_read spell it
// out, so they change with it.
constexpr size_t MAX_FILE_BYTES = 64 * 1024;
constexpr size_t MAX_LINE_BYTES = 1024;
constexpr int MAX_WINDOW_SIDE = 16384;

// Takes plain digits only, so a sign, a space or an empty text fails. At most nine digits keeps
// strtol within a 32-bit long. `value` is already set when the range check fails, so callers pass
// a scratch variable.
bool whole(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// The words are matched in lower case only. `out` is left alone when none fits, so a bad value
// does not disturb the setting.
bool yes_no(const std::string& v, bool& out) {
    if (v == "yes" || v == "true" || v == "on" || v == "1")
        out = true;
    else if (v == "no" || v == "false" || v == "off" || v == "0")
        out = false;
    else
        return false;
    return true;
}

bool size_value(const std::string& v, int& w, int& h) {
    const size_t x = v.find('x');
    long a = 0, b = 0;
    // Splits at the first 'x': "960x720" gives 960 and 720. In "1x2x3" the second part is "2x3",
    // which fails as it is not all digits. Both sides go to locals first, so a half-good size
    // changes neither width nor height.
    if (x == std::string::npos || !whole(v.substr(0, x), 1, MAX_WINDOW_SIDE, a) ||
        !whole(v.substr(x + 1), 1, MAX_WINDOW_SIDE, b))
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

const char* scaling_name(Scaling s) {
    return s == SCALING_PIXEL ? "pixel" : s == SCALING_SMOOTH ? "smooth" : "sharp";
}

// Checked as the command line checks --resolution, --detail and --threads.
bool resolution_value(const char* option, const std::string& v, bool off_allowed) {
    // The word that stands for "not set" depends on the option: "off" for --resolution, "auto" for
    // the other two. It is accepted here without asking the option parser, and window_config_apply
    // likewise never passes it on.
    if (off_allowed && v == (std::strcmp(option, "--resolution") == 0 ? "off" : "auto"))
        return true;
    // Parsed only for the verdict. The result is dropped and the caller keeps the text, which
    // window_config_apply parses again.
    ResolutionOptions scratch;
    std::string error;
    return parse_resolution_option(option, v, true, scratch, error);
}

// One setting of the file. `read` returns false for a bad value and then leaves the config as it
// was; `write` gives text that `read` accepts again. `expected` ends the message "'value' is not
// ...".
struct Key {
    const char* name;
    const char* comment; // lines of the file's comment above the key, without "# "
    const char* expected;
    bool (*read)(const std::string& v, WindowConfig& c);
    std::string (*write)(const WindowConfig& c);
};

// The order of the rows is the order in the written file. A new setting needs a row here and a
// field in WindowConfig, plus a line in window_config_apply if the window is to use it.
const Key KEYS[] = {
    {"window", "The window's size when it opens (kept from the last resize).", "WIDTHxHEIGHT",
     [](const std::string& v, WindowConfig& c) { return size_value(v, c.width, c.height); },
     [](const WindowConfig& c) {
         return std::to_string(c.width) + "x" + std::to_string(c.height);
     }},
    {"scaling", "sharp, pixel or smooth (see corvanta --help).", "sharp, pixel or smooth",
     [](const std::string& v, WindowConfig& c) {
         if (v == "sharp")
             c.scaling = SCALING_SHARP;
         else if (v == "pixel")
             c.scaling = SCALING_PIXEL;
         else if (v == "smooth")
             c.scaling = SCALING_SMOOTH;
         else
             return false;
         return true;
     },
     [](const WindowConfig& c) { return std::string(scaling_name(c.scaling)); }},
    {"fullscreen", "Whether the window opens in fullscreen (kept from Alt+Enter).", "yes or no",
     [](const std::string& v, WindowConfig& c) { return yes_no(v, c.fullscreen); },
     [](const WindowConfig& c) { return std::string(c.fullscreen ? "yes" : "no"); }},
    {"resolution", "The pilot view's resolution: off, WIDTHxHEIGHT or native.",
     "off, WIDTHxHEIGHT (64..7680 x 40..4320) or native",
     [](const std::string& v, WindowConfig& c) {
         if (!resolution_value("--resolution", v, true))
             return false;
         c.resolution = v;
         return true;
     },
     [](const WindowConfig& c) { return c.resolution; }},
    {"detail", "With a resolution: terrain samples per cell, auto or 1..8.", "auto or 1..8",
     [](const std::string& v, WindowConfig& c) {
         if (!resolution_value("--detail", v, true))
             return false;
         c.detail = v;
         return true;
     },
     [](const WindowConfig& c) { return c.detail; }},
    {"threads", "With a resolution: the threads that draw it, auto or a count.", "auto or a count",
     [](const std::string& v, WindowConfig& c) {
         if (!resolution_value("--threads", v, true))
             return false;
         c.threads = v;
         return true;
     },
     [](const WindowConfig& c) { return c.threads; }},
    {"pause_on_focus_loss", "Whether the flight pauses while the window has lost the focus.",
     "yes or no",
     [](const std::string& v, WindowConfig& c) { return yes_no(v, c.pause_on_focus_loss); },
     [](const WindowConfig& c) { return std::string(c.pause_on_focus_loss ? "yes" : "no"); }},
};

constexpr const char* PAD_PREFIX = "gamepad_";

// Spaces and tabs off both ends.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// What a line is wrong in, or "" when it was taken.
std::string read_line(const std::string& raw, WindowConfig& c) {
    std::string line = raw;
    // A file saved with CRLF line ends leaves a '\r' here, which trimmed() would not remove.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A '#' starts a comment anywhere, also after a value: "scaling = pixel # crisp" reads as
    // "pixel". No value can therefore contain one.
    const size_t hash = line.find('#');
    if (hash != std::string::npos)
        line.resize(hash);
    line = trimmed(line);
    if (line.empty())
        return "";
    // Checked after blank and comment lines have returned, so a long comment is no fault, but a
    // short setting with a long comment behind it is, as the raw length counts.
    if (raw.size() > MAX_LINE_BYTES)
        return "the line is longer than 1024 bytes";
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return "'" + line + "' is not key = value";
    // Only the first '=' splits; any later one belongs to the value. An empty value goes on to the
    // key's reader, so "window =" is reported as '' is not WIDTHxHEIGHT.
    const std::string key = trimmed(line.substr(0, eq)), value = trimmed(line.substr(eq + 1));
    for (const Key& k : KEYS)
        if (key == k.name)
            return k.read(value, c) ? "" : key + ": '" + value + "' is not " + k.expected;
    // True only when the key starts with the prefix. A button name that matches none falls through
    // to the "unknown setting" message below.
    if (key.rfind(PAD_PREFIX, 0) == 0) {
        const std::string button = key.substr(std::strlen(PAD_PREFIX));
        for (int b = 0; b < PAD_BUTTONS; ++b)
            if (button == pad_button_name(b)) {
                // Read into a local so that an unknown action leaves the button's mapping as it
                // was.
                PadAction a = PAD_NONE;
                if (!pad_action_from_name(value, a))
                    return key + ": '" + value +
                           "' is not autopilot, stop, map, palette, faster, slower, field, "
                           "gravity, pause, quit or none";
                c.gamepad.button[b] = a;
                return "";
            }
    }
    return "unknown setting '" + key + "'";
}

// The shell's quoting of nothing: names are shown as they are, control bytes as '?'.
std::string shown(const std::string& s) {
    std::string out = s.substr(0, 200);
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 32 || ch == 127)
            ch = '?';
    return out;
}

} // namespace

std::string window_config_default_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') // a relative one is to be ignored
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.config";
    else
        return "";
    return base + "/corvanta/corvanta.conf";
}

bool window_config_read(const std::string& path, WindowConfig& config, std::string& warning) {
    const std::string where = shown(path);
    const std::string keep = "; the defaults are used for it and the file is left as it is";
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer, and O_NOCTTY keeps
    // a terminal from becoming the controlling one. Both kinds are then refused by the file type
    // check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // No file yet is the normal first start: the config stays as passed in and no warning is
        // set.
        if (errno == ENOENT)
            return true;
        warning = where + " cannot be read: " + std::strerror(errno) + keep;
        return false;
    }
    struct stat st;
    std::string text;
    std::string fault;
    // Asks the open descriptor, not the path, so the file examined is the one that is read.
    if (::fstat(fd, &st) != 0)
        fault = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        fault = "it is a folder";
    else if (!S_ISREG(st.st_mode))
        fault = "it is not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > MAX_FILE_BYTES)
        fault = "it is larger than 64 KB";
    else {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                fault = std::strerror(errno);
                break;
            }
            if (n == 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            // Checked again while reading, since the file can grow after fstat gave its size.
            if (text.size() > MAX_FILE_BYTES) {
                fault = "it is larger than 64 KB";
                break;
            }
        }
    }
    ::close(fd);
    // Faults up to here refuse the whole file before any line is parsed, so `config` is still
    // untouched.
    if (fault.empty() && text.find('\0') != std::string::npos)
        fault = "it is not text";
    if (!fault.empty()) {
        warning = where + " cannot be read: " + fault + keep;
        return false;
    }
    // Every good line is taken; the first bad one is named, with how many more follow.
    int first_bad = 0, bad = 0;
    std::string first_fault;
    size_t start = 0;
    for (int number = 1; start < text.size() || number == 1; ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string why = read_line(text.substr(start, end - start), config);
        // `bad` goes up only for a faulty line, and the first one is recorded because the count
        // was still 0.
        if (!why.empty() && bad++ == 0) {
            first_bad = number;
            first_fault = why;
        }
        start = end + 1;
        if (end == text.size())
            break;
    }
    if (bad == 0)
        return true;
    // The fault quotes text from the file, so it passes through shown() as well. Three bad lines
    // give the first one's message and "(and 2 more lines)".
    warning = where + " line " + std::to_string(first_bad) + ": " + shown(first_fault) +
              (bad > 1 ? " (and " + std::to_string(bad - 1) + " more lines)" : "") + keep;
    return false;
}

std::string window_config_text(const WindowConfig& c) {
    std::string out =
        "# corvanta's settings, written by corvanta when they change in the window\n"
        "# (Alt+Enter, a resize) and at exit. Options on the command line win over them\n"
        "# for one run. Lines are \"key = value\"; \"#\" starts a comment. A file with a\n"
        "# fault is left as it is, and its faulty settings keep their defaults.\n";
    // Each row becomes a blank line, its comment and its setting, such as "window = 960x720" for
    // the default size.
    for (const Key& k : KEYS)
        out += "\n# " + std::string(k.comment) + "\n" + k.name + " = " + k.write(c) + "\n";
    out += "\n# The gamepad's buttons (SDL's names): autopilot, stop, map, palette, faster,\n"
           "# slower, field, gravity, pause, quit or none. The left stick steers.\n";
    for (int b = 0; b < PAD_BUTTONS; ++b)
        out += std::string(PAD_PREFIX) + pad_button_name(b) + " = " +
               pad_action_name(c.gamepad.button[b]) + "\n";
    return out;
}

bool window_config_write(const std::string& path, const WindowConfig& config, std::string& error) {
    // A link (a settings folder kept elsewhere) is written through, not replaced.
    std::string target = path;
    char resolved[PATH_MAX];
    // Fails when the file does not exist yet, and the path is then used as given.
    if (::realpath(path.c_str(), resolved))
        target = resolved;
    const size_t slash = target.rfind('/');
    // A bare file name, or one directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0) {
        // The folder and its parent (~/.config) may not exist yet.
        const std::string folder = target.substr(0, slash);
        const size_t up = folder.rfind('/');
        // At most two levels are made, the parent first since mkdir makes only the last one.
        // Results are ignored because the folders usually exist already. Mode 0700 keeps new
        // folders to their owner.
        if (up != std::string::npos && up > 0)
            ::mkdir(folder.substr(0, up).c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
    }
    const std::string text = window_config_text(config);
    return write_file_atomically(target, text.data(), text.size(), error);
}

void window_config_apply(const WindowConfig& c, WindowOptions& o) {
    o.width = c.width;
    o.height = c.height;
    o.scaling = c.scaling;
    o.fullscreen = c.fullscreen;
    o.pause_on_focus_loss = c.pause_on_focus_loss;
    o.gamepad = c.gamepad;
    // With "off", `o.resolution` stays as it was, and detail and threads are not applied since
    // they only matter with a resolution.
    if (c.resolution == "off")
        return;
    std::string error;
    o.resolution = ResolutionOptions{};
    // The results are not looked at, as window_config_read has already put the texts it took
    // through the same parser.
    parse_resolution_option("--resolution", c.resolution, true, o.resolution, error);
    if (c.detail != "auto")
        parse_resolution_option("--detail", c.detail, true, o.resolution, error);
    if (c.threads != "auto")
        parse_resolution_option("--threads", c.threads, true, o.resolution, error);
}
