// Checkpoints, the recorder's lines and the replay with its checks: the same code
// for the window, the render tool and the page. A replay answers the program's
// reads from the flight and verifies each checkpoint, stopping at the first pass
// where the flight is no longer the same.
#include "outputs/flight_replay.h"

#include "machine/flight_tap.h"
#include "machine/platform.h"
#include "machine/screen.h"
#include "outputs/state_json.h"
#include "palette/palette_effects.h"
#include "palette/palette_set.h"
#include "shell/autopilot.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "views/view_state.h"
#include "world/genesis.h"

#include <map>
#include <vector>

namespace {

// Turns the live flight globals into text and hashes, and leads a recorded flight back through the
// same globals. Recorder and replay share flight_checkpoint: one writes its hash into the header
// and after every FLIGHT_CHECK_PERIOD passes, the other computes it again at those moments and
// compares. FlightReplay carries the progress between calls. A mismatch goes through diverge,
// which keeps the first reason and sets flight.quit_requested to end the flight. Arming must come
// before the world is made, because it sets the seed and the map name.
std::string hex_of(const unsigned char* bytes, size_t n) {
    static const char HEX[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = HEX[bytes[i] >> 4];
        out[2 * i + 1] = HEX[bytes[i] & 15];
    }
    return out;
}

// Mirror of apply_start: a value copied here has to be put back there, or a replay begins from
// another state and fails its start check.
FlightStart current_start() {
    FlightStart s;
    s.cam_x = view.cam_x;
    s.cam_y = view.cam_y;
    s.cam_z = view.cam_z;
    s.heading = view.heading;
    s.speed = flight.speed;
    s.climb_rate = flight.climb_rate;
    s.turn_rate = flight.turn_rate;
    s.palette_selection = flight.palette_selection;
    s.field_size = view.field_size;
    s.mouse_y_sign = flight.mouse_y_sign;
    s.autopilot_on = flight.autopilot_on;
    s.gravity_on = flight.gravity_on;
    s.map_view_on = flight.map_view_on;
    return s;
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

// The values of a flat JSON object of numbers and flags, by key.
std::map<std::string, std::string> flat_fields(const std::string& object) {
    std::map<std::string, std::string> out;
    // Starts at 1 to step over the opening brace. Malformed text ends the loop, and the pairs
    // found so far are kept.
    size_t i = 1;
    while (i < object.size()) {
        const size_t open = object.find('"', i);
        if (open == std::string::npos)
            break;
        const size_t close = object.find('"', open + 1);
        if (close == std::string::npos || close + 1 >= object.size() || object[close + 1] != ':')
            break;
        // The value is the raw text up to the next comma or closing brace, so nested objects or
        // strings holding commas do not fit. In {"speed":12,"on":1} the key's quotes are at 1 and
        // 7, the value runs from 9 to the comma at 11, and the search resumes at 12.
        size_t end = close + 2;
        while (end < object.size() && object[end] != ',' && object[end] != '}')
            ++end;
        out[object.substr(open + 1, close - open - 1)] = object.substr(close + 2, end - close - 2);
        i = end + 1;
    }
    return out;
}

// "speed 2512 (recorded -2512), ..." for the fields that differ.
std::string state_difference(const std::string& now, const std::string& recorded) {
    const auto a = flat_fields(now), b = flat_fields(recorded);
    std::string out;
    for (const auto& [key, value] : b) {
        const auto it = a.find(key);
        const std::string mine = it == a.end() ? "(none)" : it->second;
        if (mine == value)
            continue;
        out += (out.empty() ? "" : ", ") + key + " " + mine + " (recorded " + value + ")";
    }
    for (const auto& [key, value] : a)
        if (!b.count(key))
            out += (out.empty() ? "" : ", ") + key + " " + value + " (not recorded)";
    // Reached with nothing listed when both texts hold the same pairs but are not identical, for
    // example in another field order.
    return out.empty() ? "the text differs" : out;
}

// Later calls change nothing, so the message kept is the earliest cause and not one of its
// consequences.
void diverge(FlightReplay& r, const std::string& what) {
    if (r.diverged)
        return;
    r.diverged = true;
    r.divergence = what;
    flight.quit_requested = true;
}

// Tells a reader where to start looking: the fault lies after the named checkpoint. Zero means
// that no checkpoint has matched since the start.
std::string check_span(const FlightReplay& r) {
    return r.last_good_check
               ? " (the checkpoint of pass " + std::to_string(r.last_good_check) + " matched)"
               : " (the start matched)";
}

} // namespace

bool sha256_of_file(const std::string& name, std::string& hex, std::string& error) {
    const int handle = file_open_read(name.c_str());
    if (handle < 0) {
        error = "cannot read '" + name + "'";
        return false;
    }
    // Maps are a few hundred kilobytes: hashed whole.
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (int32_t n; (n = file_read(handle, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    file_close(handle);
    hex = sha256_hex(bytes.data(), bytes.size());
    return true;
}

// Names, order and number format all enter the hash, so changing any of them makes existing
// recordings diverge at their start check. The text from flight_state_json must end in its closing
// brace, which is removed here and put back after the DAC.
std::string checkpoint_state_text() {
    std::string s = flight_state_json();
    s.pop_back(); // the closing brace: more fields follow
    // Flags pass through int64_t too and so appear as 0 or 1.
    auto add = [&](const char* name, int64_t value) {
        s += ",\"";
        s += name;
        s += "\":" + std::to_string(value);
    };
    add("mouse_y_sign", flight.mouse_y_sign);
    add("prev_cell_x", flight.prev_cell_x);
    add("prev_cell_y", flight.prev_cell_y);
    add("quit_requested", flight.quit_requested);
    add("mouse_present", mouse.mouse_present);
    add("mouse_x", mouse.mouse_x);
    add("mouse_y", mouse.mouse_y);
    add("mouse_buttons", mouse.mouse_buttons);
    add("steer_x", mouse.steer_x);
    add("steer_y", mouse.steer_y);
    add("action_timer", autopilot_timers.action_timer);
    add("turn_timer", autopilot_timers.turn_timer);
    add("palette_timer", autopilot_timers.palette_timer);
    add("sky_source", sky_source);
    add("applied_selection", applied_selection);
    uint8_t dac[768];
    vga_dac_contents(dac);
    s += ",\"dac\":\"" + hex_of(dac, sizeof dac) + "\"}";
    return s;
}

// A mismatch says only that something differs, not which field; the final state is kept as text so
// that state_difference can name the fields.
std::string flight_checkpoint() {
    const std::string text = checkpoint_state_text();
    return sha256_hex(text.data(), text.size());
}

// ---- recording ------------------------------------------------------------------

void flight_recorder_arm() {
    flight_tap_record();
}

bool flight_record_header(std::string& out, std::string& error) {
    FlightHeader h;
    h.seed = world_seed;
    if (external_palette_loaded) {
        h.has_map = true;
        // The file name alone: a replay looks for it beside the flight file.
        const std::string path = external_map_name;
        const size_t slash = path.rfind('/');
        // "maps/a.dat" is stored as "a.dat"; the hash below is still taken through the full path.
        h.map_name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!sha256_of_file(path, h.map_sha256, error)) {
            error = "--record: the map: " + error;
            return false;
        }
    }
    h.mouse_present = flight_tap_mouse_present();
    h.mouse_startup = flight_tap_startup_reads();
    h.start = current_start();
    // Taken from the same state as h.start, so that a replay reaches this hash once apply_start
    // has run over the same world.
    h.start_check = flight_checkpoint();
    out = flight_header_text(h);
    return true;
}

void flight_record_pass(std::string& out, uint32_t pass) {
    FlightPassEvents events;
    std::vector<uint8_t> keys;
    flight_tap_end_pass(events, keys);
    // Keys, then mouse, then checkpoint is the order in which FlightReading ranks the lines of one
    // pass. When events.pass is 0, no input lines are written, but a checkpoint may still be due.
    if (events.pass != 0) {
        append_flight_keys(out, events.pass, keys.data(), keys.size());
        if (events.mouse_changed)
            append_flight_mouse(out, events.pass, events.mouse);
    }
    if (pass % FLIGHT_CHECK_PERIOD == 0)
        append_flight_check(out, pass, flight_checkpoint());
}

void flight_record_end(std::string& out, uint32_t pass, bool by_escape) {
    append_flight_end(out, pass, by_escape, flight_state_json());
}

// ---- replay -------------------------------------------------------------------------

bool flight_replay_read(FlightReplay& r, const char* text, size_t size, const std::string& named,
                        std::string& error) {
    std::string message;
    const FlightReadResult result = read_flight(text, size, r.flight, message);
    if (result == FLIGHT_BAD) {
        error = named + ": " + message;
        return false;
    }
    if (result == FLIGHT_CUT_SHORT) {
        r.cut_short = true;
        r.warning = named + ": " + message;
    }
    return true;
}

void flight_replay_arm(FlightReplay& r) {
    world_seed_override = static_cast<int32_t>(r.flight.header.seed);
    // Without a recorded map no file may be taken for one, whatever the directory holds.
    external_map_name = r.map_path.c_str();
    // The tap receives the address of r.flight, which `fill` edits in place, so r must not move or
    // be destroyed before flight_replay_finish turns the tap off.
    flight_tap_replay(&r.flight);
}

bool flight_replay_start(FlightReplay& r) {
    apply_start(r.flight.header.start);
    std::string why;
    // Asked before the hash is compared, because the tap can give a specific reason where the hash
    // cannot.
    if (!flight_tap_in_step(&why)) {
        diverge(r, why);
        return false;
    }
    if (flight_checkpoint() != r.flight.header.start_check) {
        diverge(r, "the flight's start differs from the recorded one (the world or the start "
                   "values are not the same)");
        return false;
    }
    return true;
}

void flight_replay_begin_pass(FlightReplay& r, uint32_t pass) {
    r.pass = pass;
    std::string why;
    // Must run before the tap begins the pass, so that the pass's events are already in r.flight.
    // A flight held whole has no `fill`.
    if (r.fill && !r.diverged && !r.fill(r, pass, why))
        diverge(r, "pass " + std::to_string(pass) +
                       ": the flight file changed while it was replayed (" + why + ")");
    flight_tap_begin_pass(pass);
}

bool flight_replay_end_pass(FlightReplay& r) {
    std::string why;
    flight_tap_replayed_pass_done();
    if (!flight_tap_in_step(&why)) {
        diverge(r, why);
        return false;
    }
    const std::vector<FlightCheck>& checks = r.flight.checks;
    // Relies on checkpoints being in pass order. With checks at 100 and 200 and the cursor still
    // on 100, pass 200 moves it on one place and compares. `fill` sets the cursor back to 0 when
    // it drops old checkpoints.
    while (r.next_check < checks.size() && checks[r.next_check].pass < r.pass)
        ++r.next_check;
    if (r.next_check < checks.size() && checks[r.next_check].pass == r.pass) {
        if (flight_checkpoint() != checks[r.next_check].hash) {
            diverge(r, "pass " + std::to_string(r.pass) +
                           ": the flight state differs from the recorded checkpoint" +
                           check_span(r));
            return false;
        }
        r.last_good_check = r.pass;
        ++r.next_check;
    }
    // Read before the recorded end sets the flag below, so it shows what the program itself
    // decided.
    const bool quit = flight.quit_requested;
    if (r.pass < r.flight.end_pass) {
        if (quit) {
            diverge(r, "pass " + std::to_string(r.pass) +
                           ": the flight ended here, the recorded "
                           "one at pass " +
                           std::to_string(r.flight.end_pass) + check_span(r));
            return false;
        }
        return true;
    }
    // Only a recorded Escape requires the program to have quit by itself; otherwise reaching
    // end_pass is enough.
    if (r.flight.ended && r.flight.ended_by_escape && !quit) {
        diverge(r, "pass " + std::to_string(r.pass) +
                       ": the recorded flight ended here by Escape, the replay did not" +
                       check_span(r));
        return false;
    }
    // Has to follow the checkpoint comparison: quit_requested is part of the hashed text, and
    // setting it earlier would make a matching pass look different.
    flight.quit_requested = true; // the recording ends here
    return true;
}

bool flight_replay_finish(FlightReplay& r) {
    flight_tap_off();
    // Cleared along with the source it reads through, so no later pass can call it on a released
    // stream.
    r.fill = nullptr;
    r.source.reset(); // a file read as it went is closed
    if (r.diverged)
        return false;
    // Without a recorded final state there is nothing to compare, and the replay succeeds on its
    // checkpoints alone.
    if (r.flight.has_state) {
        const std::string now = flight_state_json();
        if (now != r.flight.final_state) {
            diverge(r, "pass " + std::to_string(r.pass) + ": the final state differs: " +
                           state_difference(now, r.flight.final_state));
            return false;
        }
    }
    return true;
}
