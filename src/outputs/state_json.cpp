// JSON of the global records, written by hand: flat objects of numbers and flags.
#include "outputs/state_json.h"

#include "shell/commands.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/view_state.h"
#include "world/genesis.h"
#include "world/random.h"
#include "world/world_maps.h"

#include <cstdint>

namespace {

// Builds flat JSON objects as text from the global flight and world variables, which are read at
// the moment of the call and not changed. Each function fills a local JsonObject: number and flag
// both go through key, which places the comma and the quoted name, and done supplies the closing
// brace. Fields therefore appear in the order of the calls. Names are written without escaping, so
// they must contain no quotes or backslashes.
struct JsonObject {
    std::string text = "{";
    void key(const char* name) {
        // A length of 1 means only the opening brace is there, so the first field gets no comma
        // and later ones do.
        if (text.size() > 1)
            text += ',';
        text += '"';
        text += name;
        text += "\":";
    }
    void number(const char* name, int64_t value) {
        key(name);
        text += std::to_string(value);
    }
    void flag(const char* name, bool value) {
        key(name);
        text += value ? "true" : "false";
    }
    // Returns a closed copy; text itself stays open.
    std::string done() { return text + "}"; }
};

// Lakes are the only cells with shades above the land's 1..64.
constexpr uint8_t HIGHEST_LAND_SHADE = 64;

} // namespace

std::string flight_state_json() {
    JsonObject o;
    o.number("frame_count", frame_count);
    o.number("cam_x", view.cam_x);
    o.number("cam_y", view.cam_y);
    o.number("cam_z", view.cam_z);
    o.number("heading", view.heading);
    o.number("speed", flight.speed);
    o.number("climb_rate", flight.climb_rate);
    o.number("turn_rate", flight.turn_rate);
    o.number("palette_selection", flight.palette_selection);
    o.flag("autopilot_on", flight.autopilot_on);
    o.flag("gravity_on", flight.gravity_on);
    o.flag("map_view_on", flight.map_view_on);
    o.number("field_size", view.field_size);
    o.number("half_field", view.half_field);
    o.flag("mouse_moved", flight.mouse_moved);
    o.number("rand15_seed", rand15_seed);
    return o.done();
}

std::string world_json() {
    uint64_t altitude_sum = 0, shading_sum = 0;
    int64_t lake_cells = 0;
    for (int i = 0; i < MAP_CELLS; ++i) {
        altitude_sum += altitude_map[i];
        shading_sum += shading_map[i];
        // The comparison is strict: a shade of 64 is still land, 65 counts as lake.
        if (shading_map[i] > HIGHEST_LAND_SHADE)
            ++lake_cells;
    }
    JsonObject o;
    o.number("world_seed", world_seed);
    o.flag("external_map", external_palette_loaded);
    o.number("lake_level", lake_level);
    o.number("altitude_sum", static_cast<int64_t>(altitude_sum));
    o.number("shading_sum", static_cast<int64_t>(shading_sum));
    o.number("lake_cells", lake_cells);
    o.number("rand15_seed", rand15_seed);
    return o.done();
}
