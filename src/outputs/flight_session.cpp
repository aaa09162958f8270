// Flights as files for the hosts and tools: the recorder writes as it goes and
// is flushed at least once a second, so a flight cut short still replays; the
// replayer checks the whole file once, finds its map, and then reads the passes
// from the file as they are flown (flight_replay.cpp does the rest).
#include "outputs/flight_session.h"

#include "machine/flight_tap.h"
#include "machine/platform.h"
#include "os/os_time.h"
#include "outputs/output_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t FLUSH_PERIOD_NS = 1000000000; // a recording loses at most a second

std::string reason() {
    return std::strerror(errno);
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

// A flight file read as it is flown: its descriptor and the reading of its lines.
struct FlightStream {
    int fd = -1;
    FlightReading reading; // the window's reading of it
    Flight incoming;       // lines just read, before they join the window
    std::string buffer;    // read and not yet taken: less than a line
    bool reading_started = false, at_end = false;
    ~FlightStream() {
        if (fd >= 0)
            ::close(fd);
    }
};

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
    FlightStream& s = *static_cast<FlightStream*>(r.source.get());
    Flight& f = r.flight;
    if (!s.reading_started) {
        s.reading_started = true;
        if (::lseek(s.fd, 0, SEEK_SET) != 0) {
            why = std::strerror(errno);
            return false;
        }
        flight_reading_start(s.reading, s.incoming, true);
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
    while (!s.at_end && s.reading.last_pass <= pass) {
        if (!read_piece(s.fd, s.reading, s.buffer, s.at_end, why))
            return false;
        Flight& in = s.incoming;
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

bool flight_recorder_open(FlightRecorder& r, const std::string& path, std::string& error) {
    if (!r.claimed || r.path != path) {
        if (!flight_recorder_claim(r, path, false, error))
            return false;
    }
    std::string header;
    if (!flight_record_header(header, error))
        return false;
    if (!streaming_open(r.file, path, error))
        return false;
    // Locked before it has a name: whoever finds it under the name finds it locked.
    ::flock(r.file.fd, LOCK_EX | LOCK_NB);
    r.fd = r.file.fd;
    r.pending = header;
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
    flight_record_pass(r.pending, r.pass);
    if (r.failed)
        return false;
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
        flight_record_end(r.pending, r.pass, by_escape);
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
    auto stream = std::make_shared<FlightStream>();
    stream->fd = fd;
    r.source = stream;
    r.fill = fill_window;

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
