// Height images through GraphicsMagick. The file is read into memory by this
// code and handed over with its format named, so the library never opens
// paths itself or guesses a format (no text rendering, no delegates).
#include "mkmap/height_image.h"

#include "outputs/dump_mark.h"

#include <Magick++.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Format {
    const char* coder; // the library's name for it
    const char* shown;
};

// The formats by their first bytes; nullptr when it is none of them.
const Format* sniff(const std::vector<uint8_t>& b) {
    static const Format PNG{"PNG", "PNG"}, JPEG{"JPEG", "JPEG"}, TIFF{"TIFF", "TIFF"},
        PNM{"PNM", "PGM/PPM"}, PCX{"PCX", "PCX"};
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        if (b.size() < magic.size())
            return false;
        size_t i = 0;
        for (uint8_t m : magic)
            if (b[i++] != m)
                return false;
        return true;
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return &PNG;
    if (starts({0xFF, 0xD8, 0xFF}))
        return &JPEG;
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
        starts({'M', 'M', 0, 43}))
        return &TIFF;
    if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
        (b[2] == ' ' || b[2] == '\t' || b[2] == '\n' || b[2] == '\r'))
        return &PNM;
    if (b.size() >= 4 && b[0] == 0x0A && b[1] <= 5 && b[2] <= 1)
        return &PCX;
    return nullptr;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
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
    if (st.st_size > MAX_IMAGE_FILE_BYTES) {
        ::close(fd);
        error =
            "'" + path + "' is larger than " + std::to_string(MAX_IMAGE_FILE_BYTES >> 20) + " MB";
        return false;
    }
    ::fcntl(fd, F_SETFL, 0);
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            error = "cannot read '" + path +
                    "': " + (r < 0 ? std::strerror(errno) : "it became shorter while read");
            ::close(fd);
            return false;
        }
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    if (bytes.empty()) {
        error = "'" + path + "' is empty";
        return false;
    }
    return true;
}

// Once per process. The size is checked on the header (a ping, which decodes
// no pixels) before the pixels are read.
void set_up_library() {
    static bool done = false;
    if (done)
        return;
    done = true;
    Magick::InitializeMagick(nullptr);
}

// The library's reason without its source location: "Magick: why (detail) reported by ...".
std::string plain(const Magick::Exception& e) {
    std::string text = e.what();
    const std::string prefix = "Magick: ";
    if (text.compare(0, prefix.size(), prefix) == 0)
        text.erase(0, prefix.size());
    const size_t where = text.find(" reported by ");
    if (where != std::string::npos)
        text.erase(where);
    const size_t empty = text.find(" ()");
    if (empty != std::string::npos)
        text.erase(empty, 3);
    return text;
}

bool size_fits(const std::string& path, size_t columns, size_t rows, std::string& error) {
    if (columns == 0 || rows == 0) {
        error = "'" + path + "' has no pixels (" + std::to_string(columns) + " x " +
                std::to_string(rows) + ")";
        return false;
    }
    if (columns > MAX_IMAGE_SIDE || rows > MAX_IMAGE_SIDE ||
        static_cast<int64_t>(columns) * static_cast<int64_t>(rows) > MAX_IMAGE_PIXELS) {
        error = "'" + path + "' is " + std::to_string(columns) + " x " + std::to_string(rows) +
                ", larger than corvanta-mkmap takes (at most " + std::to_string(MAX_IMAGE_SIDE) +
                " on a side and " + std::to_string(MAX_IMAGE_PIXELS >> 20) + " million pixels)";
        return false;
    }
    return true;
}

// Reads the pixels as levels; tells whether every one was a grey.
bool take_levels(Magick::Image& image, HeightImage& out) {
    if (image.colorSpace() != MagickLib::RGBColorspace)
        image.colorSpace(MagickLib::RGBColorspace); // CMYK JPEGs and TIFFs, for one
    bool grey = true;
    out.grid.levels.resize(static_cast<size_t>(out.grid.width) *
                           static_cast<size_t>(out.grid.height));
    // The library's levels are 16-bit (a 16-bit build); 8-bit data comes as v * 257.
    static_assert(MaxRGB == 65535, "GraphicsMagick with 16-bit levels is needed");
    for (int y = 0; y < out.grid.height; ++y) {
        const Magick::PixelPacket* p =
            image.getConstPixels(0, y, static_cast<unsigned>(out.grid.width), 1);
        float* row =
            out.grid.levels.data() + static_cast<size_t>(y) * static_cast<size_t>(out.grid.width);
        for (int x = 0; x < out.grid.width; ++x) {
            if (p[x].red != p[x].green || p[x].green != p[x].blue)
                grey = false;
            row[x] = static_cast<float>(luma(p[x].red, p[x].green, p[x].blue));
        }
    }
    return grey;
}

} // namespace

bool read_height_image(const std::string& path, HeightImage& out, std::string& error) {
    out = HeightImage{};
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes, error))
        return false;
    const Format* format = sniff(bytes);
    if (!format) {
        error = "'" + path +
                "' is not an image that corvanta-mkmap reads (PNG, JPEG, TIFF, PGM/PPM or PCX)";
        return false;
    }
    set_up_library();
    Magick::Blob blob(bytes.data(), bytes.size());
    std::vector<uint8_t>().swap(bytes);
    // A step of the library: an error, or a warning that the data is damaged,
    // ends the read; any other warning (an odd colour profile, say) is passed on.
    auto attempt = [&](auto&& step) {
        try {
            step();
            return true;
        } catch (const Magick::WarningCorruptImage& e) {
            error = "cannot read '" + path + "' as " + format->shown +
                    " (damaged or cut short): " + plain(e);
        } catch (const Magick::Warning& e) {
            std::fprintf(stderr, "corvanta-mkmap: warning: '%s': %s\n", path.c_str(),
                         plain(e).c_str());
            return true;
        } catch (const Magick::Exception& e) {
            error = "cannot read '" + path + "' as " + format->shown + ": " + plain(e);
        }
        return false;
    };
    Magick::Image image;
    image.magick(format->coder);
    image.subImage(0); // the first picture of a file that holds several, and no other
    image.subRange(1);
    if (!attempt([&] { image.ping(blob); }) ||
        !size_fits(path, image.columns(), image.rows(), error))
        return false;
    if (!attempt([&] { image.read(blob); }))
        return false;
    blob = Magick::Blob(); // the file's bytes are not needed once decoded
    if (!size_fits(path, image.columns(), image.rows(), error))
        return false;
    out.grid.width = static_cast<int>(image.columns());
    out.grid.height = static_cast<int>(image.rows());
    const unsigned depth = image.depth();
    const bool palette = image.classType() == MagickLib::PseudoClass;
    bool grey = true;
    if (!attempt([&] { grey = take_levels(image, out); }))
        return false;
    out.kind = std::to_string(depth) + "-bit " +
               (grey      ? "grey"
                : palette ? "palette"
                          : "colour") +
               " " + format->shown;
    out.dump_marked = image.comment().find(DUMP_MARK) != std::string::npos;
    return true;
}
