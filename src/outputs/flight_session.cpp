// Flights as files for the hosts and tools: the recorder writes as it goes and
// is flushed at least once a second, so a flight cut short still replays; the
// replayer reads the file and finds its map (flight_replay.cpp does the rest).
#include "outputs/flight_session.h"

#include "machine/flight_tap.h"
#include "os/os_time.h"
#include "outputs/output_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t FLUSH_PERIOD_NS = 1000000000; // a recording loses at most a second

std::string reason() {
    return std::strerror(errno);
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
            r.failed = true;
            r.error = "cannot write '" + r.path + "': " + reason();
            return false;
        }
        done += static_cast<size_t>(w);
    }
    r.pending.clear();
    // On disk, not only in the kernel: a power cut then loses at most the last second.
    if (sync)
        ::fdatasync(r.fd);
    r.flushed_ns = os_monotonic_ns();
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

bool flight_recorder_open(FlightRecorder& r, const std::string& path, std::string& error) {
    r = FlightRecorder{};
    r.path = path;
    std::string header;
    if (!flight_record_header(header, error))
        return false;
    // Written in place as it goes: the one output that is kept when cut short.
    r.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (r.fd < 0) {
        error = "cannot write '" + path + "': " + reason();
        return false;
    }
    r.pending = header;
    if (!flush(r, true)) {
        error = r.error;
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
        ok = flush(r, true);
    }
    if (::close(r.fd) != 0 && ok) {
        r.failed = true;
        r.error = "cannot write '" + r.path + "': " + reason();
        ok = false;
    }
    r.fd = -1;
    if (!ok)
        error = r.error;
    return ok;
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
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + named + ": " + reason();
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);

    if (!flight_replay_read(r, text.data(), text.size(), named, error))
        return false;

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
        candidate = h.map_name;
        if (!file_exists(candidate.c_str())) {
            const size_t slash = path.rfind('/');
            const size_t name_slash = h.map_name.rfind('/');
            const std::string beside =
                (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                (name_slash == std::string::npos ? h.map_name : h.map_name.substr(name_slash + 1));
            if (!file_exists(beside.c_str())) {
                error = named + " was recorded over the map '" + h.map_name +
                        "', which is not found (give it with --map FILE)";
                return false;
            }
            candidate = beside;
        }
    }
    std::string hash, why;
    if (!sha256_of_file(candidate, hash, why)) {
        error = "the map for " + named + ": " + why;
        return false;
    }
    if (hash != h.map_sha256) {
        error = "the map '" + candidate + "' is not the one " + named +
                " was recorded over (its SHA-256 is " + hash + ", the recorded one " +
                h.map_sha256 + ")";
        return false;
    }
    r.map_path = candidate;
    return true;
}
