// Writing the map as a PCX file the program reads exactly.
#include "outputs/heights/map_file.h"

#include "world/external_map.h"

namespace {

constexpr int HEADER_BYTES = 128;
constexpr uint8_t LONGEST_RUN = 63;
constexpr uint8_t RUN_CODE = 0xC0;
constexpr uint8_t PALETTE_MARKER = 0x0C;

void put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_header(std::vector<uint8_t>& out) {
    out.assign(HEADER_BYTES, 0);
    out[0] = 0x0A;                // maker's mark of the format
    out[1] = 5;                   // the version that has a 256-colour palette at the end
    out[2] = 1;                   // run-length encoded
    out[3] = 8;                   // bits per pixel in a plane
    put16(out, 8, MAP_SIDE - 1);  // right edge (left and top are 0)
    put16(out, 10, MAP_SIDE - 1); // bottom edge
    put16(out, 12, 72);           // dots per inch, for programs that ask
    put16(out, 14, 72);
    out[65] = 1;              // planes
    put16(out, 66, MAP_SIDE); // bytes per row and plane
    put16(out, 68, 1);        // the palette holds colours
}

// One row's runs. A value of 192 or more always goes out as a run, even alone.
void put_row(std::vector<uint8_t>& out, const uint8_t* row) {
    int i = 0;
    while (i < MAP_SIDE) {
        const uint8_t v = row[i];
        int n = 1;
        while (i + n < MAP_SIDE && n < LONGEST_RUN && row[i + n] == v)
            ++n;
        if (n > 1 || v >= RUN_CODE)
            out.push_back(static_cast<uint8_t>(RUN_CODE | n));
        out.push_back(v);
        i += n;
    }
}

} // namespace

std::vector<uint8_t> file_pixels_from_view(const std::vector<uint8_t>& view) {
    std::vector<uint8_t> file(MAP_PIXELS);
    for (int k = 0; k < MAP_SIDE; ++k)
        for (int i = 0; i < MAP_SIDE; ++i)
            file[static_cast<size_t>(k * MAP_SIDE + i)] =
                view[static_cast<size_t>((MAP_SIDE - 1 - i) * MAP_SIDE + k)];
    return file;
}

std::vector<uint8_t> encode_map_pcx(const std::vector<uint8_t>& file_pixels,
                                    const MapPalette& palette) {
    std::vector<uint8_t> out;
    put_header(out);
    for (int k = 0; k < MAP_SIDE; ++k)
        put_row(out, file_pixels.data() + k * MAP_SIDE);
    out.push_back(PALETTE_MARKER);
    for (uint8_t v : palette.rgb)
        out.push_back(static_cast<uint8_t>((v & 63) << 2));
    return out;
}

bool map_reads_back(const std::vector<uint8_t>& file, const std::vector<uint8_t>& file_pixels) {
    if (file.size() < static_cast<size_t>(PCX_HEADER_BYTES + PCX_PALETTE_BYTES))
        return false;
    size_t at = PCX_HEADER_BYTES;
    const size_t data_end = file.size() - PCX_PALETTE_BYTES;
    std::vector<uint8_t> decoded(MAP_PIXELS);
    decode_pcx_runs([&]() -> int { return at < data_end ? file[at++] : -1; }, decoded.data(),
                    MAP_PIXELS);
    return decoded == file_pixels;
}
