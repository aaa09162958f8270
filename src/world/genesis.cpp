// Landscape genesis: the world seed, then the terrain from "MAP.PCX" when that
// file exists, else synthesised; both paths smooth, shade and flood it.
#include "world/genesis.h"

#include "machine/platform.h"
#include "world/altitude_synthesis.h"
#include "world/erosion_shading.h"
#include "world/external_map.h"
#include "world/random.h"

#include <cstring>
#include <vector>

bool external_palette_loaded = false;      // set once the map's palette is on screen
uint32_t world_seed = 0;                   // what r250_init was given
const char* external_map_name = "MAP.PCX"; // file the external map is read from
int32_t world_seed_override = -1;          // >= 0: replaces the clock's seed

namespace {

constexpr uint32_t WORLD_SEEDS = 32000;
constexpr uint32_t LAKES_PAUSE_MS = 300;
constexpr uint32_t LOADED_PAUSE_MS = 300;
constexpr uint32_t CREATED_PAUSE_MS = 400;

void say(const char* text) {
    console_write(CONSOLE_OUT, text, std::strlen(text));
}

void seed_generators() {
    if (world_seed_override >= 0) {
        world_seed = static_cast<uint32_t>(world_seed_override);
    } else {
        srand15(calendar_seconds());
        world_seed = rand15_below(WORLD_SEEDS);
    }
    // Reseeds Rand15 with the world seed too, so the lake colours and every later
    // random choice follow from the world seed alone.
    r250_init(world_seed);
}

void erode_and_shade() {
    say("  Erosion     :   ");
    erode_map();
    say("done\n");
    say("  Lakes       :   ");
    delay_ms(LAKES_PAUSE_MS); // the lakes are made with the shading; this line marks time
    say("done\n");
    build_shading_map();
}

void synthesis_path() {
    say("\nNo External Map.\n\n");
    synthesize_altitude();
    erode_and_shade();
    say("\nWorld Created !\n\n");
    delay_ms(CREATED_PAUSE_MS);
}

void external_map_path(PcxImage& image) {
    load_external_map(image);
    std::vector<uint8_t>().swap(image.pixels); // the heights are in the map now
    say("done\n");
    delay_ms(LOADED_PAUSE_MS);
    erode_and_shade();
    install_map_palette(image);
    external_palette_loaded = true;
}

} // namespace

void landscape_genesis() {
    say("\nLandscape Genesis...\n\n");
    seed_generators();
    PcxImage image;
    const int result = read_pcx(external_map_name, image);
    if (result == PCX_READ) {
        external_map_path(image);
        return;
    }
    if (!file_exists(external_map_name)) {
        synthesis_path();
        return;
    }
    say("\nExternal Map not loaded: ");
    say(result == PCX_OUT_OF_MEMORY ? "out of memory !\n" : "can't find it !\n");
    process_exit(1);
}

void reset_genesis() {
    external_palette_loaded = false;
    world_seed = 0;
    external_map_name = "MAP.PCX";
    world_seed_override = -1;
}
