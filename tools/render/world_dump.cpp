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

const std::vector<std::string>& dump_file_names() {
    static const std::vector<std::string> names = {"altitude.pgm", "shading.pgm", "shading.png",
                                                   "world.json"};
    return names;
}

bool dump_world(const std::string& dir, int selection, std::string& error) {
    std::vector<std::string> contents;
    contents.push_back(marked_pgm(altitude_map));
    contents.push_back(marked_pgm(shading_map));

    uint8_t palette[768];
    first_frame_palette(selection, palette);
    RgbPicture picture;
    indexed_picture(shading_map, MAP_SIZE, MAP_SIZE, palette, picture);
    std::vector<uint8_t> png;
    if (!encode_png(picture, png, error))
        return false;
    contents.emplace_back(png.begin(), png.end());
    contents.push_back(world_json() + "\n");

    if (!make_dump_directory(dir, error))
        return false;
    const std::string base = dir.back() == '/' ? dir : dir + "/";
    // Every file is whole before the first is put in place.
    const std::vector<std::string>& names = dump_file_names();
    std::vector<StreamingOutput> files(names.size());
    auto abandon_all = [&] {
        for (StreamingOutput& f : files)
            streaming_abandon(f);
        return false;
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (!streaming_open(files[i], base + names[i], error) ||
            !streaming_append(files[i], contents[i], error))
            return abandon_all();
    for (size_t i = 0; i < names.size(); ++i)
        if (!streaming_commit(files[i], error))
            return abandon_all();
    return true;
}
