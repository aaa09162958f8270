// Values of the high-resolution options, checked against what the view can draw.
#include "outputs/resolution_options.h"

#include "views/hires_view.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Turns the text of one option at a time into fields of a ResolutionOptions and explains a refused
// value as a sentence in error. parse_resolution_option picks the branch by name, and numbers are
// stored only once whole_number has found them in range. resolution_options_consistent compares
// options with each other, so it belongs after the last parse call, when the given flags are
// final. resolution_detail then settles the detail for a known width.
constexpr int64_t MAX_THREADS = 256;

// The digit test on the first character refuses what strtoll would accept: leading spaces and
// signs, so " 8" and "+8" both fail. On false, value is left untouched.
bool whole_number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // An overflowing number comes back clamped and shows only in errno; a tail such as the "k" in
    // "8k" shows in *end.
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

std::string range(int64_t low, int64_t high) {
    return std::to_string(low) + ".." + std::to_string(high);
}

} // namespace

bool is_resolution_option(const std::string& name) {
    return name == "--resolution" || name == "--detail" || name == "--threads" ||
           name == "--aspect";
}

bool parse_resolution_option(const std::string& name, const std::string& value, bool native_allowed,
                             ResolutionOptions& o, std::string& error) {
    int64_t n = 0;
    if (name == "--resolution") {
        // Set before the value is checked, and for native too, which leaves width and height as
        // they were.
        o.given = true;
        if (native_allowed && value == "native") {
            o.native = true;
            return true;
        }
        const size_t x = value.find_first_of("xX");
        int64_t w = 0, h = 0;
        // The npos test must come first: without an x, both substr calls would yield the whole
        // text, and "640" would pass for a width and a height. In "640x480x2" the second part is
        // "480x2", which whole_number refuses.
        if (x == std::string::npos ||
            !whole_number(value.substr(0, x), HIRES_MIN_WIDTH, HIRES_MAX_WIDTH, w) ||
            !whole_number(value.substr(x + 1), HIRES_MIN_HEIGHT, HIRES_MAX_HEIGHT, h)) {
            error = "--resolution: '" + value + "' is not WxH with W in " +
                    range(HIRES_MIN_WIDTH, HIRES_MAX_WIDTH) + " and H in " +
                    range(HIRES_MIN_HEIGHT, HIRES_MAX_HEIGHT) +
                    (native_allowed ? ", or native" : "");
            return false;
        }
        // Both sides have passed by now, so a bad height cannot leave a new width behind.
        o.width = static_cast<int32_t>(w);
        o.height = static_cast<int32_t>(h);
        return true;
    }
    if (name == "--detail") {
        if (!whole_number(value, 1, HIRES_MAX_DETAIL, n)) {
            error =
                "--detail: '" + value + "' is not a whole number in " + range(1, HIRES_MAX_DETAIL);
            return false;
        }
        o.detail = static_cast<int32_t>(n);
        o.detail_given = true;
        return true;
    }
    if (name == "--threads") {
        if (!whole_number(value, 1, MAX_THREADS, n)) {
            error = "--threads: '" + value + "' is not a whole number in " + range(1, MAX_THREADS);
            return false;
        }
        o.threads = static_cast<int32_t>(n);
        o.threads_given = true;
        return true;
    }
    if (name == "--aspect") {
        if (value != "wide" && value != "stretch") {
            error = "--aspect: '" + value + "' is not wide or stretch";
            return false;
        }
        o.aspect = value == "wide" ? HIRES_ASPECT_WIDE : HIRES_ASPECT_STRETCH;
        o.aspect_given = true;
        return true;
    }
    error = "unknown option '" + name + "'";
    return false;
}

bool resolution_options_consistent(const ResolutionOptions& o, std::string& error) {
    // The checks run in a fixed order, so with several stray options only the first of detail,
    // threads and aspect is reported.
    if (!o.given && o.detail_given) {
        error = "--detail needs --resolution";
        return false;
    }
    if (!o.given && o.threads_given) {
        error = "--threads needs --resolution";
        return false;
    }
    if (!o.given && o.aspect_given) {
        error = "--aspect needs --resolution";
        return false;
    }
    return true;
}

int32_t resolution_detail(const ResolutionOptions& o, int32_t width) {
    return o.detail_given ? o.detail : hires_default_detail(width);
}
