// Which decoder reads a file, by its first bytes; and the checks both share.
#include "mkmap/height_image.h"

#include "outputs/dump_mark.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Picks a decoder from a file's leading bytes and hands back its heights resampled to the map.
// read_height_source takes those bytes from first_bytes, matches them against known signatures,
// and passes a SniffedFile on to GDAL, GraphicsMagick or the text PNM reader. A decoder calls
// plan_rows once it knows the dimensions and before it adds rows, because that call also starts
// the resampler. The finished grid is taken from the resampler only after the decoder succeeds, so
// a failed read leaves `fitted` as it was.
constexpr size_t SNIFF_BYTES = 256;

bool starts(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> magic) {
    if (b.size() < magic.size())
        return false;
    size_t i = 0;
    for (uint8_t m : magic)
        if (b[i++] != m)
            return false;
    return true;
}

// Only `s` is folded to lower case, so `tail` must be given in lower case. The cast matters
// because tolower is undefined for negative char values, which bytes above 0x7F can be.
bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

// The file's first bytes, after checking that it is a plain file of a size
// worth reading; nothing more of it is read here.
bool first_bytes(const std::string& path, std::vector<uint8_t>& bytes, int64_t& size,
                 std::string& error) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before the fstat below can
    // turn it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "'" + path + "' is " + (S_ISDIR(st.st_mode) ? "a directory" : "not a file");
        return false;
    }
    size = st.st_size;
    if (size == 0) {
        ::close(fd);
        error = "'" + path + "' is empty";
        return false;
    }
    if (size > MAX_IMAGE_FILE_BYTES) {
        ::close(fd);
        error =
            "'" + path + "' is larger than " + std::to_string(MAX_IMAGE_FILE_BYTES >> 20) + " MB";
        return false;
    }
    bytes.resize(SNIFF_BYTES);
    ssize_t r;
    do
        r = ::pread(fd, bytes.data(), bytes.size(), 0);
    while (r < 0 && errno == EINTR);
    ::close(fd);
    if (r < 0) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    // A file shorter than 256 bytes leaves a shorter vector, so the signature tests must check the
    // length before they index.
    bytes.resize(static_cast<size_t>(r));
    return true;
}

// Looks at no more than 16 bytes and accepts tab, line ends and printable ASCII; one byte of 0x80
// or above is enough to say no.
bool is_text_start(const std::vector<uint8_t>& b) {
    for (uint8_t c : std::vector<uint8_t>(
             b.begin(), b.begin() + std::min<long>(16, static_cast<long>(b.size()))))
        if (!(c == '\t' || c == '\n' || c == '\r' || (c >= ' ' && c < 0x7F)))
            return false;
    return !b.empty();
}

// The maxval of a PNM header (after the magic, width and height, with comments
// between), or 0 when the first bytes do not hold it.
int pnm_maxval(const std::vector<uint8_t>& b) {
    // Starts after the two magic bytes. "P5\n# a\n512 256\n255\n" fills the fields with 512, 256
    // and 255, and the result is 255.
    size_t i = 2;
    long fields[3] = {};
    for (long& field : fields) {
        // Blanks and comments can alternate, so after each comment the loop goes back to skip the
        // newline that ended it.
        for (;;) {
            while (i < b.size() && std::isspace(b[i]))
                ++i;
            if (i < b.size() && b[i] == '#') {
                while (i < b.size() && b[i] != '\n')
                    ++i;
                continue;
            }
            break;
        }
        if (i >= b.size() || !std::isdigit(b[i]))
            return 0;
        // The bound stops a field at seven digits, so a long run of digits cannot overflow it.
        while (i < b.size() && std::isdigit(b[i]) && field < 1000000)
            field = field * 10 + (b[i++] - '0');
    }
    return fields[2] >= 1 && fields[2] <= 65535 ? static_cast<int>(fields[2]) : 0;
}

} // namespace

bool plan_rows(const std::string& path, HeightSource& source, MapFit fit, int64_t pixel_limit,
               FitPlan& plan, RowResampler& rows, std::string& error) {
    // 64-bit copies, so that the product of the sides is not computed in int.
    const int64_t w = source.width, h = source.height;
    if (w <= 0 || h <= 0) {
        error =
            "'" + path + "' has no pixels (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        return false;
    }
    // Both limits apply: 16384 x 4096 is exactly 2^26 pixels and passes a limit of
    // MAX_IMAGE_PIXELS, while 16384 x 16384 passes on its sides but fails on its area.
    if (w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE || w * h > pixel_limit) {
        error = "'" + path + "' is " + std::to_string(w) + " x " + std::to_string(h) +
                ", larger than corvanta-mkmap takes (at most " + std::to_string(MAX_IMAGE_SIDE) +
                " on a side and " + std::to_string(pixel_limit >> 20) +
                " million pixels for this format)";
        return false;
    }
    // The resampler is set up for the planned part, not the whole image: the decoder owes it
    // plan.height rows of plan.width levels each.
    plan = plan_fit(source.width, source.height, fit, MAP_SIDE);
    resampler_begin(rows, plan.width, plan.height, plan.to_width, plan.to_height);
    return true;
}

bool read_height_source(const std::string& path, MapFit fit, HeightSource& source,
                        LevelGrid& fitted, FitPlan& plan, std::string& error) {
    source = HeightSource{};
    std::vector<uint8_t> b;
    SniffedFile file;
    file.path = path;
    if (!first_bytes(path, b, file.size, error))
        return false;
    const char* coder = nullptr; // GraphicsMagick's, for the formats it reads
    bool text_pnm = false;
    // Signatures are tried before the name, so a PNG called x.hgt is still read as PNG. The TIFF
    // tests cover both byte orders, with 42 for classic files and 43 for BigTIFF.
    if (starts(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        file.shown = "PNG";
    else if (starts(b, {0xFF, 0xD8, 0xFF}))
        file.shown = "JPEG";
    else if (starts(b, {'I', 'I', 42, 0}) || starts(b, {'M', 'M', 0, 42}) ||
             starts(b, {'I', 'I', 43, 0}) || starts(b, {'M', 'M', 0, 43}))
        file.shown = "TIFF";
    else if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
             (b[2] == ' ' || b[2] == '\t' || b[2] == '\n' || b[2] == '\r')) {
        file.shown = "PGM/PPM";
        if (b[1] == '1' || b[1] == '4')
            coder = "PNM"; // one-bit forms
        text_pnm = b[1] == '2' || b[1] == '3';
        // One-bit headers hold no maxval, so 1 is set here; read_with_magick divides by it to
        // report white as 1 rather than 65535.
        file.pnm_maxval = b[1] == '1' || b[1] == '4' ? 1 : pnm_maxval(b);
    } else if (b.size() >= 4 && b[0] == 0x0A && b[1] <= 5 && b[2] <= 1) {
        // A first byte of 0x0A is also a plain newline, so the version and encoding bytes must fit
        // as well.
        file.shown = "PCX";
        coder = "PCX";
    } else if (ends_with(path, ".hgt")) {
        // An .hgt tile has no header, so its name and exact size are all there is to go on: two
        // bytes a height, as in 1201 * 1201 * 2 = 2884802.
        if (file.size != 1201 * 1201 * 2 && file.size != 3601 * 3601 * 2 &&
            file.size != 1801 * 3601 * 2) {
            error = "'" + path + "' is named as an SRTM tile but holds " +
                    std::to_string(file.size) +
                    " bytes; a tile holds 2884802 (1201 x 1201 heights) or 25934402 (3601 x "
                    "3601): it is cut short or not a tile";
            return false;
        }
        file.shown = "SRTM HGT";
    } else if (is_text_start(b)) {
        file.shown = "text grid"; // an Esri or GRASS ASCII grid, a Surfer grid, ...
    } else {
        // Not refused here: with no coder set, the file goes to read_with_gdal, which decides.
        file.shown = ""; // one of GDAL's other rasters, or nothing
    }
    RowResampler rows;
    const bool read = text_pnm ? read_text_pnm(file, fit, source, rows, plan, error)
                      : coder  ? read_with_magick(file, coder, fit, source, rows, plan, error)
                               : read_with_gdal(file, fit, source, rows, plan, error);
    if (!read)
        return false;
    // Compares the text, not the pointer. For PNM files this replaces any dump_marked a decoder
    // set; for other formats the decoder's value stands.
    if (std::strcmp(file.shown, "PGM/PPM") == 0) {
        const std::string head(b.begin(), b.end());
        // Position 3 is just after "P5\n", so the mark counts only as a whole comment line
        // directly below the magic.
        source.dump_marked = head.find(std::string("# ") + DUMP_MARK + "\n") == 3;
    }
    fitted = resampler_finish(rows);
    return true;
}
