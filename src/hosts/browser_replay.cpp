// The checkpoints of a flight file are SHA-256 hashes that the browser build cannot
// make, so a replay here is verified by its key reads staying in step and, at the
// end, by the recorded final state, which covers everything the checkpoints would.
#include "hosts/browser_replay.h"

#include "machine/flight_tap.h"
#include "outputs/flight_file.h"
#include "shell/flight_state.h"
#include "views/view_state.h"
#include "world/genesis.h"

namespace {

// Replays one loaded flight through the flight tap and stops it at the recorded end or at the
// first disagreement. The calls go in order: load, arm, start, then begin and end around each
// pass, and finish with the state left behind. They share this one record, and the tap is given a
// pointer to its flight, so the flight must stay in place while the tap is on. Setting
// flight.quit_requested is how a replay asks for the flight to end.
struct BrowserReplay {
    bool loaded = false;
    Flight flight;
    uint32_t pass = 0;
    bool landed = false;
    bool diverged = false;
    std::string divergence;
};
BrowserReplay replay;

// Only the first difference is kept, since later ones may merely follow from it.
void diverge(const std::string& what) {
    if (!replay.diverged) {
        replay.diverged = true;
        replay.divergence = what;
    }
    flight.quit_requested = true;
}

void apply_start(const FlightStart& s) {
    view.cam_x = s.cam_x;
    view.cam_y = s.cam_y;
    view.cam_z = s.cam_z;
    view.heading = s.heading;
    flight.speed = s.speed;
    flight.climb_rate = s.climb_rate;
    flight.turn_rate = s.turn_rate;
    flight.palette_selection = s.palette_selection;
    view.field_size = s.field_size;
    set_field_size_half();
    flight.mouse_y_sign = s.mouse_y_sign;
    flight.autopilot_on = s.autopilot_on;
    flight.gravity_on = s.gravity_on;
    flight.map_view_on = s.map_view_on;
}

} // namespace

bool browser_replay_load(const char* text, size_t size, std::string* message) {
    // Clearing first means a failed load leaves no earlier flight marked as loaded.
    browser_replay_clear();
    message->clear();
    const FlightReadResult result = read_flight(text, size, replay.flight, *message);
    if (result == FLIGHT_BAD)
        return false;
    if (replay.flight.header.has_map) {
        *message = "it was flown over the map '" + replay.flight.header.map_name +
                   "', and links replay only flights over a world made from its seed";
        replay.flight = Flight{};
        return false;
    }
    // Passes count from 1, so an end at 0 leaves nothing to fly.
    if (replay.flight.end_pass == 0) {
        *message = "it holds no pass to replay";
        replay.flight = Flight{};
        return false;
    }
    replay.loaded = true;
    return true;
}

bool browser_replay_loaded() {
    return replay.loaded;
}

void browser_replay_clear() {
    // The tap goes off before the flight it points to is replaced.
    flight_tap_off();
    replay = BrowserReplay{};
}

void browser_replay_arm() {
    // Only the progress is reset and the flight is kept, so one load can be armed again for
    // another replay.
    replay.pass = 0;
    replay.landed = false;
    replay.diverged = false;
    replay.divergence.clear();
    world_seed_override = static_cast<int32_t>(replay.flight.header.seed);
    external_map_name = ""; // no map, whatever the page's files hold
    flight_tap_replay(&replay.flight);
}

bool browser_replay_start() {
    apply_start(replay.flight.header.start);
    std::string why;
    if (!flight_tap_in_step(&why)) {
        diverge(why);
        return false;
    }
    return true;
}

void browser_replay_begin_pass(uint32_t pass) {
    replay.pass = pass;
    flight_tap_begin_pass(pass);
}

void browser_replay_end_pass() {
    // Reported before the step check, so that the check covers the pass just flown.
    flight_tap_replayed_pass_done();
    std::string why;
    if (!flight_tap_in_step(&why))
        return diverge(why);
    const std::string at = "pass " + std::to_string(replay.pass) + ": ";
    // Tested after the step check, so a divergence in the same pass still counts. The landing
    // takes effect here, once the pass is complete.
    if (replay.landed) {
        flight.quit_requested = true;
        return;
    }
    // With a recorded end at pass 120, a quit at pass 50 is a divergence, while a pass without one
    // simply goes on.
    if (replay.pass < replay.flight.end_pass) {
        if (flight.quit_requested)
            diverge(at + "the flight ended here, the recorded one at pass " +
                    std::to_string(replay.flight.end_pass));
        return;
    }
    // A recorded Escape should have made the replay quit by itself by now; if it did not, the two
    // flights differ.
    if (replay.flight.ended && replay.flight.ended_by_escape && !flight.quit_requested)
        return diverge(at + "the recorded flight ended here by Escape, the replay did not");
    flight.quit_requested = true; // the recording ends here
}

void browser_replay_land() {
    replay.landed = true;
}

std::string browser_replay_finish(const std::string& final_state) {
    flight_tap_off();
    if (replay.diverged)
        return replay.divergence;
    // After an early landing the state belongs to an earlier point than the recorded one, so they
    // are not compared. A recording without a final state has nothing to compare either.
    if (!replay.landed && replay.flight.has_state && final_state != replay.flight.final_state)
        return "pass " + std::to_string(replay.pass) +
               ": the final state differs from the recorded one";
    return "";
}
