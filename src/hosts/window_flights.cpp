// Recording and replaying in the window. The recording and the replay themselves are
// the shared ones of src/outputs; this file adds what a person at the window
// needs: a pause at a pass boundary (the window pumped and repainted meanwhile) and a
// faster clock for the emulated retrace while Tab is held.
#include "hosts/window_flights.h"

#include "hosts/host_window.h"

#include "machine/flight_tap.h"
#include "machine/host.h"
#include "os/os_time.h"
#include "outputs/flight_session.h"
#include "outputs/output_files.h"
#include "shell/flight_state.h"
#include "shell/program.h"

#include <cstdio>

namespace {

constexpr uint32_t PAUSE_SLICE_MS = 10;
constexpr int64_t PAUSE_REPAINT_NS = 100000000; // the paused picture is shown again this often

// The clock of a replay: real time, scaled by the speed since the last change of speed.
struct ReplayClock {
    int speed = 1;
    int64_t real_base = 0, clock_base = 0;
};

struct WindowFlights {
    bool recording = false, replaying = false;
    std::string record_path;
    FlightRecorder recorder;
    FlightReplay replay;
    bool paused = false;
    bool ended_by_user = false; // Escape during the replay
    bool open_failed = false;   // the recording could not be started
    std::string open_error;
    ReplayClock clock;
    uint32_t pass = 0;
};
WindowFlights flights; // the one flight of the window program

int64_t clock_at(int64_t real) {
    const ReplayClock& c = flights.clock;
    return c.clock_base + (real - c.real_base) * c.speed;
}

void set_speed(int speed) {
    if (speed == flights.clock.speed)
        return;
    const int64_t real = os_monotonic_ns();
    flights.clock.clock_base = clock_at(real);
    flights.clock.real_base = real;
    flights.clock.speed = speed;
}

} // namespace

bool window_flights_prepare(const std::string& record, const std::string& replay,
                            const std::string& map_file, const std::string& state_file,
                            std::string& error) {
    flight_recorder_abandon(flights.recorder);
    flights = WindowFlights{};
    flights.recording = !record.empty();
    flights.replaying = !replay.empty();
    flights.record_path = record;
    if (flights.replaying && !flight_replay_load(flights.replay, replay, map_file, error))
        return false;
    std::vector<RunFile> files = {
        {"--map", map_file, true, true},
        {"--replay", replay, true, true},
        {"--record", record, false, false},
        {"--state", state_file, false, false},
    };
    if (flights.replaying)
        files.push_back({"the replayed flight's map", flights.replay.map_path, true, true});
    else if (map_file.empty())
        files.push_back({"the MAP.PCX here, which the program reads", "MAP.PCX", true, true});
    if (!run_files_distinct(files, error))
        return false;
    // A replay recorded again replaces its target only once it proved the same flight.
    if (flights.recording &&
        !flight_recorder_claim(flights.recorder, record, flights.replaying, error))
        return false;
    if (flights.replay.cut_short)
        std::fprintf(stderr, "corvanta: warning: %s\n", flights.replay.warning.c_str());
    return true;
}

void window_flights_arm() {
    if (flights.replaying)
        flight_replay_arm(flights.replay);
    if (flights.recording)
        flight_recorder_arm();
}

bool window_flights_begin(std::string& error) {
    // A start that differs ends the flight at once; window_flights_finish reports it.
    if (flights.replaying && !flight_replay_start(flights.replay))
        return true;
    if (flights.recording && !flight_recorder_open(flights.recorder, flights.record_path, error)) {
        // Said once, by window_flights_finish; the flight ends before its first pass
        // and what was under the name stays.
        flight_recorder_abandon(flights.recorder);
        flights.open_failed = true;
        flights.open_error = error;
        flight.quit_requested = true;
    }
    return true;
}

void window_flights_before_pass() {
    flights.pass = frame_count + 1;
    int64_t repaint = os_monotonic_ns() + PAUSE_REPAINT_NS;
    while (flights.paused && !flight_tap_host_escape()) {
        platform_host()->pump_events();
        if (os_monotonic_ns() >= repaint) {
            platform_host()->present();
            repaint = os_monotonic_ns() + PAUSE_REPAINT_NS;
        }
        os_sleep_ms(PAUSE_SLICE_MS);
    }
    if (flights.recording)
        flight_recorder_begin_pass(flights.recorder, flights.pass);
    if (flights.replaying)
        flight_replay_begin_pass(flights.replay, flights.pass);
}

void window_flights_after_pass() {
    if (flights.replaying) {
        if (flight_tap_host_escape() && !flight.quit_requested) {
            flights.ended_by_user = true;
            flight.quit_requested = true; // as after Escape
        } else {
            flight_replay_end_pass(flights.replay);
        }
    }
    // A recording that cannot be written any more ends the recording, not the flight.
    if (flights.recording && !flights.recorder.failed)
        flight_recorder_end_pass(flights.recorder);
}

int window_flights_finish(std::string& error) {
    int code = 0;
    bool same = true;
    if (flights.replaying) {
        same =
            flights.ended_by_user ? !flights.replay.diverged : flight_replay_finish(flights.replay);
        if (!same) {
            error = "the replay is not the recorded flight: " + flights.replay.divergence;
            code = WINDOW_EXIT_REPLAY_DIVERGED;
        }
    }
    if (flights.recording) {
        const bool by_escape =
            !flights.replaying || (!flights.ended_by_user && flights.replay.flight.ended_by_escape);
        std::string why;
        // A replay that is not the recorded flight leaves the --record target as it was.
        if (!same)
            flight_recorder_abandon(flights.recorder);
        else if (flights.recorder.fd >= 0 &&
                 !flight_recorder_close(flights.recorder, by_escape, why)) {
            error = why;
            code = 3;
        } else if (flights.open_failed && code == 0) {
            error = flights.open_error;
            code = 3;
        }
    }
    flight_tap_off();
    set_speed(1);
    flights.paused = false;
    return code;
}

bool window_replay_event(const SDL_Event& e) {
    if (!flights.replaying || (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP))
        return false;
    const SDL_KeyboardEvent& k = e.key;
    if (k.keysym.scancode == SDL_SCANCODE_TAB) {
        set_speed(e.type == SDL_KEYDOWN ? REPLAY_FAST_FACTOR : 1);
        return true;
    }
    if (k.keysym.scancode == SDL_SCANCODE_SPACE) {
        // The window's own pause: the emulated clock holds, "PAUSED" is shown.
        if (e.type == SDL_KEYDOWN && !k.repeat)
            window_set_paused(!window_paused());
        return true;
    }
    return false;
}

int64_t window_clock_ns() {
    return clock_at(os_monotonic_ns());
}

void window_sleep_until_clock(int64_t clock_ns) {
    const ReplayClock& c = flights.clock;
    const int64_t ahead = clock_ns - clock_at(os_monotonic_ns());
    if (ahead > 0)
        os_sleep_until_ns(os_monotonic_ns() + ahead / c.speed);
}

int window_clock_speed() {
    return flights.clock.speed;
}

WindowFlightStatus window_flights_status() {
    WindowFlightStatus s;
    s.recording = flights.recording && !flights.recorder.failed;
    s.replaying = flights.replaying;
    s.paused = flights.paused || window_paused();
    s.fast = flights.clock.speed > 1;
    s.pass = flights.pass;
    s.end_pass = flights.replay.flight.end_pass;
    return s;
}
