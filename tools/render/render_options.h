// The command line of corvanta-render, checked in full before anything runs.
#pragma once

#include "outputs/resolution_options.h"

#include <cstdint>
#include <string>
#include <vector>

// One key as the keyboard buffer receives it: a character code, or 0 then a scan code.
struct ScriptKey {
    bool extended; // true: 0 followed by `code` as the scan code
    uint8_t code;
};

// Keys that are in the buffer when frame `frame`'s keys are read (1-based).
struct ScriptPress {
    uint32_t frame;
    std::vector<ScriptKey> keys;
};

// The mouse driver's position from frame `frame` on (driver units 0..639, 0..199).
struct ScriptMouse {
    uint32_t frame;
    int x, y;
};

struct RenderOptions {
    int32_t seed = -1; // world seed, or -1 to draw it from the clock
    bool time_given = false;
    uint32_t time_seconds = 0; // calendar seconds the seed is drawn from
    std::string map_file;      // external map, or empty
    uint32_t frames = 1;       // passes of the frame loop

    bool camera_given = false;
    int32_t cam_x = 0, cam_y = 0, cam_z = 0, heading = 0;
    bool speed_given = false;
    int32_t speed = 0;
    int32_t field_size = 0; // 0: keep the program's
    bool no_autopilot = false, gravity = false, map_view = false;
    int32_t palette = -1; // -1: keep the program's

    std::vector<ScriptPress> presses;
    std::vector<ScriptMouse> mice;

    std::string raw, png;         // picture outputs (may hold one %d)
    int scale = 0;                // 0: the default (320 x 200 PNG, 960 x 720 video); K: 320K x 240K
    uint32_t every = 0;           // 0: only the last frame
    ResolutionOptions resolution; // pictures of another size, the pilot view drawn at it
    std::string dac, dump_maps, state, trace;
    std::string video; // .mp4, .webm, .mkv or "-"

    std::string record; // the flight file written as the flight goes
    std::string replay; // the flight file replayed instead of the flight options
};

// The scale a video gets when --scale is not given: 960 x 720.
constexpr int DEFAULT_VIDEO_SCALE = 3;

enum ParseResult { PARSE_OK, PARSE_HELP, PARSE_ERROR };

// Fills `options` from argv[1..]; on PARSE_ERROR `error` says what is wrong.
// Checks values only; whether outputs can be written is checked by the run.
ParseResult parse_render_options(int argc, const char* const* argv, RenderOptions& options,
                                 std::string& error);
// A comma-separated key list ("a,+,esc,up"); "comma" (or a lone ",") is the comma key.
bool parse_key_list(const std::string& text, std::vector<ScriptKey>& keys, std::string& error);
const char* render_usage();
// The container a video name asks for by its extension (ffmpeg's name), or nullptr.
const char* video_container(const std::string& name);
