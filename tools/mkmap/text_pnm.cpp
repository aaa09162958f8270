// Text PGM and PPM (P2, P3), read here: their samples are numbers that come
// through exactly, whatever the maxval, one row at a time.
#include "mkmap/height_image.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Deleter for the unique_ptr below, so each early return closes the file. unique_ptr skips its
// deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The next number, after blanks and comments; false at the end of the file or
// at anything else.
bool next_number(std::FILE* f, long& value, bool& at_end) {
    // Blanks and comments may alternate any number of times before the digits, so both skips sit
    // in one loop that ends at the first other character.
    int c = std::getc(f);
    for (;;) {
        while (c != EOF && std::isspace(c))
            c = std::getc(f);
        if (c != '#')
            break;
        while (c != EOF && c != '\n')
            c = std::getc(f);
    }
    // Set before the digits are read: a number that runs right up to the end of the file still
    // counts, and at_end stays false for it.
    at_end = c == EOF;
    if (c == EOF || !std::isdigit(c))
        return false;
    value = 0;
    while (c != EOF && std::isdigit(c)) {
        // Growth stops at seven digits, so a long run of digits cannot overflow: 12345678 is held
        // as 1234567, still above the largest maxval. The surplus digits are consumed all the
        // same.
        if (value < 1000000)
            value = value * 10 + (c - '0');
        c = std::getc(f);
    }
    // The character after the number goes back, so a '#' directly behind a digit still opens a
    // comment on the next call.
    if (c != EOF)
        std::ungetc(c, f);
    return true;
}

} // namespace

bool read_text_pnm(const SniffedFile& file, MapFit fit, HeightSource& source, RowResampler& rows,
                   FitPlan& plan, std::string& error) {
    const std::string& path = file.path;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Any signature but P3 is read as one channel; the kind of file is not checked here.
    const bool colour = std::fgetc(f.get()) == 'P' && std::fgetc(f.get()) == '3';
    const int channels = colour ? 3 : 1;
    long header[3];
    bool at_end = false;
    for (long& field : header)
        if (!next_number(f.get(), field, at_end)) {
            error = "cannot read '" + path + "' as PGM/PPM: its header is " +
                    (at_end ? "cut short" : "damaged (no width, height and maxval)");
            return false;
        }
    // Maxval is a divisor further down, so zero has to be refused before that.
    if (header[2] < 1 || header[2] > 65535) {
        error = "cannot read '" + path + "' as PGM/PPM: its maxval " + std::to_string(header[2]) +
                " is outside 1..65535";
        return false;
    }
    source.width = static_cast<int>(std::min(header[0], 1L << 30));
    source.height = static_cast<int>(std::min(header[1], 1L << 30));
    if (!plan_rows(path, source, fit, MAX_IMAGE_PIXELS, plan, rows, error))
        return false;
    const long maxval = header[2];
    // As the other readers: levels in 16-bit steps where the maxval divides 65535.
    const double steps = 65535 % maxval == 0 ? static_cast<double>(65535 / maxval) : 1.0;
    std::vector<float> row(static_cast<size_t>(plan.width));
    bool grey = true;
    double low = HUGE_VAL, high = -HUGE_VAL;
    const int last_row = plan.top + plan.height;
    // Text has no fixed offsets, so rows above the planned rectangle must be parsed to get past
    // them; rows below it are not read.
    for (int y = 0; y < last_row; ++y) {
        for (int x = 0; x < source.width; ++x) {
            long c[3] = {};
            for (int k = 0; k < channels; ++k) {
                if (!next_number(f.get(), c[k], at_end)) {
                    error = "cannot read '" + path + "' as PGM/PPM: the file " +
                            (at_end ? "is cut short" : "is damaged") + " at row " +
                            std::to_string(y) + " of " + std::to_string(source.height);
                    return false;
                }
                if (c[k] > maxval) {
                    error = "cannot read '" + path + "' as PGM/PPM: the file is damaged (the " +
                            "sample " + std::to_string(c[k]) + " at row " + std::to_string(y) +
                            " lies above its maxval " + std::to_string(maxval) + ")";
                    return false;
                }
            }
            // Comes after the checks, so a damaged sample beside the rectangle still fails the
            // file.
            if (y < plan.top || x < plan.left || x >= plan.left + plan.width)
                continue;
            double v = static_cast<double>(c[0]);
            if (colour) {
                // A P3 file whose three channels agree in every kept pixel is reported as grey.
                grey = grey && c[0] == c[1] && c[1] == c[2];
                v = luma(static_cast<double>(c[0]), static_cast<double>(c[1]),
                         static_cast<double>(c[2]));
            }
            // The extremes stay in the file's own units; the steps factor goes into the row alone.
            low = std::min(low, v);
            high = std::max(high, v);
            row[static_cast<size_t>(x - plan.left)] = static_cast<float>(v * steps);
        }
        if (y >= plan.top)
            resampler_add_row(rows, row.data());
    }
    source.kind =
        std::string(maxval <= 255 ? "8-bit " : "16-bit ") + (grey ? "grey" : "colour") + " PGM/PPM";
    if (maxval != 255 && maxval != 65535)
        source.kind += " (maxval " + std::to_string(maxval) + ")";
    source.colour = !grey;
    source.integers = grey;
    source.any_height = true;
    source.low = low;
    source.high = high;
    return true;
}
