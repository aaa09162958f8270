// Rasters through GDAL: only the input file is opened, by canonical path (so
// nothing in its name is taken as a network address, an archive or a driver's
// prefix), with the drivers its first bytes call for; nothing is written
// beside it, no plugin is loaded, and rows are read one at a time through a
// small block cache.
#include "mkmap/height_image.h"
#include "mkmap/palette_choice.h"

#include <gdal.h>

#include <cpl_conv.h>
#include <cpl_error.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// In megabytes for the option and shifted to bytes for the call in set_up_library; both must state
// the same limit.
constexpr int BLOCK_CACHE_MB = 64;
// The library decodes a block whole even when a single row is asked for, so the block size, not
// the row length, sets the memory a read needs.
constexpr int64_t LARGEST_BLOCK_BYTES = int64_t{64} << 20;

// The library's failures of the current read, and its warnings, passed on.
std::string last_failure;
// Filled by the error handler and by read_with_gdal itself, which empties it at its start and
// prints it once the read has succeeded.
std::vector<std::string> warnings;

// Keeps messages instead of printing them. A later failure replaces an earlier one, so
// last_failure holds the most recent; warnings pile up in order, and debug messages are dropped.
void CPL_STDCALL on_gdal_error(CPLErr level, CPLErrorNum, const char* message) {
    if (level >= CE_Failure)
        last_failure = message ? message : "";
    else if (level == CE_Warning && message)
        warnings.emplace_back(message);
}

// Runs its body once per process. The options have to be set before GDALAllRegister, which looks
// at the driver path and the skip list while it registers.
void set_up_library() {
    static bool done = false;
    if (done)
        return;
    done = true;
    // These take the place of the same-named variables of the environment.
    CPLSetConfigOption("GDAL_DRIVER_PATH", "disable"); // no plugins
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");      // no .aux.xml read or written
    CPLSetConfigOption("GDAL_CACHEMAX", std::to_string(BLOCK_CACHE_MB).c_str());
    CPLSetConfigOption("GDAL_NUM_THREADS", "1");
    CPLSetConfigOption("GDAL_ERROR_ON_LIBJPEG_WARNING", "TRUE"); // a cut JPEG is an error
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
    CPLSetConfigOption("CPL_DEBUG", "OFF");
    CPLSetConfigOption("GTIFF_REPORT_COMPD_CS", "NO");
    CPLSetConfigOption("GDAL_SKIP", ""); // every listed driver
    // Installed before the drivers are registered, so that messages from the registration go to
    // the handler too.
    CPLSetErrorHandler(on_gdal_error);
    GDALAllRegister();
    GDALSetCacheMax64(int64_t{BLOCK_CACHE_MB} << 20);
}

// Lets a unique_ptr own a dataset handle, which is a plain void pointer in the C interface, so
// that every early return closes the file.
struct Closer {
    void operator()(void* d) const { GDALClose(d); }
};

// The wording for the front of source.kind. Types without a case of their own get the library's
// name; complex ones are refused before this is called.
std::string type_text(GDALDataType t) {
    switch (t) {
    case GDT_Byte:
        return "8-bit";
    case GDT_UInt16:
        return "16-bit";
    case GDT_Int16:
        return "16-bit signed";
    case GDT_UInt32:
        return "32-bit";
    case GDT_Int32:
        return "32-bit signed";
    case GDT_UInt64:
        return "64-bit";
    case GDT_Int64:
        return "64-bit signed";
    case GDT_Float32:
        return "32-bit float";
    case GDT_Float64:
        return "64-bit float";
    default:
        return GDALGetDataTypeName(t);
    }
}

bool format_is(GDALDatasetH d, const char* driver) {
    const char* name = GDALGetDriverShortName(GDALGetDatasetDriver(d));
    return name && std::strcmp(name, driver) == 0;
}

// The result is more than a label: read_with_gdal compares it with "TIFF", "PNG" and others to
// decide whether the values are picture levels or heights.
std::string format_text(GDALDatasetH d, const SniffedFile& file) {
    const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(d));
    const std::string name = driver ? driver : "";
    if (name == "GTiff") {
        double t[6];
        const char* wkt = GDALGetProjectionRef(d);
        // Either a position or a projection is enough. A TIFF with neither counts as a picture and
        // has its levels scaled to 16 bits; a GeoTIFF keeps its stored values.
        const bool geo = GDALGetGeoTransform(d, t) == CE_None || (wkt && *wkt);
        return geo ? "GeoTIFF" : "TIFF";
    }
    if (name == "AAIGrid")
        return "Esri ASCII grid";
    if (name == "SRTMHGT")
        return "SRTM HGT";
    if (name == "PNG" || name == "JPEG")
        return name;
    if (name == "PNM")
        return "PGM/PPM";
    // The kind found from the first bytes comes before the driver's long name, except for "text
    // grid", which stands for several formats and would say too little.
    if (*file.shown && std::strcmp(file.shown, "text grid") != 0)
        return file.shown;
    const char* long_name = GDALGetDriverLongName(GDALGetDatasetDriver(d));
    return long_name ? long_name : name;
}

// The library's last failure, with the canonical name it was given put back
// as the name the user gave.
std::string gdal_reason(const std::string& canonical = "", const std::string& given = "") {
    std::string why = last_failure;
    for (size_t at; !canonical.empty() && (at = why.find(canonical)) != std::string::npos;)
        why.replace(at, canonical.size(), given);
    // The callers put this text in parentheses in the middle of a message, so a closing full stop
    // or line break has to go.
    while (!why.empty() && (why.back() == '\n' || why.back() == '.'))
        why.pop_back();
    return why.empty() ? "the library gave no reason" : why;
}

// The input's real path, which the library is given; it must not name one of the
// library's virtual file systems (/vsi...), which would read from elsewhere.
bool canonical_input(const std::string& path, std::string& canonical, std::string& error) {
    // Given a null buffer, realpath allocates the result, which has to be released with free. It
    // also fails for a missing file, so that error carries the system's own reason.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    canonical = real;
    std::free(real);
    // Tested on the resolved path, so a link or a relative name leading there is caught as well.
    // The path is absolute here, so it cannot begin with a driver's prefix.
    if (canonical.compare(0, 4, "/vsi") == 0) {
        error = "'" + path + "' lies in a folder whose name the raster library reserves (/vsi...)";
        return false;
    }
    return true;
}

} // namespace

// Opens the file, plans the part to be read, then feeds that part to rows from top to bottom while
// gathering the range and the count of missing cells in source. False means error is set; after a
// read fault, rows may already hold part of the picture.
bool read_with_gdal(const SniffedFile& file, MapFit fit, HeightSource& source, RowResampler& rows,
                    FitPlan& plan, std::string& error) {
    const std::string& path = file.path;
    std::string canonical;
    if (!canonical_input(path, canonical, error))
        return false;
    set_up_library();
    // Both outlive a call, so without this a message from an earlier file could be reported for
    // this one.
    last_failure.clear();
    warnings.clear();

    const char* shown = file.shown;
    // Only the drivers named here may try the file. A text grid can be one of four formats, so
    // they are offered in turn; a file with no recognised start gets the last list.
    std::vector<const char*> drivers;
    if (std::strcmp(shown, "PNG") == 0)
        drivers = {"PNG"};
    else if (std::strcmp(shown, "JPEG") == 0)
        drivers = {"JPEG"};
    else if (std::strcmp(shown, "TIFF") == 0)
        drivers = {"GTiff"};
    else if (std::strcmp(shown, "PGM/PPM") == 0)
        drivers = {"PNM"};
    else if (std::strcmp(shown, "SRTM HGT") == 0)
        drivers = {"SRTMHGT"};
    else if (std::strcmp(shown, "text grid") == 0)
        drivers = {"AAIGrid", "GRASSASCIIGrid", "GSAG", "USGSDEM"};
    else
        drivers = {"GSBG", "GS7BG", "BT", "EHdr", "ENVI"};
    // GDALOpenEx finds the end of the list by its null entry.
    drivers.push_back(nullptr);

    std::unique_ptr<void, Closer> dataset(GDALOpenEx(
        canonical.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers.data(), nullptr, nullptr));
    // If the first bytes named a format, a refusal points to damage, and the library's reason is
    // given. Otherwise the file is simply of no supported kind, and the formats are listed.
    if (!dataset) {
        if (*shown && std::strcmp(shown, "text grid") != 0)
            error = "cannot read '" + path + "' as " + shown +
                    ": the file is damaged or cut short (" + gdal_reason(canonical, path) + ")";
        else
            error = "'" + path +
                    "' is not an image that corvanta-mkmap reads, nor an elevation raster (PNG, "
                    "JPEG, TIFF or GeoTIFF, PGM/PPM, PCX, SRTM .hgt, Esri ASCII grid, ...)";
        return false;
    }
    GDALDatasetH d = dataset.get();
    const int bands = GDALGetRasterCount(d);
    if (bands < 1) {
        error = "'" + path + "' holds no raster band";
        return false;
    }
    GDALRasterBandH first = GDALGetRasterBand(d, 1);
    const GDALDataType type = GDALGetRasterDataType(first);
    // Converting such cells to real numbers would silently drop their imaginary part.
    if (GDALDataTypeIsComplex(type)) {
        error = "'" + path + "' holds complex numbers, not heights";
        return false;
    }
    // The size has to be in source before plan_rows, which works out the window (left, top, width,
    // height) that the reading loop uses.
    source.width = GDALGetRasterXSize(d);
    source.height = GDALGetRasterYSize(d);
    if (!plan_rows(path, source, fit, MAX_IMAGE_PIXELS, plan, rows, error))
        return false;

    // Colours: red, green and blue bands, or a palette.
    const bool rgb = bands >= 3 && GDALGetRasterColorInterpretation(first) == GCI_RedBand &&
                     GDALGetRasterColorInterpretation(GDALGetRasterBand(d, 2)) == GCI_GreenBand &&
                     GDALGetRasterColorInterpretation(GDALGetRasterBand(d, 3)) == GCI_BlueBand;
    GDALColorTableH table = GDALGetRasterColorTable(first);
    std::vector<double> entry_luma;
    if (table && !rgb) {
        const int n = GDALGetColorEntryCount(table);
        // At least one entry, even for an empty table: a filled entry_luma is the sign of a
        // palette image further down, and the lookup there subtracts 1 from its size.
        entry_luma.resize(static_cast<size_t>(std::max(n, 1)), 0.0);
        for (int i = 0; i < n; ++i) {
            const GDALColorEntry* e = GDALGetColorEntry(table, i);
            // Palette entries are 8-bit, and 257 * 255 = 65535 puts them on the 16-bit scale that
            // the grey and colour levels of pictures use.
            entry_luma[static_cast<size_t>(i)] = luma(257.0 * e->c1, 257.0 * e->c2, 257.0 * e->c3);
        }
    }
    const int used_bands = rgb ? 3 : 1;
    int block_x = 0, block_y = 0;
    GDALGetBlockSize(first, &block_x, &block_y);
    // Three bands can need three blocks at once. An 8-bit tile of 8192 x 8192 is exactly 64 MB and
    // passes with one band, but not as red, green and blue. The 64-bit type keeps the product from
    // overflowing.
    const int64_t block_bytes =
        int64_t{block_x} * block_y * GDALGetDataTypeSizeBytes(type) * (rgb ? 3 : 1);
    if (block_bytes > LARGEST_BLOCK_BYTES) {
        error = "'" + path + "' is stored in blocks of " + std::to_string(block_x) + " x " +
                std::to_string(block_y) + " cells, too large to read within " +
                std::to_string(MAX_WORKING_SET_MB) + " MB (tile it, or write it in strips)";
        return false;
    }
    int has_no_data = 0;
    const double no_data = GDALGetRasterNoDataValue(first, &has_no_data);
    if (format_is(d, "PNG"))
        has_no_data = 0; // a transparent grey is a height like any other, as in every picture
    int has_scale = 0, has_offset = 0;
    const double scale = GDALGetRasterScale(first, &has_scale);
    const double offset = GDALGetRasterOffset(first, &has_offset);
    const char* units = GDALGetRasterUnitType(first);
    source.units = units ? units : "";
    // Brings the common spellings of the metre to one; any other unit is kept as the file has it.
    if (source.units == "metre" || source.units == "meters" || source.units == "metres")
        source.units = "m";
    // True when every height must come out whole: stored integers with a scale of 2 and an offset
    // of -100 stay whole, with a scale of 0.1 they do not.
    source.integers = !GDALDataTypeIsFloating(type) && (!has_scale || scale == std::floor(scale)) &&
                      (!has_offset || offset == std::floor(offset));
    const std::string format = format_text(d, file);
    const bool image_format =
        format == "PNG" || format == "JPEG" || format == "PGM/PPM" || format == "TIFF";
    source.colour = rgb || !entry_luma.empty();
    // Gives texts such as "8-bit grey PNG" or "16-bit signed SRTM HGT"; "grey" is left out for
    // elevation formats, where it would mean nothing.
    source.kind = type_text(type) + " " +
                  (rgb                   ? "colour "
                   : !entry_luma.empty() ? "palette "
                   : image_format        ? "grey "
                                         : "") +
                  format;
    // Images keep their levels in 16-bit steps, whatever their depth (an 8-bit
    // level v as v * 257, a 4-bit one as v * 4369), so that the same picture
    // gives the same map in every form; a maxval that does not divide 65535 is
    // kept as it is. Either way every level is a whole number, held exactly.
    double steps = 1;
    if (image_format && (type == GDT_Byte || type == GDT_UInt16)) {
        // A maxval from the file header comes first, and 0 means there is none. Then the stated
        // bit depth counts, since a 4-bit picture is delivered in 8-bit cells, and only then the
        // cell type.
        int top = file.pnm_maxval;
        if (top == 0) {
            const char* nbits = GDALGetMetadataItem(first, "NBITS", "IMAGE_STRUCTURE");
            const int bits = nbits ? std::atoi(nbits) : (type == GDT_Byte ? 8 : 16);
            top = bits >= 1 && bits <= 16 ? (1 << bits) - 1 : 0;
        }
        // A 1-bit picture gets steps of 65535. 12 bits give a top of 4095, which leaves a
        // remainder of 15, so those levels stay unscaled, as do those of a maxval of 100.
        if (top > 0 && 65535 % top == 0)
            steps = 65535 / top;
    }
    if (file.pnm_maxval > 0 && file.pnm_maxval != 255 && file.pnm_maxval != 65535)
        source.kind += " (maxval " + std::to_string(file.pnm_maxval) + ")";
    // The message joins the library's own warnings and is printed with them after the last row.
    // Colour images and files of two bands get none.
    if (bands > used_bands && !rgb && bands != 2)
        warnings.push_back("it holds " + std::to_string(bands) +
                           " bands: the heights are the first");

    // One row for each band used, laid end to end: with three bands, green starts at plan.width
    // and blue at twice that.
    std::vector<double> in(static_cast<size_t>(plan.width) * static_cast<size_t>(used_bands));
    std::vector<float> row(static_cast<size_t>(plan.width));
    // Starting the wrong way round means that low <= high holds afterwards only if at least one
    // height was found.
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (int y = 0; y < plan.height; ++y) {
        for (int b = 0; b < used_bands; ++b) {
            double* into = in.data() + static_cast<size_t>(b) * static_cast<size_t>(plan.width);
            // Asks for a window one row high, converted to double whatever the stored type. Rows
            // are read in order, so the block cache can serve neighbouring rows from the same
            // block.
            if (GDALRasterIO(GDALGetRasterBand(d, b + 1), GF_Read, plan.left, plan.top + y,
                             plan.width, 1, into, plan.width, 1, GDT_Float64, 0, 0) != CE_None) {
                error = "cannot read '" + path + "' as " + format +
                        ": the file is damaged or cut short (" + gdal_reason(canonical, path) + ")";
                return false;
            }
        }
        for (size_t x = 0; x < static_cast<size_t>(plan.width); ++x) {
            // The order of the branches matters: colour and palette images skip the no-data test,
            // and scaled levels skip the file's scale and offset. A no-data cell of a scaled
            // picture fails the third test and so reaches the fourth.
            double v = in[x];
            if (rgb) {
                v = luma(steps * in[x], steps * in[x + static_cast<size_t>(plan.width)],
                         steps * in[x + 2 * static_cast<size_t>(plan.width)]);
            } else if (!entry_luma.empty()) {
                // An index below 0 uses the first entry and one past the table uses the last, so a
                // stray value cannot read outside entry_luma.
                const size_t i = static_cast<size_t>(std::clamp(v, 0.0, 1e9));
                v = entry_luma[std::min(i, entry_luma.size() - 1)];
            } else if (steps != 1 && !(has_no_data && v == no_data)) {
                v *= steps;
            } else if (std::isnan(v) || (has_no_data && v == no_data)) {
                ++source.no_data;
                // NaN marks the cell as missing for the resampler. The jump keeps it out of low
                // and high.
                row[x] = NAN;
                continue;
            } else {
                // Scale before offset, as the library defines them: stored 50 with scale 2 and
                // offset -100 is a height of 0.
                if (has_scale)
                    v *= scale;
                if (has_offset)
                    v += offset;
            }
            low = std::min(low, v);
            high = std::max(high, v);
            // The 16-bit levels fit a float exactly. The range is taken from the double, before
            // any rounding.
            row[x] = static_cast<float>(v);
        }
        resampler_add_row(rows, row.data());
    }
    source.any_height = low <= high;
    // Undoes the step factor, so that the range is given in the picture's own levels: 51400 in an
    // 8-bit picture is reported as 200. With no height at all both ends are 0.
    source.low = source.any_height ? low / steps : 0;
    source.high = source.any_height ? high / steps : 0;
    std::vector<std::string> said;
    // A warning repeated for many rows is printed once, in the order of first appearance. A read
    // that fails returns earlier and prints none.
    for (const std::string& w : warnings) {
        if (std::find(said.begin(), said.end(), w) != said.end())
            continue;
        said.push_back(w);
        std::fprintf(stderr, "corvanta-mkmap: warning: '%s': %s\n", path.c_str(), w.c_str());
    }
    return true;
}

// Turns the middle row of an image into at most MAX_RAMP_WIDTH colours of three bytes each. rgb8
// is emptied only after the row has been read, so a failure leaves the caller's colours as they
// were.
bool read_colour_ramp(const std::string& path, std::vector<uint8_t>& rgb8, std::string& error) {
    std::string canonical;
    if (!canonical_input(path, canonical, error))
        return false;
    set_up_library();
    last_failure.clear();
    const char* const drivers[] = {"PNG", "JPEG", "GTiff", "PNM", nullptr};
    std::unique_ptr<void, Closer> dataset(GDALOpenEx(
        canonical.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    if (!dataset) {
        error = "cannot read '" + path + "' as a colour ramp image (" + gdal_reason() + ")";
        return false;
    }
    GDALDatasetH d = dataset.get();
    const int width = GDALGetRasterXSize(d), height = GDALGetRasterYSize(d);
    const int bands = GDALGetRasterCount(d);
    if (width < 1 || height < 1 || bands < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        error = "'" + path + "' is " + std::to_string(width) + " x " + std::to_string(height) +
                ": a colour ramp image has 1.." + std::to_string(MAX_IMAGE_SIDE) + " columns";
        return false;
    }
    GDALRasterBandH first = GDALGetRasterBand(d, 1);
    int bx = 0, by = 0;
    GDALGetBlockSize(first, &bx, &by);
    // Counts 8 bytes a cell whatever the type, so a block may have up to 8388608 cells, for
    // example 4096 x 2048.
    if (int64_t{bx} * by * 8 > LARGEST_BLOCK_BYTES) {
        error = "'" + path + "' is stored in blocks too large to read";
        return false;
    }
    // 16-bit images as 8-bit: their largest value is taken as full brightness.
    const double full = GDALGetRasterDataType(first) == GDT_Byte ? 255.0 : 65535.0;
    GDALColorTableH table = GDALGetRasterColorTable(first);
    // Three or more bands are taken as red, green and blue in that order, without asking what the
    // file calls them; with fewer, only the first is used.
    const int colour_bands = bands >= 3 ? 3 : 1;
    std::vector<double> row(static_cast<size_t>(width) * 3);
    // The row is height / 2 rounded down: row 2 of 5, and row 0 of an image one row high.
    for (int b = 0; b < colour_bands; ++b)
        if (GDALRasterIO(GDALGetRasterBand(d, b + 1), GF_Read, 0, height / 2, width, 1,
                         row.data() + static_cast<size_t>(b) * static_cast<size_t>(width), width, 1,
                         GDT_Float64, 0, 0) != CE_None) {
            error = "cannot read '" + path + "': the file is damaged or cut short (" +
                    gdal_reason() + ")";
            return false;
        }
    const int taken = std::min(width, MAX_RAMP_WIDTH);
    rgb8.clear();
    for (int k = 0; k < taken; ++k) {
        // Spreads the samples so that the first and last columns are both included: 4 samples from
        // 10 columns would be 0, 3, 6 and 9. A narrow image gives each column once, and a single
        // sample is set apart to avoid dividing by zero.
        const size_t x = static_cast<size_t>(
            taken == 1 ? 0 : static_cast<int64_t>(k) * (width - 1) / (taken - 1));
        double c[3];
        if (colour_bands == 3) {
            for (int i = 0; i < 3; ++i)
                c[i] = row[x + static_cast<size_t>(i) * static_cast<size_t>(width)] * 255.0 / full;
        } else if (table) {
            // The library returns null for an index outside the table, and such a cell becomes
            // black.
            const GDALColorEntry* e = GDALGetColorEntry(table, static_cast<int>(row[x]));
            c[0] = e ? e->c1 : 0;
            c[1] = e ? e->c2 : 0;
            c[2] = e ? e->c3 : 0;
        } else {
            c[0] = c[1] = c[2] = row[x] * 255.0 / full;
        }
        // Rounds to the nearest value instead of cutting off: a 16-bit level of 32768 is 127.502
        // on this scale and becomes 128. The clamp keeps values outside the range from wrapping
        // around in a byte.
        for (double v : c)
            rgb8.push_back(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
    }
    return true;
}
