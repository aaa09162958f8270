// Complete-or-absent output files: a temporary beside the target, renamed
// over it when whole, and removed when anything fails or the run is cut short.
#include "platform/outputs/output_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporaries now being written, kept in fixed storage so a signal handler may
// unlink them without touching the heap.
constexpr int TEMP_SLOTS = 8;
// Counts the terminating zero, so the longest path that fits has 4095 bytes.
constexpr size_t TEMP_PATH_MAX = 4096;
char temp_paths[TEMP_SLOTS][TEMP_PATH_MAX];
// A path in temp_paths counts only while its flag here is true.
std::atomic<bool> temp_used[TEMP_SLOTS];
unsigned temp_counter = 0; // makes every temporary name of this process unique

// Returns the slot taken, or -1 when the path is too long or all eight slots are in use. open_temp
// carries on with -1: such a file is still removed by streaming_abandon, but not by
// remove_all_temps.
int register_temp(const std::string& path) {
    if (path.size() >= TEMP_PATH_MAX)
        return -1;
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        if (temp_used[i].load())
            continue;
        std::memcpy(temp_paths[i], path.c_str(), path.size() + 1);
        // Set after the path is copied, so a signal arriving in between finds the slot unused
        // rather than a half-written name.
        temp_used[i].store(true);
        return i;
    }
    return -1;
}

void unregister_temp(int slot) {
    if (slot >= 0)
        temp_used[slot].store(false);
}

// Runs both at exit and inside the signal handler, so it keeps to unlink and atomic flags.
// Clearing each flag makes a second run skip that slot.
void remove_all_temps() {
    for (int i = 0; i < TEMP_SLOTS; ++i)
        if (temp_used[i].load()) {
            ::unlink(temp_paths[i]);
            temp_used[i].store(false);
        }
}

void on_fatal_signal(int sig) {
    remove_all_temps();
    // With the default action restored, the signal raised again ends the process, and its parent
    // sees a death by that signal, not a normal exit. The signal is blocked while its handler
    // runs, so it takes effect on return.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Works on the text alone: "out.png" gives ".", "/out.png" gives "/" and "a/b.png" gives "a".
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Keeps the temporary in the target's directory, since rename cannot cross file systems. For
// "maps/a.pgm" in process 812 the first name is "maps/.a.pgm.812.1.tmp".
std::string temp_name_for(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(++temp_counter) + ".tmp";
}

std::string reason() {
    return std::strerror(errno);
}

// write may take only part of the data, so the loop advances by what was accepted and retries
// after an interrupting signal. A return of 0 sets no errno, so EIO is put there for reason() to
// report.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        data += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

bool open_temp(StreamingOutput& out, const std::string& path, std::string& error) {
    out.path = path;
    out.temp = temp_name_for(path);
    // Registered before the file is created, so there is no moment when it exists without a signal
    // handler knowing its name.
    out.slot = register_temp(out.temp);
    // O_EXCL makes the open fail if the name already exists, instead of writing into another file.
    out.fd = ::open(out.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        error = "cannot write '" + path + "': " + reason();
        unregister_temp(out.slot);
        out.slot = -1;
        return false;
    }
    return true;
}

} // namespace

bool streaming_open(StreamingOutput& out, const std::string& path, std::string& error) {
    return open_temp(out, path, error);
}

bool streaming_append(StreamingOutput& out, const std::string& bytes, std::string& error) {
    if (out.fd < 0) {
        error = "cannot write '" + out.path + "': not open";
        return false;
    }
    if (write_all(out.fd, bytes.data(), bytes.size()))
        return true;
    // The message is built before streaming_abandon, whose close and unlink may change errno.
    // Abandoning also sets fd to -1, so later appends and a commit report "not open".
    error = "cannot write '" + out.path + "': " + reason();
    streaming_abandon(out);
    return false;
}

bool streaming_commit(StreamingOutput& out, std::string& error) {
    if (out.fd < 0) {
        error = "cannot write '" + out.path + "': not open";
        return false;
    }
    const int fd = out.fd;
    // Cleared before the close, so that streaming_abandon does not close the same descriptor
    // number a second time.
    out.fd = -1;
    // Some write errors show up only at close, so its result decides whether the file may take its
    // final name.
    if (::close(fd) != 0) {
        error = "cannot write '" + out.path + "': " + reason();
        streaming_abandon(out);
        return false;
    }
    if (::rename(out.temp.c_str(), out.path.c_str()) != 0) {
        error = "cannot write '" + out.path + "': " + reason();
        streaming_abandon(out);
        return false;
    }
    // Released only after the rename: a signal in between tries to unlink a name that is already
    // gone, while releasing first could leave the temporary behind.
    unregister_temp(out.slot);
    out.slot = -1;
    return true;
}

void streaming_abandon(StreamingOutput& out) {
    if (out.fd >= 0)
        ::close(out.fd);
    out.fd = -1;
    if (!out.temp.empty())
        ::unlink(out.temp.c_str());
    unregister_temp(out.slot);
    out.slot = -1;
}

bool write_file_atomically(const std::string& path, const void* data, size_t size,
                           std::string& error) {
    StreamingOutput out;
    if (!open_temp(out, path, error))
        return false;
    if (!write_all(out.fd, static_cast<const char*>(data), size)) {
        error = "cannot write '" + path + "': " + reason();
        streaming_abandon(out);
        return false;
    }
    return streaming_commit(out, error);
}

// Creates nothing. The target itself may be missing or an ordinary file; its directory needs write
// permission to add names and search permission to reach them.
bool output_directory_ready(const std::string& path, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write '" + path + "': it is a directory";
        return false;
    }
    const std::string dir = directory_of(path);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "cannot write '" + path + "': no directory '" + dir + "'";
        return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write '" + path + "': directory '" + dir + "' is not writable";
        return false;
    }
    return true;
}

bool dump_directory_ready(const std::string& dir, std::string& error) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = "--dump-maps: '" + dir + "' is not a directory";
            return false;
        }
        if (::access(dir.c_str(), W_OK | X_OK) != 0) {
            error = "--dump-maps: directory '" + dir + "' is not writable";
            return false;
        }
        return true;
    }
    // Without the trimming, "out/maps/" would give "out/maps" as its own parent, which does not
    // exist yet; trimmed, the parent is "out". The size test keeps "/" from becoming empty.
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string parent = directory_of(trimmed);
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(parent.c_str(), W_OK | X_OK) != 0) {
        error = "--dump-maps: cannot make '" + dir + "' (no writable directory '" + parent + "')";
        return false;
    }
    return true;
}

bool make_dump_directory(const std::string& dir, std::string& error) {
    if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    error = "--dump-maps: cannot make '" + dir + "': " + reason();
    return false;
}

// atexit covers a return from main and calls to exit; the handlers cover the three signals, whose
// default action would skip atexit functions.
void install_temp_cleanup() {
    std::atexit(remove_all_temps);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}
