// Flights as files for the hosts and tools: the recorder writes as it goes and
// is flushed at least once a second, so a flight cut short still replays; the
// replayer answers the program's reads from the file and verifies each
// checkpoint, stopping at the first pass where the flight is no longer the same.
#include "outputs/flight_session.h"

#include "machine/flight_tap.h"
#include "machine/screen.h"
#include "os/os_time.h"
#include "outputs/output_files.h"
#include "outputs/state_json.h"
#include "palette/palette_effects.h"
#include "palette/palette_set.h"
#include "shell/autopilot.h"
#include "shell/commands.h"
#include "shell/flight_state.h"
#include "shell/program.h"
#include "views/view_state.h"
#include "world/genesis.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t FLUSH_PERIOD_NS = 1000000000; // a recording loses at most a second

std::string hex_of(const unsigned char* bytes, size_t n) {
    static const char HEX[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = HEX[bytes[i] >> 4];
        out[2 * i + 1] = HEX[bytes[i] & 15];
    }
    return out;
}

std::string reason() {
    return std::strerror(errno);
}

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

bool record_failed(FlightRecorder& r, const std::string& why) {
    r.failed = true;
    r.error = why;
    return false;
}

// The recording takes the name: over the flight that was there (still the one locked),
// or where there was nothing (and still is nothing: another run may not have come first).
bool place(FlightRecorder& r) {
    if (r.existed) {
        struct stat st;
        if (::stat(r.file.target.c_str(), &st) != 0 ||
            static_cast<uint64_t>(st.st_dev) != r.old_dev ||
            static_cast<uint64_t>(st.st_ino) != r.old_ino)
            return record_failed(r, "cannot write '" + r.path +
                                        "': it was replaced by something else meanwhile");
    }
    std::string why;
    if (!streaming_place_early(r.file, r.existed, why))
        return record_failed(r, why);
    r.fd = r.file.fd;
    r.placed = true;
    if (r.lock_fd >= 0)
        ::close(r.lock_fd); // the new file, under the name now, is locked by its writer
    r.lock_fd = -1;
    return true;
}

bool flush(FlightRecorder& r, bool sync) {
    size_t done = 0;
    while (done < r.pending.size()) {
        const ssize_t w = ::write(r.fd, r.pending.data() + done, r.pending.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return record_failed(r, "cannot write '" + r.path + "': " + reason());
        }
        done += static_cast<size_t>(w);
    }
    r.pending.clear();
    // On disk, not only in the kernel: a power cut then loses at most the last second.
    if (sync && ::fdatasync(r.fd) != 0 && errno != EINVAL)
        return record_failed(r, "cannot write '" + r.path + "': " + reason());
    r.flushed_ns = os_monotonic_ns();
    // The first flush that holds a pass puts the flight in place: a start that fails
    // never costs the file that was there.
    if (!r.placed && !r.until_end && r.pass >= 1)
        return place(r);
    return true;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The values of a flat JSON object of numbers and flags, by key.
std::map<std::string, std::string> flat_fields(const std::string& object) {
    std::map<std::string, std::string> out;
    size_t i = 1;
    while (i < object.size()) {
        const size_t open = object.find('"', i);
        if (open == std::string::npos)
            break;
        const size_t close = object.find('"', open + 1);
        if (close == std::string::npos || close + 1 >= object.size() || object[close + 1] != ':')
            break;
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
    return out.empty() ? "the text differs" : out;
}

void diverge(FlightReplay& r, const std::string& what) {
    if (r.diverged)
        return;
    r.diverged = true;
    r.divergence = what;
    flight.quit_requested = true;
}

std::string check_span(const FlightReplay& r) {
    return r.last_good_check
               ? " (the checkpoint of pass " + std::to_string(r.last_good_check) + " matched)"
               : " (the start matched)";
}

constexpr size_t PIECE_BYTES = 65536; // what a flight file is read in

// Reads the next piece of a flight file and the complete lines it ends; `end` once the
// file has no more. False on a read error or a refused line (`error` says which).
bool read_piece(int fd, FlightReading& reading, std::string& buffer, bool& end, std::string& error,
                uint64_t* total = nullptr) {
    const size_t had = buffer.size();
    buffer.resize(had + PIECE_BYTES);
    ssize_t n;
    while ((n = ::read(fd, buffer.data() + had, PIECE_BYTES)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        buffer.resize(had);
        error = std::strerror(errno);
        return false;
    }
    buffer.resize(had + static_cast<size_t>(n));
    end = n == 0;
    if (total)
        *total += static_cast<uint64_t>(n);
    size_t used = 0;
    if (!flight_reading_lines(reading, buffer.data(), buffer.size(), used)) {
        error = reading.message;
        return false;
    }
    buffer.erase(0, used);
    return true;
}

// Makes the window hold every event and checkpoint of `pass` and later ones read so
// far, dropping those of earlier passes. False when the file can no longer be read
// as it was at the load (it changed meanwhile).
bool fill_window(FlightReplay& r, uint32_t pass, std::string& why) {
    Flight& f = r.flight;
    if (!r.reading_started) {
        r.reading_started = true;
        if (::lseek(r.fd, 0, SEEK_SET) != 0) {
            why = std::strerror(errno);
            return false;
        }
        flight_reading_start(r.reading, r.incoming, true);
    }
    // What the window still needs: from `pass` on.
    size_t first = 0;
    while (first < f.passes.size() && f.passes[first].pass < pass)
        ++first;
    if (first > 0) {
        const uint32_t base = first < f.passes.size() ? f.passes[first].key_begin
                                                      : static_cast<uint32_t>(f.keys.size());
        f.passes.erase(f.passes.begin(), f.passes.begin() + static_cast<std::ptrdiff_t>(first));
        f.keys.erase(f.keys.begin(), f.keys.begin() + base);
        for (FlightPassEvents& e : f.passes)
            e.key_begin -= base;
        flight_tap_passes_replaced();
    }
    size_t checks = 0;
    while (checks < f.checks.size() && f.checks[checks].pass < pass)
        ++checks;
    if (checks > 0) {
        f.checks.erase(f.checks.begin(), f.checks.begin() + static_cast<std::ptrdiff_t>(checks));
        r.next_check = 0;
    }
    // Lines are in pass order: once one of a later pass is read, `pass` is whole.
    while (!r.at_end && r.reading.last_pass <= pass) {
        if (!read_piece(r.fd, r.reading, r.buffer, r.at_end, why))
            return false;
        Flight& in = r.incoming;
        const uint32_t offset = static_cast<uint32_t>(f.keys.size());
        for (FlightPassEvents e : in.passes) {
            if (!f.passes.empty() && f.passes.back().pass == e.pass) {
                // A pass whose lines were split between two pieces: its mouse came later.
                if (e.mouse_changed) {
                    f.passes.back().mouse_changed = true;
                    f.passes.back().mouse = e.mouse;
                }
                continue;
            }
            e.key_begin += offset;
            f.passes.push_back(e);
        }
        f.keys.insert(f.keys.end(), in.keys.begin(), in.keys.end());
        f.checks.insert(f.checks.end(), in.checks.begin(), in.checks.end());
        in.passes.clear();
        in.keys.clear();
        in.checks.clear();
    }
    return true;
}

} // namespace

std::string sha256_hex(const void* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string(64, '0');
    return hex_of(digest, length);
}

bool sha256_of_file(const std::string& name, std::string& hex, std::string& error) {
    const int handle = file_open_read(name.c_str());
    if (handle < 0) {
        error = "cannot read '" + name + "'";
        return false;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    static unsigned char buffer[65536];
    for (int32_t n; ok && (n = file_read(handle, buffer, sizeof buffer)) > 0;)
        ok = EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(n)) == 1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    EVP_MD_CTX_free(ctx);
    file_close(handle);
    if (!ok) {
        error = "cannot hash '" + name + "'";
        return false;
    }
    hex = hex_of(digest, length);
    return true;
}

std::string checkpoint_state_text() {
    std::string s = flight_state_json();
    s.pop_back(); // the closing brace: more fields follow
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

std::string flight_checkpoint() {
    const std::string text = checkpoint_state_text();
    return sha256_hex(text.data(), text.size());
}

// ---- recording ------------------------------------------------------------------

bool flight_recorder_target_ready(const std::string& path, std::string& error) {
    if (is_standard_output(path)) {
        error = "--record: a flight file must be a file, not standard output";
        return false;
    }
    return output_directory_ready(path, error);
}

bool flight_recorder_claim(FlightRecorder& r, const std::string& path, bool until_end,
                           std::string& error) {
    flight_recorder_abandon(r);
    r = FlightRecorder{};
    r.path = path;
    r.until_end = until_end;
    if (!flight_recorder_target_ready(path, error))
        return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        r.lock_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (r.lock_fd < 0 || ::fstat(r.lock_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = "cannot write '" + path + "': " + reason();
            flight_recorder_abandon(r);
            return false;
        }
        if (::flock(r.lock_fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK
                        ? "--record: '" + path + "' is being recorded by another run"
                        : "cannot write '" + path + "': " + reason();
            flight_recorder_abandon(r);
            return false;
        }
        r.existed = true;
        r.old_dev = static_cast<uint64_t>(st.st_dev);
        r.old_ino = static_cast<uint64_t>(st.st_ino);
    }
    r.claimed = true;
    return true;
}

void flight_recorder_arm() {
    flight_tap_record();
}

bool flight_recorder_open(FlightRecorder& r, const std::string& path, std::string& error) {
    if (!r.claimed || r.path != path) {
        if (!flight_recorder_claim(r, path, false, error))
            return false;
    }
    FlightHeader h;
    h.seed = world_seed;
    if (external_palette_loaded) {
        h.has_map = true;
        // The file name alone: a replay looks for it beside the flight file.
        h.map_name = base_name(external_map_name);
        if (!sha256_of_file(external_map_name, h.map_sha256, error)) {
            error = "--record: the map: " + error;
            return false;
        }
    }
    h.mouse_present = flight_tap_mouse_present();
    h.mouse_startup = flight_tap_startup_reads();
    h.start = current_start();
    h.start_check = flight_checkpoint();
    if (!streaming_open(r.file, path, error))
        return false;
    // Locked before it has a name: whoever finds it under the name finds it locked.
    ::flock(r.file.fd, LOCK_EX | LOCK_NB);
    r.fd = r.file.fd;
    r.pending = flight_header_text(h);
    if (!flush(r, true)) {
        error = r.error;
        flight_recorder_abandon(r);
        return false;
    }
    return true;
}

void flight_recorder_begin_pass(FlightRecorder& r, uint32_t pass) {
    r.pass = pass;
    flight_tap_begin_pass(pass);
}

bool flight_recorder_end_pass(FlightRecorder& r) {
    FlightPassEvents events;
    std::vector<uint8_t> keys;
    flight_tap_end_pass(events, keys);
    if (events.pass != 0) {
        append_flight_keys(r.pending, events.pass, keys.data(), keys.size());
        if (events.mouse_changed)
            append_flight_mouse(r.pending, events.pass, events.mouse);
    }
    if (r.failed)
        return false;
    if (r.pass % FLIGHT_CHECK_PERIOD == 0)
        append_flight_check(r.pending, r.pass, flight_checkpoint());
    if (!r.pending.empty() && os_monotonic_ns() - r.flushed_ns >= FLUSH_PERIOD_NS)
        return flush(r, true);
    return true;
}

bool flight_recorder_close(FlightRecorder& r, bool by_escape, std::string& error) {
    if (r.fd < 0) {
        error = "cannot write '" + r.path + "': not open";
        return false;
    }
    bool ok = !r.failed;
    if (ok) {
        append_flight_end(r.pending, r.pass, by_escape, flight_state_json());
        ok = flush(r, true) && (r.placed || place(r));
    }
    std::string why;
    if (ok && !streaming_commit(r.file, why))
        ok = record_failed(r, why);
    r.fd = -1;
    if (!ok) {
        error = r.error;
        flight_recorder_abandon(r);
        return false;
    }
    if (r.lock_fd >= 0)
        ::close(r.lock_fd);
    r.lock_fd = -1;
    return true;
}

void flight_recorder_abandon(FlightRecorder& r) {
    streaming_abandon(r.file);
    r.fd = -1;
    if (r.lock_fd >= 0)
        ::close(r.lock_fd);
    r.lock_fd = -1;
    r.claimed = false;
}

// ---- replay -------------------------------------------------------------------------

bool flight_replay_load(FlightReplay& r, const std::string& path, const std::string& map_override,
                        std::string& error) {
    if (r.fd >= 0)
        ::close(r.fd);
    r = FlightReplay{};
    r.path = path;
    const std::string named = "flight file '" + path + "'";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read " + named + ": " + reason();
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "cannot read " + named + ": it is not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > FLIGHT_MAX_FILE) {
        ::close(fd);
        error =
            named + ": the file is larger than " + std::to_string(FLIGHT_MAX_FILE >> 20) + " MB";
        return false;
    }
    {
        // The first bytes say whether this can be a flight file before it is read at all.
        char head[4096];
        ssize_t n;
        while ((n = ::pread(fd, head, sizeof head, 0)) < 0 && errno == EINTR) {
        }
        std::string why;
        if (n > 0 && !flight_head_acceptable(head, static_cast<size_t>(n), why)) {
            ::close(fd);
            error = named + ": " + why;
            return false;
        }
    }
    // Read through once, in pieces, keeping only the header, the end and the state: every
    // line is checked now, the passes are read again as they are flown.
    FlightReading reading;
    flight_reading_start(reading, r.flight, false);
    std::string buffer, message;
    uint64_t total = 0;
    for (bool end = false; !end;) {
        if (!read_piece(fd, reading, buffer, end, error, &total)) {
            ::close(fd);
            error = (reading.failed ? named + ": " : "cannot read " + named + ": ") + error;
            return false;
        }
        if (total > FLIGHT_MAX_FILE) { // it grew while it was read
            ::close(fd);
            error = named + ": the file is larger than " + std::to_string(FLIGHT_MAX_FILE >> 20) +
                    " MB";
            return false;
        }
    }
    const FlightReadResult result = flight_reading_end(reading, buffer.size(), message);
    if (result == FLIGHT_BAD) {
        ::close(fd);
        error = named + ": " + message;
        return false;
    }
    if (result == FLIGHT_CUT_SHORT) {
        r.cut_short = true;
        r.warning = named + ": " + message;
    }
    r.fd = fd;

    const FlightHeader& h = r.flight.header;
    if (!h.has_map) {
        if (!map_override.empty()) {
            error = "--map: " + named + " was recorded over a world made from its seed, not a map";
            return false;
        }
        return true;
    }
    std::string candidate = map_override;
    if (candidate.empty()) {
        // Only a plain file name, and only beside the flight file: a flight file from
        // elsewhere cannot make a replay open (or hash) any other file.
        const std::string& name = h.map_name;
        if (name.find('/') != std::string::npos || name == "." || name == "..") {
            error = named + " was recorded over the map '" + name +
                    "', a name with a directory in it (give the map with --map FILE)";
            return false;
        }
        const size_t slash = path.rfind('/');
        candidate = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
        if (!file_exists(candidate.c_str())) {
            error = named + " was recorded over the map '" + name +
                    "', which is not beside it (give it with --map FILE)";
            return false;
        }
    }
    std::string hash, why;
    if (!sha256_of_file(candidate, hash, why)) {
        error = "the map for " + named + ": " + why;
        return false;
    }
    if (hash != h.map_sha256) {
        error = "the map '" + candidate + "' is not the one " + named +
                " was recorded over (the recorded map's SHA-256 is " + h.map_sha256 + ")";
        return false;
    }
    r.map_path = candidate;
    return true;
}

void flight_replay_arm(FlightReplay& r) {
    world_seed_override = static_cast<int32_t>(r.flight.header.seed);
    // Without a recorded map no file may be taken for one, whatever the directory holds.
    external_map_name = r.map_path.c_str();
    flight_tap_replay(&r.flight);
}

bool flight_replay_start(FlightReplay& r) {
    apply_start(r.flight.header.start);
    std::string why;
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
    if (!r.diverged && !fill_window(r, pass, why))
        diverge(r, "pass " + std::to_string(pass) +
                       ": the flight file changed while it was "
                       "replayed (" +
                       why + ")");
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
    if (r.flight.ended && r.flight.ended_by_escape && !quit) {
        diverge(r, "pass " + std::to_string(r.pass) +
                       ": the recorded flight ended here by Escape, the replay did not" +
                       check_span(r));
        return false;
    }
    flight.quit_requested = true; // the recording ends here
    return true;
}

bool flight_replay_finish(FlightReplay& r) {
    flight_tap_off();
    if (r.fd >= 0)
        ::close(r.fd);
    r.fd = -1;
    if (r.diverged)
        return false;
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
