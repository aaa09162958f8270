// One corvanta-render run: the program's own start-up and frame loop on the
// headless host, with the script fed in at the retraces and the outputs taken
// at the end of the passes (after the loop the video mode switch clears the planes).
#include "render/render_run.h"

#include "platform/hosts/headless.h"
#include "platform/hosts/os_time.h"
#include "platform/map_check.h"
#include "platform/outputs/output_files.h"
#include "platform/outputs/pictures.h"
#include "platform/outputs/state_json.h"
#include "render/frame_names.h"
#include "render/world_dump.h"
#include "shell/flight_state.h"
#include "shell/hires_frames.h"
#include "shell/program.h"
#include "views/hires_threads.h"
#include "views/view_state.h"
#include "world/genesis.h"

#include <cstdio>
#include <ctime>
#include <map>

namespace {

constexpr int START_SELECTION = 4; // what the start-up selects

struct PictureOutput {
    std::string pattern;
    bool numbered = false;
};

// A frame as the screen showed it: 320 x 200 from the displayed page, or the
// high-resolution picture; palette indices and the DAC they are shown through.
struct Shown {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    uint8_t dac[768] = {};
};

// Everything the hooks need, set up once before the run.
struct RenderRun {
    const RenderOptions* options = nullptr;
    std::map<uint32_t, std::vector<ScriptKey>> keys; // by frame
    std::map<uint32_t, ScriptMouse> mice;            // by frame; the last given wins
    uint32_t fed_frame = 0;                          // frame whose script was fed last
    PictureOutput raw, png;
    StreamingOutput trace;
    bool failed = false; // an output could not be written; the run stops
    std::string failure;
    bool captured = false; // the last frame's outputs are held below
    uint32_t last_frame = 0;
    Shown shown;
    uint8_t dac[768] = {};
    std::string state;
};
RenderRun run;

void fail(const std::string& message) {
    if (!run.failed)
        run.failure = message;
    run.failed = true;
    flight.quit_requested = true;
}

// At the retrace of frame F's flip (frame_count is still F - 1): F's keys go
// into the buffer that F's handle_keys drains, F's mouse to the driver.
void on_retrace(uint32_t) {
    hires_frames_note_flip();
    const uint32_t frame = frame_count + 1;
    if (frame == run.fed_frame)
        return;
    run.fed_frame = frame;
    const auto k = run.keys.find(frame);
    if (k != run.keys.end())
        for (const ScriptKey& key : k->second) {
            if (key.extended)
                headless_press_extended(key.code);
            else
                headless_press(key.code);
        }
    const auto m = run.mice.find(frame);
    if (m != run.mice.end())
        headless_set_mouse(m->second.x, m->second.y);
}

void after_genesis() {
    const RenderOptions& o = *run.options;
    if (o.dump_maps.empty())
        return;
    std::string error;
    const int selection = o.palette >= 0 ? o.palette : START_SELECTION;
    if (!dump_world(o.dump_maps, selection, error))
        fail(error);
}

void before_loop() {
    const RenderOptions& o = *run.options;
    if (run.failed) {
        flight.quit_requested = true; // no pass at all
        return;
    }
    if (o.camera_given) {
        view.cam_x = o.cam_x;
        view.cam_y = o.cam_y;
        view.cam_z = o.cam_z;
        view.heading = o.heading;
    }
    if (o.speed_given)
        flight.speed = o.speed;
    if (o.field_size) {
        view.field_size = o.field_size;
        set_field_size_half();
    }
    if (o.no_autopilot)
        flight.autopilot_on = false;
    if (o.gravity)
        flight.gravity_on = true;
    if (o.map_view)
        flight.map_view_on = true;
    if (o.palette >= 0)
        flight.palette_selection = o.palette;
}

void take_shown(Shown& shown) {
    if (hires_frames_on()) {
        shown.width = hires_frames_width();
        shown.height = hires_frames_height();
        const uint8_t* picture = hires_frames_picture();
        shown.indices.assign(picture, picture + static_cast<size_t>(shown.width) * shown.height);
    } else {
        shown.width = PICTURE_WIDTH;
        shown.height = PICTURE_HEIGHT;
        shown.indices.resize(PICTURE_PIXELS);
        vga_displayed_indices(shown.indices.data());
    }
    vga_dac_contents(shown.dac);
}

bool write_raw(const std::string& name, const Shown& shown, std::string& error) {
    return write_file_atomically(name, shown.indices.data(), shown.indices.size(), error);
}

bool write_png(const std::string& name, const Shown& shown, std::string& error) {
    RgbPicture picture;
    if (shown.width == PICTURE_WIDTH && shown.height == PICTURE_HEIGHT) {
        std::vector<uint32_t> screen(PICTURE_PIXELS);
        for (int i = 0; i < PICTURE_PIXELS; ++i) {
            const uint8_t* c = shown.dac + 3 * shown.indices[i];
            screen[i] = 0xFF000000u | (uint32_t{dac_to_8bit(c[0])} << 16) |
                        (uint32_t{dac_to_8bit(c[1])} << 8) | dac_to_8bit(c[2]);
        }
        screen_picture(screen.data(), run.options->scale, picture);
    } else {
        indexed_picture(shown.indices.data(), shown.width, shown.height, shown.dac, picture);
    }
    std::vector<uint8_t> bytes;
    return encode_png(picture, bytes, error) &&
           write_file_atomically(name, bytes.data(), bytes.size(), error);
}

void write_numbered_frame() {
    std::string error;
    Shown shown;
    take_shown(shown);
    if (run.raw.numbered && !write_raw(frame_file_name(run.raw.pattern, frame_count), shown, error))
        return fail(error);
    if (run.png.numbered && !write_png(frame_file_name(run.png.pattern, frame_count), shown, error))
        return fail(error);
}

void capture_last_frame() {
    const RenderOptions& o = *run.options;
    run.captured = true;
    run.last_frame = frame_count;
    if (!o.raw.empty() || !o.png.empty())
        take_shown(run.shown);
    if (!o.dac.empty())
        vga_dac_contents(run.dac);
    if (!o.state.empty())
        run.state = flight_state_json() + "\n";
}

void end_of_pass() {
    const RenderOptions& o = *run.options;
    if (run.failed)
        return;
    std::string error;
    if (!o.trace.empty()) {
        if (run.trace.fd < 0 && !streaming_open(run.trace, o.trace, error))
            return fail(error);
        if (!streaming_append(run.trace, flight_state_json() + "\n", error))
            return fail(error);
    }
    if (o.every && frame_count % o.every == 0) {
        write_numbered_frame();
        if (run.failed)
            return;
    }
    if (frame_count >= o.frames)
        flight.quit_requested = true; // stop as after Escape
    if (flight.quit_requested)
        capture_last_frame();
}

// The outputs of the last frame, each complete or absent.
bool write_final_outputs() {
    const RenderOptions& o = *run.options;
    bool ok = true;
    std::string error;
    auto report = [&](bool written) {
        if (!written) {
            std::fprintf(stderr, "corvanta-render: %s\n", error.c_str());
            ok = false;
        }
    };
    // A numbered name with --every has had its frames written during the run.
    if (!o.raw.empty() && !(run.raw.numbered && o.every))
        report(write_raw(frame_file_name(o.raw, run.last_frame), run.shown, error));
    if (!o.png.empty() && !(run.png.numbered && o.every))
        report(write_png(frame_file_name(o.png, run.last_frame), run.shown, error));
    if (!o.dac.empty())
        report(write_file_atomically(o.dac, run.dac, sizeof run.dac, error));
    if (!o.state.empty())
        report(write_file_atomically(o.state, run.state.data(), run.state.size(), error));
    if (!o.trace.empty())
        report(streaming_commit(run.trace, error));
    return ok;
}

// Whether every output could be made, checked before the world is.
bool outputs_ready(const RenderOptions& o) {
    std::string error;
    const std::string* singles[] = {&o.dac, &o.state, &o.trace};
    for (const std::string* path : singles)
        if (!path->empty() && !output_directory_ready(*path, error)) {
            std::fprintf(stderr, "corvanta-render: %s\n", error.c_str());
            return false;
        }
    for (const std::string* pattern : {&o.raw, &o.png})
        if (!pattern->empty() && !output_directory_ready(frame_file_name(*pattern, 1), error)) {
            std::fprintf(stderr, "corvanta-render: %s\n", error.c_str());
            return false;
        }
    if (!o.dump_maps.empty() && !dump_directory_ready(o.dump_maps, error)) {
        std::fprintf(stderr, "corvanta-render: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace

int run_render(const RenderOptions& o) {
    if (!o.map_file.empty() && !file_exists(o.map_file.c_str())) {
        std::fprintf(stderr, "corvanta-render: --map: no file '%s'\n", o.map_file.c_str());
        return RENDER_BAD_USAGE;
    }
    if (!outputs_ready(o))
        return RENDER_BAD_USAGE;
    for (const ScriptPress& p : o.presses)
        if (p.frame > o.frames)
            std::fprintf(
                stderr, "corvanta-render: warning: --press for frame %u, after the last frame %u\n",
                p.frame, o.frames);
    for (const ScriptMouse& m : o.mice)
        if (m.frame > o.frames)
            std::fprintf(
                stderr, "corvanta-render: warning: --mouse for frame %u, after the last frame %u\n",
                m.frame, o.frames);

    run = RenderRun{};
    run.options = &o;
    for (const ScriptPress& p : o.presses) {
        std::vector<ScriptKey>& keys = run.keys[p.frame];
        keys.insert(keys.end(), p.keys.begin(), p.keys.end());
    }
    for (const ScriptMouse& m : o.mice)
        run.mice[m.frame] = m;
    std::string unused;
    check_frame_pattern(o.raw, run.raw.numbered, unused);
    check_frame_pattern(o.png, run.png.numbered, unused);
    run.raw.pattern = o.raw;
    run.png.pattern = o.png;

    install_temp_cleanup();
    HeadlessConfig config;
    config.display_available = true;
    config.mouse_available = !o.mice.empty();
    config.calendar_seconds = o.time_given ? o.time_seconds : os_calendar_seconds();
    config.start_time = os_local_time_of_day();
    headless_install(config);
    headless_on_retrace(on_retrace);
    const ResolutionOptions& resolution = o.resolution;
    if (resolution.given) {
        hires_threads_start(resolution.threads);
        hires_frames_setup(resolution.width, resolution.height,
                           resolution_detail(resolution, resolution.width));
    } else {
        hires_frames_setup(0, 0, 0);
    }
    if (o.seed >= 0)
        world_seed_override = o.seed;
    if (!o.map_file.empty())
        external_map_name = o.map_file.c_str();
    warn_about_map_file(external_map_name, "corvanta-render");
    // The program's own failures (no display, an unreadable map) end the process here.
    program_make_world();
    after_genesis();
    program_begin_flight();
    before_loop();
    while (!flight.quit_requested) {
        program_pass();
        end_of_pass();
    }
    const int code = program_finish();
    hires_frames_setup(0, 0, 0);
    if (code != 0)
        return code;
    if (run.failed) {
        std::fprintf(stderr, "corvanta-render: %s\n", run.failure.c_str());
        streaming_abandon(run.trace);
        return RENDER_OUTPUT_FAILED;
    }
    return write_final_outputs() ? 0 : RENDER_OUTPUT_FAILED;
}
