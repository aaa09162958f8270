// A flight as the program read it: the world, the start values and, pass by pass, the
// keyboard buffer's codes and the mouse driver's answers. Plain records that the input
// tap replays; the file format that carries them is one rung up, in outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int FLIGHT_FORMAT_VERSION = 1;
constexpr uint32_t FLIGHT_CHECK_PERIOD = 700;          // passes between two checkpoints
constexpr uint32_t FLIGHT_MAX_PASS = 2147483647;       // as many passes as a run may have
constexpr size_t FLIGHT_MAX_KEYS_PER_PASS = 4096;      // far beyond any keyboard's rate
constexpr size_t FLIGHT_MAX_LINE = 32768;              // bytes, the line end included
constexpr size_t FLIGHT_MAX_FILE = 256u * 1024 * 1024; // hundreds of hours of flight

// One answer of the mouse driver's read: position in its default range and buttons.
struct MouseAnswer {
    uint16_t x = 0, y = 0, buttons = 0;
    bool operator==(const MouseAnswer&) const = default;
};

// The flight's start values as the first pass finds them (after any start option).
struct FlightStart {
    int32_t cam_x = 0, cam_y = 0, cam_z = 0, heading = 0;
    int32_t speed = 0, climb_rate = 0, turn_rate = 0;
    int32_t palette_selection = 0, field_size = 0, mouse_y_sign = 1;
    bool autopilot_on = false, gravity_on = false, map_view_on = false;
    bool operator==(const FlightStart&) const = default;
};

struct FlightHeader {
    uint32_t seed = 0;
    bool has_map = false;
    std::string map_sha256; // 64 lower-case hex digits
    std::string map_name;   // as the program was given it
    bool mouse_present = false;
    std::vector<MouseAnswer> mouse_startup; // the driver's reads before the first pass
    FlightStart start;
    std::string start_check; // checkpoint of the state before the first pass
};

// A pass in which the program read something worth noting.
struct FlightPassEvents {
    uint32_t pass = 0;
    uint32_t key_begin = 0, key_count = 0; // codes in Flight::keys
    bool mouse_changed = false;            // the read differs from the one before
    MouseAnswer mouse;
};

struct FlightCheck {
    uint32_t pass = 0;
    std::string hash;
};

struct Flight {
    FlightHeader header;
    std::vector<FlightPassEvents> passes; // increasing pass numbers
    std::vector<uint8_t> keys;
    std::vector<FlightCheck> checks; // increasing pass numbers
    bool ended = false;              // the end line was read
    uint32_t end_pass = 0;           // the last pass: of the end line, else of the last line
    bool ended_by_escape = false;    // the program quit itself in its last pass
    bool has_state = false;
    std::string final_state; // the flight state object after the last pass
};
