// Reading a height source: elevation rasters and images through GDAL (GeoTIFF
// and TIFF of any integer or float type, SRTM .hgt, Esri ASCII grids, PNG,
// JPEG, binary PGM/PPM and other one-band rasters), text PGM/PPM here, PCX
// and one-bit PNM through GraphicsMagick; told apart by their first bytes, the sizes checked on the
// header before any pixel is decoded. Rows are decoded one at a time into the
// resampler, so the working set stays bounded whatever the size of the input.
#pragma once

#include "outputs/heights/heights.h"

#include <cstdint>
#include <string>

constexpr int MAX_IMAGE_SIDE = 16384;
constexpr int64_t MAX_IMAGE_PIXELS = int64_t{1} << 26; // 8192 x 8192
constexpr int64_t MAX_IMAGE_FILE_BYTES = int64_t{1} << 30;
// PCX and one-bit PNM are decoded whole by GraphicsMagick: smaller limits keep
// its pixels and the file's bytes within the working set.
constexpr int64_t MAX_WHOLE_IMAGE_PIXELS = int64_t{1} << 23; // 2896 x 2896
constexpr int64_t MAX_WHOLE_IMAGE_FILE_BYTES = int64_t{64} << 20;
// Memory, in megabytes, that corvanta-mkmap uses at most on any input.
constexpr int MAX_WORKING_SET_MB = 256;

struct HeightSource {
    int width = 0, height = 0;
    std::string kind;         // for messages: "16-bit grey PNG", "32-bit float GeoTIFF"
    std::string units;        // the heights' units when the file names them ("m")
    bool colour = false;      // heights are the brightness of colours
    bool dump_marked = false; // a map dump's PGM (image row x is map x)
    bool integers = true;     // every height a whole number
    bool any_height = false;
    double low = 0, high = 0; // of the cells with data, in the file's units
    int64_t no_data = 0;      // cells the file marks as without data
};

// The source's levels, the part `fit` takes resampled to its fitted size
// (NaN where there is no data), into `fitted`. False with a message for
// anything that gives no heights: no such file, not a file, empty, not a
// format read here, damaged or cut short, no pixels, or too large.
bool read_height_source(const std::string& path, MapFit fit, HeightSource& source,
                        LevelGrid& fitted, FitPlan& plan, std::string& error);

// The two decoders, after the file was found to be one of theirs.
struct SniffedFile {
    std::string path;
    int64_t size = 0;
    const char* shown = ""; // the format as messages name it
    int pnm_maxval = 0;     // a binary PGM/PPM's, from its header
};
bool read_with_gdal(const SniffedFile& file, MapFit fit, HeightSource& source, RowResampler& rows,
                    FitPlan& plan, std::string& error);
bool read_with_magick(const SniffedFile& file, const char* coder, MapFit fit, HeightSource& source,
                      RowResampler& rows, FitPlan& plan, std::string& error);
bool read_text_pnm(const SniffedFile& file, MapFit fit, HeightSource& source, RowResampler& rows,
                   FitPlan& plan, std::string& error);
// Checks the size on the header and plans the rows to read; shared by both.
bool plan_rows(const std::string& path, HeightSource& source, MapFit fit, int64_t pixel_limit,
               FitPlan& plan, RowResampler& rows, std::string& error);
