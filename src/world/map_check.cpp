// The header check of the map file: the fields the reader ignores, compared
// with what it assumes, and a word to the user when they differ.
#include "world/map_check.h"

#include "machine/file_names.h"
#include "machine/platform.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t HEADER_BYTES = 128;
constexpr uint64_t PALETTE_TAIL = 769; // the marker and 256 entries of three bytes
constexpr int SIDE = 512;

// The low byte comes first, so bytes 0x00 0x02 give 512. Both head[at] and head[at + 1] are read
// unchecked: the caller must already hold the complete header.
int field16(const uint8_t* head, size_t at) {
    return head[at] | (head[at + 1] << 8);
}

// The length test comes first so that memcmp never reads past a short head. The signature's length
// is passed in because the TIFF ones contain a zero byte, where strlen would stop.
bool starts(const uint8_t* head, size_t n, const char* magic, size_t magic_bytes) {
    return n >= magic_bytes && std::memcmp(head, magic, magic_bytes) == 0;
}

// A name for the kinds of file that land where a map should be.
const char* other_kind(const uint8_t* head, size_t n) {
    // Signatures are tried before the text scan below: "GIF8", "BM" or "P5" with a newline are
    // printable and would otherwise be reported as text.
    if (starts(head, n, "\x89PNG", 4))
        return "a PNG image";
    if (starts(head, n, "\xFF\xD8\xFF", 3))
        return "a JPEG image";
    if (starts(head, n, "II*\0", 4) || starts(head, n, "MM\0*", 4))
        return "a TIFF image";
    if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t'))
        return "a PGM/PPM image";
    if (starts(head, n, "GIF8", 4))
        return "a GIF image";
    if (starts(head, n, "BM", 2))
        return "a BMP image";
    // Text is printable ASCII or UTF-8 (a sequence may be cut at the end of the head).
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = head[i];
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t')
            return nullptr;
        if (c < 0x80)
            continue;
        // The lead byte tells how many continuation bytes follow: 0xC3 one, 0xE2 two, 0xF0 three.
        // Zero marks a byte that cannot start a sequence, such as 0x80 or 0xC0.
        const size_t more = c >= 0xC2 && c <= 0xDF   ? 1
                            : c >= 0xE0 && c <= 0xEF ? 2
                            : c >= 0xF0 && c <= 0xF4 ? 3
                                                     : 0;
        if (more == 0)
            return nullptr;
        for (size_t k = 1; k <= more && i + k < n; ++k)
            if ((head[i + k] & 0xC0) != 0x80)
                return nullptr;
        // Steps over the continuation bytes just checked; the loop's own ++i passes the lead byte,
        // so a three-byte sequence at 10 resumes at 13.
        i += more;
    }
    return "text";
}

// Whether corvanta-mkmap can take the file as it is.
bool mkmap_reads(const uint8_t* head, size_t n) {
    // 0x0A is also a line feed, which other_kind accepts in text, so PCX has to be recognised
    // first.
    const char* kind = n > 0 && head[0] == 0x0A ? "PCX" : other_kind(head, n);
    // These literals must stay identical to the strings other_kind returns; rewording one there
    // alone would let that kind through here.
    return kind && std::strcmp(kind, "text") != 0 && std::strcmp(kind, "a GIF image") != 0 &&
           std::strcmp(kind, "a BMP image") != 0;
}

std::string shell_word(const std::string& s) {
    bool plain = !s.empty();
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._/+-,=:@%", c)))
            plain = false;
    if (plain)
        return s;
    // Within single quotes the shell takes all but a quote literally, so a quote closes the
    // string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string map_header_fault(const uint8_t* head, size_t n, uint64_t file_size, uint8_t marker) {
    if (file_size == 0)
        return "empty";
    if (n == 0 || head[0] != 0x0A) {
        const char* kind = other_kind(head, n);
        return kind ? kind : "a file of another kind";
    }
    if (n < HEADER_BYTES)
        return "a PCX image cut short in its header";
    // The header stores inclusive corners, hence the + 1: a left of 0 and a right of 511 give 512.
    const int width = field16(head, 8) - field16(head, 4) + 1;
    const int height = field16(head, 10) - field16(head, 6) + 1;
    const int bits = head[3], planes = head[65], row_bytes = field16(head, 66);
    const bool encoded = head[2] == 1;
    // The size must cover header and palette without overlap, 128 + 769 = 897 bytes; in a smaller
    // file the marker byte could belong to the header.
    const bool palette = file_size >= PALETTE_TAIL + HEADER_BYTES && marker == 0x0C;
    const bool shape = width == SIDE && height == SIDE && bits == 8 && planes == 1;
    if (shape && row_bytes == SIDE && encoded && palette)
        return "";
    std::string what = "a PCX image of " + std::to_string(width) + " x " + std::to_string(height) +
                       ", " + std::to_string(planes) + (planes == 1 ? " plane" : " planes") +
                       " of " + std::to_string(bits) + (bits == 1 ? " bit" : " bits");
    // The row length is mentioned only when the shape is right, since with another width it would
    // differ from 512 anyway.
    if (shape && row_bytes != SIDE)
        what += ", " + std::to_string(row_bytes) + " bytes a row";
    if (!encoded)
        what += ", not run-length encoded";
    if (!palette)
        what += ", without a 256-colour palette at its end";
    return what;
}

bool warn_about_map_file(const char* name, const char* program) {
    const std::string path = file_find(name);
    if (path.empty())
        return false;
    // Without O_NONBLOCK, opening a FIFO of this name would wait for a writer; this way the fstat
    // below gets to turn it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    uint8_t head[HEADER_BYTES] = {};
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    uint8_t marker = 0;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The size test keeps the unsigned subtraction from wrapping. For a file of 1000 bytes the
    // marker is read at offset 231.
    if (size >= PALETTE_TAIL &&
        ::pread(fd, &marker, 1, static_cast<off_t>(size - PALETTE_TAIL)) != 1)
        marker = 0;
    ::close(fd);
    // A failed read counts as no bytes; cast to size_t, -1 would become a huge length.
    if (n < 0)
        n = 0;
    const std::string fault = map_header_fault(head, static_cast<size_t>(n), size, marker);
    if (fault.empty())
        return false;
    const std::string shown = shell_word(path);
    const std::string advice =
        mkmap_reads(head, static_cast<size_t>(n))
            ? "make a map of it with: corvanta-mkmap " + shown + " " + shown
            : "make a map from a height image with: corvanta-mkmap IMAGE " + shown;
    const std::string line = std::string(program) + ": warning: " + path +
                             " is not a 512 x 512 8-bit one-plane PCX with a 256-colour palette "
                             "(it is " +
                             fault +
                             "); it is read as one all the same and will not look as "
                             "drawn; " +
                             advice + "\n";
    console_write(CONSOLE_ERR, line.data(), line.size());
    return true;
}
