// The maps as 512 x 512 PGM images (map row x as image row x), the shading
// through the palette as PNG, and the world's figures as JSON.
#include "render/world_dump.h"

#include "machine/screen.h"
#include "outputs/output_files.h"
#include "outputs/pictures.h"
#include "outputs/state_json.h"
#include "palette/palette_set.h"
#include "world/genesis.h"
#include "world/world_maps.h"

#include "outputs/dump_mark.h"

void first_frame_palette(int selection, uint8_t rgb[768]) {
    if (external_palette_loaded && selection == 4) {
        vga_dac_contents(rgb);
        return;
    }
    Palette p;
    compute_palette(selection, p);
    for (int i = 0; i < 768; ++i)
        rgb[i] = p.rgb[i] & 63; // the DAC keeps 6 bits
}

namespace {

// A map as PGM with the mark that lets corvanta-mkmap keep its orientation.
std::string marked_pgm(const uint8_t* map) {
    std::string pgm = encode_pgm(map, MAP_SIZE, MAP_SIZE);
    pgm.insert(3, std::string("# ") + DUMP_MARK + "\n"); // after "P5\n"
    return pgm;
}

} // namespace

bool dump_world(const std::string& dir, int selection, std::string& error) {
    if (!make_dump_directory(dir, error))
        return false;
    const std::string base = dir.back() == '/' ? dir : dir + "/";

    const std::string altitude = marked_pgm(altitude_map);
    if (!write_file_atomically(base + "altitude.pgm", altitude.data(), altitude.size(), error))
        return false;
    const std::string shading = marked_pgm(shading_map);
    if (!write_file_atomically(base + "shading.pgm", shading.data(), shading.size(), error))
        return false;

    uint8_t palette[768];
    first_frame_palette(selection, palette);
    RgbPicture picture;
    indexed_picture(shading_map, MAP_SIZE, MAP_SIZE, palette, picture);
    std::vector<uint8_t> png;
    if (!encode_png(picture, png, error) ||
        !write_file_atomically(base + "shading.png", png.data(), png.size(), error))
        return false;

    const std::string json = world_json() + "\n";
    return write_file_atomically(base + "world.json", json.data(), json.size(), error);
}
