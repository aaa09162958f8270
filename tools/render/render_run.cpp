// One corvanta-render run: the program's own start-up and frame loop on the
// headless host, with the script (or a flight file) fed in at the retraces and
// the outputs taken at the end of the passes (after the loop the video mode
// switch clears the planes). Everything that can be refused is refused before
// the world is made.
#include "render/render_run.h"

#include "hosts/headless.h"
#include "machine/flight_tap.h"
#include "machine/hires_threads.h"
#include "os/os_time.h"
#include "outputs/flight_session.h"
#include "outputs/frame_writer.h"
#include "outputs/output_files.h"
#include "outputs/pictures.h"
#include "outputs/screen_png.h"
#include "outputs/state_json.h"
#include "render/frame_names.h"
#include "render/video_out.h"
#include "render/world_dump.h"
#include "shell/flight_state.h"
#include "shell/hires_frames.h"
#include "shell/program.h"
#include "views/view_state.h"
#include "world/genesis.h"
#include "world/map_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fallback in after_genesis: the world dump runs before apply_start_options, so it has to work
// out the palette selection for itself.
constexpr int START_SELECTION = 4; // what the start-up selects

// With --every, a numbered output gets a file for each matching frame through the worker threads.
// Otherwise the last frame alone is written, by write_final_outputs.
struct PictureOutput {
    std::string pattern;
    bool numbered = false;
};

// Everything the run needs between its passes, set up once before it.
struct RenderRun {
    const RenderOptions* options = nullptr;
    std::map<uint32_t, std::vector<ScriptKey>> keys; // by frame
    std::map<uint32_t, ScriptMouse> mice;            // by frame; the last given wins
    // Frames count from 1, so the initial 0 matches none and the first retrace feeds its script.
    uint32_t fed_frame = 0;                          // frame whose script was fed last
    PictureOutput raw, png;
    bool numbered_frames = false; // frames go to the worker threads
    StreamingOutput trace;
    bool video_on = false;
    VideoOut video;
    std::string ffmpeg;
    bool recording = false;
    FlightRecorder recorder;
    bool replaying = false;
    FlightReplay replay;
    bool escaped = false; // the program ended the flight itself
    bool failed = false;  // an output could not be written; the run stops
    std::string failure;
    bool captured = false; // the last frame's outputs are held below
    uint32_t last_frame = 0;
    ScreenFrame screen;
    std::string state;
};
// One global, as on_retrace is a plain callback with no context argument. run_render resets it at
// its start, so one run at a time can be under way.
RenderRun run;

void say(const std::string& message) {
    std::fprintf(stderr, "corvanta-render: %s\n", message.c_str());
}

// Keeps the first message, as later failures tend to follow from it. Nothing is thrown: the quit
// flag ends the frame loop, and run_render reports the failure after program_finish.
void fail(const std::string& message) {
    if (!run.failed)
        run.failure = message;
    run.failed = true;
    flight.quit_requested = true;
}

// At the retrace of frame F's flip (frame_count is still F - 1): F's keys go
// into the buffer that F's handle_keys drains, F's mouse to the driver.
void on_retrace(uint32_t) {
    // Stands before the early return so that each retrace is noted, not just the first one of a
    // frame.
    hires_frames_note_flip();
    const uint32_t frame = frame_count + 1;
    // Several retraces can come while frame_count stands still. Without this test the same keys
    // would be pushed into the buffer again at each of them.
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

// Called between program_make_world and program_begin_flight. A failed dump does not stop the
// start-up; before_loop sees run.failed and lets no pass run.
void after_genesis() {
    const RenderOptions& o = *run.options;
    if (o.dump_maps.empty())
        return;
    std::string error;
    // A replay takes the selection from its flight file, even when --palette is given. Otherwise
    // --palette wins if it is 0 or more, then START_SELECTION.
    const int selection = run.replaying    ? run.replay.flight.header.start.palette_selection
                          : o.palette >= 0 ? o.palette
                                           : START_SELECTION;
    if (!dump_world(o.dump_maps, selection, error))
        fail(error);
}

// Must run after program_begin_flight, so that the options have the last word over the start-up
// values. Options that were not given leave the program's values alone.
void apply_start_options() {
    const RenderOptions& o = *run.options;
    if (o.camera_given) {
        view.cam_x = o.cam_x;
        view.cam_y = o.cam_y;
        view.cam_z = o.cam_z;
        view.heading = o.heading;
    }
    if (o.speed_given)
        flight.speed = o.speed;
    if (o.field_size) {
        // The half size is derived from field_size, so it is set again whenever the size changes.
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

// Settles the start state first, then opens the flight file, the video and the frame workers. Each
// failure returns at once, so nothing after it is opened.
void before_loop() {
    const RenderOptions& o = *run.options;
    if (run.failed) {
        // Raised again because program_begin_flight has run since fail() set it, and the loop
        // tests nothing else.
        flight.quit_requested = true; // no pass at all
        return;
    }
    if (run.replaying) {
        if (!flight_replay_start(run.replay))
            return;
    } else {
        apply_start_options();
    }
    std::string error;
    // Opened once the start state is in place and before the first pass, whether that state came
    // from the options or from a replay.
    if (run.recording && !flight_recorder_open(run.recorder, o.record, error)) {
        flight_recorder_abandon(run.recorder);
        return fail(error);
    }
    if (run.video_on) {
        const bool hires = o.resolution.given;
        // Scale 0 marks a video with the exact size of the high-resolution picture. Otherwise
        // --scale 2 gives 640 x 480, and no --scale gives 3, so 960 x 720.
        const int scale = hires ? 0 : o.scale ? o.scale : DEFAULT_VIDEO_SCALE;
        const int width = hires ? o.resolution.width : 320 * scale;
        const int height = hires ? o.resolution.height : 240 * scale;
        if (!video_open(run.video, run.ffmpeg, o.video, scale, width, height, error))
            return fail(error);
    }
    if (run.numbered_frames)
        frame_writer_start();
}

void begin_pass() {
    // frame_count still holds the number of the pass before, so the coming one is one higher, the
    // same number on_retrace uses. end_of_pass then reads frame_count as it is.
    const uint32_t pass = frame_count + 1;
    if (run.recording)
        flight_recorder_begin_pass(run.recorder, pass);
    if (run.replaying)
        flight_replay_begin_pass(run.replay, pass);
}

void submit_numbered_frame(const PictureOutput& out, bool png, const ScreenFrame& screen) {
    FrameJob job;
    job.name = frame_file_name(out.pattern, frame_count);
    job.png = png;
    job.scale = run.options->scale;
    // The job gets its own copy, because run.screen is overwritten by the next pass while a worker
    // may still be writing this one.
    job.frame = screen;
    if (!frame_writer_submit(job)) {
        std::string error;
        frame_writer_failed(&error);
        fail(error);
    }
}

// The frame as the screen showed it: the displayed page, or the high-resolution picture.
void take_shown(ScreenFrame& shown) {
    // With high-resolution frames on, the size, the indices and the DAC are filled in here;
    // otherwise capture_screen does all of it.
    if (!hires_frames_on())
        return capture_screen(shown);
    shown.width = hires_frames_width();
    shown.height = hires_frames_height();
    const uint8_t* picture = hires_frames_picture();
    // One byte per pixel. Both factors are widened before the product, so a large picture is not
    // multiplied as int.
    shown.indices.assign(picture, picture + static_cast<size_t>(shown.width) *
                                                static_cast<size_t>(shown.height));
    vga_dac_contents(shown.dac);
}

// Runs inside the last pass. The state is turned into text now, because the files are written
// after program_finish, when the program's variables may have moved on.
void capture_last_frame() {
    const RenderOptions& o = *run.options;
    run.captured = true;
    run.last_frame = frame_count;
    take_shown(run.screen);
    if (!o.state.empty())
        run.state = flight_state_json() + "\n";
}

// The order matters: the replay and the recorder settle the pass first, then the trace, the video
// and the numbered pictures are fed, and last comes the decision to stop. Each early return skips
// the outputs that follow.
void end_of_pass() {
    const RenderOptions& o = *run.options;
    // Must be read before the frame limit below raises the same flag. A quit that came from fail()
    // does not count either. flight_recorder_close receives the result.
    run.escaped = flight.quit_requested && !run.failed; // the program's own end, before ours
    if (run.replaying && !flight_replay_end_pass(run.replay))
        return;
    if (run.failed)
        return;
    if (run.recording && !flight_recorder_end_pass(run.recorder))
        return fail(run.recorder.error);
    std::string error;
    if (!o.trace.empty()) {
        // Opened at the first pass that reaches this point, so a run that fails before its loop
        // has no trace file to remove.
        if (run.trace.fd < 0 && !streaming_open(run.trace, o.trace, error))
            return fail(error);
        if (!streaming_append(run.trace, flight_state_json() + "\n", error))
            return fail(error);
    }
    // Testing every first avoids a division by zero when --every is not given. With --every 10,
    // frames 10, 20, 30 and so on are taken.
    const bool numbered_now = o.every && frame_count % o.every == 0;
    if (run.video_on || numbered_now) {
        // One capture serves the video and both picture outputs of this frame.
        ScreenFrame& screen = run.screen;
        take_shown(screen);
        if (run.video_on && !video_frame(run.video, screen, error))
            return fail(error);
        if (numbered_now && run.raw.numbered)
            submit_numbered_frame(run.raw, false, screen);
        if (numbered_now && run.png.numbered)
            submit_numbered_frame(run.png, true, screen);
        // submit_numbered_frame returns nothing; its failure shows only in run.failed.
        if (run.failed)
            return;
    }
    // Tested after the pass, so --frames 1 stops when frame_count has become 1. A replay is not
    // bound by --frames.
    if (!run.replaying && frame_count >= o.frames)
        flight.quit_requested = true; // stop as after Escape
    // Covers the frame limit, Escape and a quit raised elsewhere in the pass, so the last frame is
    // held however the flight ends.
    if (flight.quit_requested)
        capture_last_frame();
}

// The file holds just the colour indices, with no header or size. The colours themselves go to
// --dac.
bool write_raw(const std::string& name, const ScreenFrame& screen, std::string& error) {
    return write_file_atomically(name, screen.indices.data(), screen.indices.size(), error);
}

bool write_png(const std::string& name, const ScreenFrame& screen, std::string& error) {
    return write_screen_png(name, screen, run.options->scale, error);
}

// The outputs of the last frame, each complete or absent.
bool write_final_outputs() {
    // One failed output does not hold back the others: each is tried and reported, and the result
    // is false if at least one failed.
    const RenderOptions& o = *run.options;
    bool ok = true;
    std::string error;
    // The write is the argument, so it has run and filled the shared error text before the lambda
    // reads it.
    auto report = [&](bool written) {
        if (!written) {
            say(error);
            ok = false;
        }
    };
    // A numbered name with --every has had its frames written during the run.
    if (!o.raw.empty() && !(run.raw.numbered && o.every))
        report(write_raw(frame_file_name(o.raw, run.last_frame), run.screen, error));
    if (!o.png.empty() && !(run.png.numbered && o.every))
        report(write_png(frame_file_name(o.png, run.last_frame), run.screen, error));
    if (!o.dac.empty())
        report(write_file_atomically(o.dac, run.screen.dac, sizeof run.screen.dac, error));
    if (!o.state.empty())
        report(write_file_atomically(o.state, run.state.data(), run.state.size(), error));
    // The lines were streamed during the run; this commit finishes the file, so a run that fails
    // earlier never gets here.
    if (!o.trace.empty())
        report(streaming_commit(run.trace, error));
    return ok;
}

// Whether every output could be made, checked before the world is.
bool outputs_ready(const RenderOptions& o) {
    std::string error;
    const std::string* singles[] = {&o.dac, &o.state, &o.trace, &o.video};
    for (const std::string* path : singles)
        if (!path->empty() && !output_directory_ready(*path, error)) {
            say(error);
            return false;
        }
    // Frame 1 is used for the number, as this check needs a real path rather than a pattern.
    for (const std::string* pattern : {&o.raw, &o.png})
        if (!pattern->empty() && !output_directory_ready(frame_file_name(*pattern, 1), error)) {
            say(error);
            return false;
        }
    if (!o.dump_maps.empty() && !dump_directory_ready(o.dump_maps, dump_file_names(), error)) {
        say(error);
        return false;
    }
    // Last, as it holds the name against other runs from here on.
    if (!o.record.empty() &&
        !flight_recorder_claim(run.recorder, o.record, !o.replay.empty(), error)) {
        say(error);
        return false;
    }
    return true;
}

// No output may be an input or another output, whatever names they go by.
bool files_distinct(const RenderOptions& o, uint32_t frames) {
    std::vector<RunFile> files;
    auto input = [&](const char* what, const std::string& path) {
        files.push_back({what, path, true, true});
    };
    auto output = [&](const char* what, const std::string& path) {
        files.push_back({what, path, false, false});
    };
    input("--map", o.map_file);
    input("--replay", o.replay);
    // A replay may read a map named by its flight file, and a run without --map reads MAP.PCX.
    // Both are listed so that an output cannot overwrite them. map_path is known here because the
    // replay was loaded first.
    if (run.replaying)
        input("the replayed flight's map", run.replay.map_path);
    else if (o.map_file.empty())
        input("the MAP.PCX here, which the program reads", "MAP.PCX");
    // A pattern is compared under the name of the last frame. An empty name stays empty instead of
    // going through frame_file_name.
    output("--raw", o.raw.empty() ? o.raw : frame_file_name(o.raw, frames));
    output("--png", o.png.empty() ? o.png : frame_file_name(o.png, frames));
    output("--dac", o.dac);
    output("--state", o.state);
    output("--trace", o.trace);
    output("--video", o.video);
    output("--record", o.record);
    // A slash is added only when needed: "out" and "out/" both lead to "out/" followed by the file
    // name.
    if (!o.dump_maps.empty())
        for (const std::string& name : dump_file_names())
            output("--dump-maps",
                   (o.dump_maps.back() == '/' ? o.dump_maps : o.dump_maps + "/") + name);
    std::string error;
    if (run_files_distinct(files, error))
        return true;
    say(error);
    return false;
}

// The program ends with its own "can't find it !" for a map it cannot read; this
// says which file it was and why, on standard error. `name` exists in some letter case.
void explain_unreadable_map(const std::string& name, const std::string& option) {
    // A map that opens needs no explanation, so the function says nothing and the run goes on.
    const int handle = file_open_read(name.c_str());
    if (handle >= 0) {
        file_close(handle);
        return;
    }
    std::string found = name;
    {
        // The name the program would take, whatever its letter case.
        const size_t slash = name.rfind('/');
        // "maps/Map.pcx" splits into "maps" and "Map.pcx"; a bare name is looked for in the
        // current directory.
        const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
        const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
        struct stat st;
        // lstat does not follow links, so a broken link with this exact name counts as found. The
        // directory is searched only when the exact name is absent.
        if (::lstat(name.c_str(), &st) != 0)
            if (DIR* d = ::opendir(dir.c_str())) {
                while (dirent* e = ::readdir(d))
                    if (::strcasecmp(e->d_name, base.c_str()) == 0) {
                        found = slash == std::string::npos ? std::string(e->d_name)
                                                           : dir + "/" + e->d_name;
                        break;
                    }
                ::closedir(d);
            }
    }
    struct stat st;
    std::string why;
    // stat follows links, so the reason given is that of the link's target.
    if (::stat(found.c_str(), &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a directory";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        why = "it is a device, not a regular file";
    else if (S_ISFIFO(st.st_mode))
        why = "it is a pipe, not a regular file";
    else if (S_ISSOCK(st.st_mode))
        why = "it is a socket, not a regular file";
    else if (!S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else {
        // Opened again to get the system's own error text. If this open works although
        // file_open_read failed, only a general reason can be given.
        const int fd = ::open(found.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        why = fd < 0 ? std::strerror(errno) : "it cannot be opened";
        if (fd >= 0)
            ::close(fd);
    }
    // Without an option the text is "cannot read the map 'X'"; with "--map: " it is "--map: cannot
    // read 'X'".
    say((option.empty() ? "cannot read the map '" : option + "cannot read '") + found +
        "': " + why);
}

// "-" outputs take standard output; the program's own texts then go to standard error.
void move_standard_output(const RenderOptions& o) {
    bool wanted = false;
    for (const std::string* out : {&o.raw, &o.png, &o.dac, &o.state, &o.trace, &o.video})
        wanted = wanted || is_standard_output(*out);
    if (!wanted)
        return;
    // Copies the real standard output before descriptor 1 is redirected. The copy is numbered 3 or
    // higher, clear of the standard three, and closes on exec, so a child gets it only where it is
    // passed on purpose.
    const int fd = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return;
    set_standard_output_descriptor(fd);
    ::dup2(2, 1);
}

void warn_about_unused_script(const RenderOptions& o, uint32_t frames) {
    if (run.replaying)
        return;
    // A press for the last frame itself is still fed: with 10 frames, frame 10 passes and frame 11
    // gets the warning.
    for (const ScriptPress& p : o.presses)
        if (p.frame > frames)
            say("warning: --press for frame " + std::to_string(p.frame) +
                ", after the last frame " + std::to_string(frames));
    for (const ScriptMouse& m : o.mice)
        if (m.frame > frames)
            say("warning: --mouse for frame " + std::to_string(m.frame) +
                ", after the last frame " + std::to_string(frames));
}

// Stops everything begun and leaves no output behind; the code to exit with.
int abandon_outputs(int code) {
    // The text is dropped because the caller has already reported the failure that led here, or
    // passes on the program's own exit code.
    std::string unused;
    // run_render clears numbered_frames and video_on once it has finished those parts, so they are
    // not ended twice.
    if (run.numbered_frames)
        frame_writer_finish(unused);
    if (run.video_on)
        video_abandon(run.video);
    streaming_abandon(run.trace);
    flight_recorder_abandon(run.recorder);
    return code;
}

} // namespace

// Runs in three stages: checks that refuse with RENDER_BAD_USAGE, then the host, the world and the
// frame loop, then the outputs. After program_finish the flight file is settled first, then the
// worker frames, the video and the last frame's files.
int run_render(const RenderOptions& o) {
    run = RenderRun{};
    // The options are borrowed, not copied, so they must stay unchanged until this returns.
    run.options = &o;
    run.replaying = !o.replay.empty();
    run.recording = !o.record.empty();
    run.video_on = !o.video.empty();

    std::string error;
    if (!o.map_file.empty() && !file_exists(o.map_file.c_str())) {
        say("--map: no file '" + o.map_file + "'");
        return RENDER_BAD_USAGE;
    }
    // Loaded before the file checks, which need the replay's map path and its last pass.
    if (run.replaying && !flight_replay_load(run.replay, o.replay, o.map_file, error)) {
        say(error);
        return RENDER_BAD_USAGE;
    }
    const uint32_t frames = run.replaying ? run.replay.flight.end_pass : o.frames;
    // The names are compared first, because outputs_ready ends by claiming the --record name. From
    // here on each refusal must release that claim.
    if (!files_distinct(o, frames) || !outputs_ready(o)) {
        flight_recorder_abandon(run.recorder);
        return RENDER_BAD_USAGE;
    }
    if (run.video_on && !find_ffmpeg(run.ffmpeg, error)) {
        say(error);
        flight_recorder_abandon(run.recorder);
        return RENDER_BAD_USAGE;
    }
    if (run.replay.cut_short)
        say("warning: " + run.replay.warning);

    warn_about_unused_script(o, frames);
    // For example, --every 100 on a flight of 50 frames never reaches a multiple of 100.
    if (o.every > frames)
        say("warning: --every " + std::to_string(o.every) + " is more than the flight's " +
            std::to_string(frames) + " frame(s): no numbered frame will be written");

    for (const ScriptPress& p : o.presses) {
        // Several --press options for one frame add up, in the order they were given.
        std::vector<ScriptKey>& keys = run.keys[p.frame];
        keys.insert(keys.end(), p.keys.begin(), p.keys.end());
    }
    for (const ScriptMouse& m : o.mice)
        run.mice[m.frame] = m;
    // Called here for the numbered flags, which decide between the worker threads and
    // write_final_outputs.
    check_frame_pattern(o.raw, run.raw.numbered, error);
    check_frame_pattern(o.png, run.png.numbered, error);
    run.raw.pattern = o.raw;
    run.png.pattern = o.png;
    run.numbered_frames = o.every && (run.raw.numbered || run.png.numbered);

    // Done before the program can print and before video_open asks for the standard output
    // descriptor.
    move_standard_output(o);
    install_temp_cleanup();
    HeadlessConfig config;
    config.display_available = true;
    // The machine has a mouse only when the script moves one.
    config.mouse_available = !o.mice.empty();
    config.calendar_seconds = o.time_given ? o.time_seconds : os_calendar_seconds();
    config.start_time = os_local_time_of_day();
    headless_install(config);
    headless_on_retrace(on_retrace);
    const ResolutionOptions& resolution = o.resolution;
    if (resolution.given) {
        hires_threads_start(resolution.threads);
        hires_frames_setup(resolution.width, resolution.height,
                           resolution_detail(resolution, resolution.width), resolution.aspect);
    } else {
        hires_frames_setup(0, 0, 0);
    }
    // -1 leaves the override untouched, and the seed is then drawn from the calendar seconds set
    // above.
    if (o.seed >= 0)
        world_seed_override = o.seed;
    // Points into the options' own string, which outlives the run.
    if (!o.map_file.empty())
        external_map_name = o.map_file.c_str();
    if (!run.replaying && file_exists(external_map_name))
        explain_unreadable_map(external_map_name, o.map_file.empty() ? "" : "--map: ");
    // The replay and the recorder are armed before the world is made, and flight_tap_off ends this
    // after the flight.
    if (run.replaying)
        flight_replay_arm(run.replay);
    if (run.recording)
        flight_recorder_arm();
    if (*external_map_name)
        warn_about_map_file(external_map_name, "corvanta-render");
    // The program's own failures (no display, an unreadable map) end the process here.
    program_make_world();
    after_genesis();
    program_begin_flight();
    before_loop();
    // The flag is tested before the first pass, so a failure in before_loop means no pass at all.
    while (!flight.quit_requested) {
        begin_pass();
        program_pass();
        end_of_pass();
    }
    const int code = program_finish();
    hires_frames_setup(0, 0, 0);
    if (code != 0)
        return abandon_outputs(code);

    // A replay that is not the recorded flight leaves its --record target as it was.
    const bool replay_ok = !run.replaying || flight_replay_finish(run.replay);
    // The descriptor is negative if before_loop returned before opening the recorder, and then
    // there is nothing to close.
    if (run.recording && run.recorder.fd >= 0 && replay_ok &&
        !flight_recorder_close(run.recorder, run.escaped, error))
        fail(error);
    flight_tap_off();
    // Comes before the test of run.failed, so a diverged replay exits with 4 even if an output
    // failed too.
    if (!replay_ok) {
        say("the replay is not the recorded flight: " + run.replay.divergence);
        return abandon_outputs(RENDER_REPLAY_DIVERGED);
    }
    if (run.failed) {
        say(run.failure);
        return abandon_outputs(RENDER_OUTPUT_FAILED);
    }
    if (run.numbered_frames && !frame_writer_finish(error)) {
        // Cleared so that abandon_outputs does not finish the workers a second time.
        run.numbered_frames = false;
        say(error);
        return abandon_outputs(RENDER_OUTPUT_FAILED);
    }
    run.numbered_frames = false;
    if (run.video_on) {
        // Cleared before the close: video_close cleans up after its own failure, so
        // abandon_outputs must leave the video alone.
        run.video_on = false;
        if (!video_close(run.video, error)) {
            say(error);
            return abandon_outputs(RENDER_OUTPUT_FAILED);
        }
    }
    return write_final_outputs() ? 0 : RENDER_OUTPUT_FAILED;
}
