// PCX and text PNM through GraphicsMagick. The file is read into memory by
// this code and handed over with its format named, so the library never opens
// paths itself or guesses a format (no text rendering, no delegates); it starts
// with a configuration of its own that the environment cannot change.
#include "mkmap/height_image.h"

#include "outputs/dump_mark.h"

#include <Magick++.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

bool read_whole_file(const SniffedFile& file, std::vector<uint8_t>& bytes, std::string& error) {
    if (file.size > MAX_WHOLE_IMAGE_FILE_BYTES) {
        error = "'" + file.path + "' is larger than " +
                std::to_string(MAX_WHOLE_IMAGE_FILE_BYTES >> 20) + " MB, the most read of a " +
                file.shown + " file";
        return false;
    }
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot open '" + file.path + "': " + std::strerror(errno);
        return false;
    }
    ::fcntl(fd, F_SETFL, 0);
    bytes.resize(static_cast<size_t>(file.size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            error = "cannot read '" + file.path +
                    "': " + (r < 0 ? std::strerror(errno) : "it became shorter while read");
            ::close(fd);
            return false;
        }
        got += static_cast<size_t>(r);
    }
    ::close(fd);
    return true;
}

// Once per process. The library takes settings from MAGICK_* variables (a
// configuration path, module paths, limits, logging) and from a home folder:
// none of them may change how a map is made, so they are removed first, and
// logging and limits are set here after it has started.
void set_up_library() {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "MAGICK_", 7) == 0) {
            const char* eq = std::strchr(*e, '=');
            names.emplace_back(*e, eq ? static_cast<size_t>(eq - *e) : std::strlen(*e));
        }
    for (const std::string& n : names)
        ::unsetenv(n.c_str());
    const char* home = std::getenv("HOME");
    const std::string kept_home = home ? home : "";
    ::setenv("HOME", "/nonexistent", 1);
    Magick::InitializeMagick(nullptr);
    if (home)
        ::setenv("HOME", kept_home.c_str(), 1);
    else
        ::unsetenv("HOME");
    MagickLib::SetLogEventMask("none");
    // The whole image sits in the library's pixel cache: in memory only, and
    // no larger than the limit on pixels read this way.
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, MAX_WHOLE_IMAGE_PIXELS);
    MagickLib::SetMagickResourceLimit(MagickLib::MemoryResource, 200 << 20);
    MagickLib::SetMagickResourceLimit(MagickLib::MapResource, 200 << 20);
    MagickLib::SetMagickResourceLimit(MagickLib::DiskResource, 0);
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

} // namespace

bool read_with_magick(const SniffedFile& file, const char* coder, MapFit fit, HeightSource& source,
                      RowResampler& rows, FitPlan& plan, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(file, bytes, error))
        return false;
    set_up_library();
    Magick::Blob blob(bytes.data(), bytes.size());
    std::vector<uint8_t>().swap(bytes);
    const std::string& path = file.path;
    // A step of the library: an error, or a warning that the data is damaged,
    // ends the read; any other warning (an odd colour profile, say) is passed on.
    auto attempt = [&](auto&& step) {
        try {
            step();
            return true;
        } catch (const Magick::WarningCorruptImage& e) {
            error = "cannot read '" + path + "' as " + file.shown +
                    ": the file is damaged or cut short (" + plain(e) + ")";
        } catch (const Magick::ErrorCorruptImage& e) {
            error = "cannot read '" + path + "' as " + file.shown +
                    ": the file is damaged or cut short (" + plain(e) + ")";
        } catch (const Magick::Warning& e) {
            std::fprintf(stderr, "corvanta-mkmap: warning: '%s': %s\n", path.c_str(),
                         plain(e).c_str());
            return true;
        } catch (const Magick::Exception& e) {
            error = "cannot read '" + path + "' as " + file.shown + ": " + plain(e);
        }
        return false;
    };
    Magick::Image image;
    image.magick(coder);
    image.subImage(0); // the first picture of a file that holds several, and no other
    image.subRange(1);
    if (!attempt([&] { image.ping(blob); }))
        return false;
    source.width = static_cast<int>(std::min<size_t>(image.columns(), 1u << 30));
    source.height = static_cast<int>(std::min<size_t>(image.rows(), 1u << 30));
    if (!plan_rows(path, source, fit, MAX_WHOLE_IMAGE_PIXELS, plan, rows, error))
        return false;
    if (!attempt([&] { image.read(blob); }))
        return false;
    blob = Magick::Blob(); // the file's bytes are not needed once decoded
    if (static_cast<int>(image.columns()) != source.width ||
        static_cast<int>(image.rows()) != source.height) {
        error = "cannot read '" + path + "' as " + file.shown +
                ": its size changed between header and pixels";
        return false;
    }
    const unsigned depth = image.depth();
    const bool palette = image.classType() == MagickLib::PseudoClass;
    bool grey = true;
    double low = HUGE_VAL, high = -HUGE_VAL;
    std::vector<float> row(static_cast<size_t>(plan.width));
    if (!attempt([&] {
            if (image.colorSpace() != MagickLib::RGBColorspace)
                image.colorSpace(MagickLib::RGBColorspace);
            // The library's levels are 16-bit (a 16-bit build); 8-bit data comes as v * 257.
            static_assert(MaxRGB == 65535, "GraphicsMagick with 16-bit levels is needed");
            for (int y = 0; y < plan.height; ++y) {
                const Magick::PixelPacket* p = image.getConstPixels(
                    plan.left, plan.top + y, static_cast<unsigned>(plan.width), 1);
                for (int x = 0; x < plan.width; ++x) {
                    if (p[x].red != p[x].green || p[x].green != p[x].blue)
                        grey = false;
                    row[static_cast<size_t>(x)] =
                        static_cast<float>(luma(p[x].red, p[x].green, p[x].blue));
                    low = std::min(low, static_cast<double>(row[static_cast<size_t>(x)]));
                    high = std::max(high, static_cast<double>(row[static_cast<size_t>(x)]));
                }
                resampler_add_row(rows, row.data());
            }
        }))
        return false;
    source.kind = std::to_string(depth) + "-bit " +
                  (grey      ? "grey"
                   : palette ? "palette"
                             : "colour") +
                  " " + file.shown;
    source.colour = !grey;
    source.integers = grey;
    source.any_height = true;
    // In the file's own steps: 8-bit data as 0..255, PNM as 0..maxval.
    const double scale = file.pnm_maxval > 0 ? 65535.0 / file.pnm_maxval : depth <= 8 ? 257.0 : 1.0;
    source.low = low / scale;
    source.high = high / scale;
    source.dump_marked = image.comment().find(DUMP_MARK) != std::string::npos;
    return true;
}
