// Complete-or-absent output files. Where the file system has unnamed files
// (O_TMPFILE), the bytes go into one in the target's directory and it is linked
// into place when whole: a run that dies, however it dies, leaves nothing. Else
// a temporary with a short random name is used, removed on every signal that
// ends the process; its random name means a stale one never gets in the way.
#include "outputs/output_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporaries now being written under a name, kept in fixed storage so a signal
// handler may unlink them without touching the heap.
constexpr int TEMP_SLOTS = 64;
constexpr size_t TEMP_PATH_MAX = 4096;
char temp_paths[TEMP_SLOTS][TEMP_PATH_MAX];
std::atomic<bool> temp_used[TEMP_SLOTS];
std::atomic<int> cleanup_child{0}; // the video encoder, stopped with us
int output_fd = 1;                 // where "-" goes

constexpr size_t NAME_MAX_BYTES = 255; // a directory entry, on every file system we meet

int register_temp(const std::string& path) {
    if (path.size() >= TEMP_PATH_MAX)
        return -1;
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        bool expected = false;
        if (!temp_used[i].compare_exchange_strong(expected, true))
            continue;
        std::memcpy(temp_paths[i], path.c_str(), path.size() + 1);
        return i;
    }
    return -1;
}

void unregister_temp(int slot) {
    if (slot >= 0)
        temp_used[slot].store(false);
}

void remove_all_temps() {
    for (int i = 0; i < TEMP_SLOTS; ++i)
        if (temp_used[i].load()) {
            ::unlink(temp_paths[i]);
            temp_used[i].store(false);
        }
}

void on_fatal_signal(int sig) {
    const int child = cleanup_child.load();
    if (child > 0)
        ::kill(child, SIGKILL);
    remove_all_temps();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void at_exit() {
    const int child = cleanup_child.load();
    if (child > 0)
        ::kill(child, SIGKILL);
    remove_all_temps();
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason() {
    return std::strerror(errno);
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The file that writing `path` replaces: the name itself, or the end of its chain of
// symbolic links. False (with the reason) when that is not a regular file or a new name.
bool resolve_target(const std::string& path, std::string& target, std::string& error) {
    struct stat st;
    target = path;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        error = "cannot write '" + path + "': " + reason();
        return false;
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::stat(path.c_str(), &st) != 0) {
        error = "cannot write '" + path + "': it is a symbolic link to a missing file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "cannot write '" + path + "': it is " + kind_of(st.st_mode) +
                ", not a regular file (only '-' names standard output)";
        return false;
    }
    if (link) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) {
            error = "cannot write '" + path + "': " + reason();
            return false;
        }
        target = real;
        std::free(real);
    }
    return true;
}

bool random_hex(char* out, size_t digits) {
    unsigned char bytes[16];
    const size_t n = (digits + 1) / 2;
    if (n > sizeof bytes || ::getrandom(bytes, n, 0) != static_cast<ssize_t>(n))
        return false;
    static const char HEX[] = "0123456789abcdef";
    for (size_t i = 0; i < digits; ++i)
        out[i] = HEX[(bytes[i / 2] >> (i % 2 ? 0 : 4)) & 15];
    return true;
}

// A new, unused short name in `dir`, opened for writing (O_EXCL), registered for cleanup.
int open_named_temp(const std::string& dir, std::string& name, int& slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[13] = {};
        if (!random_hex(tag, 12))
            std::snprintf(tag, sizeof tag, "%06x%06x", static_cast<unsigned>(::getpid()) & 0xFFFFFF,
                          static_cast<unsigned>(attempt));
        name = dir + "/.corvanta-" + tag + ".tmp";
        slot = register_temp(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        const int saved = errno;
        unregister_temp(slot);
        slot = -1;
        errno = saved;
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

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

bool open_output(StreamingOutput& out, const std::string& path, bool want_name,
                 std::string& error) {
    out = StreamingOutput{};
    out.path = path;
    if (is_standard_output(path) && !want_name) {
        out.standard_output = true;
        out.fd = output_fd;
        return true;
    }
    if (!resolve_target(path, out.target, error))
        return false;
    const std::string dir = directory_of(out.target);
    if (!want_name) {
        out.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (out.fd >= 0) {
            // Linking it later goes through /proc; without /proc use a named temporary.
            const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
            if (::access(self.c_str(), F_OK) == 0)
                return true;
            ::close(out.fd);
            out.fd = -1;
        }
    }
    out.fd = open_named_temp(dir, out.temp, out.slot);
    if (out.fd < 0) {
        error = "cannot write '" + path + "': " + reason();
        return false;
    }
    return true;
}

// Puts the finished unnamed file or temporary in place of the target.
bool put_in_place(StreamingOutput& out, std::string& error) {
    if (!out.temp.empty()) {
        if (::rename(out.temp.c_str(), out.target.c_str()) != 0)
            return false;
        unregister_temp(out.slot);
        out.slot = -1;
        out.temp.clear();
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, out.target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // An existing file is replaced in one step: linked under a short name, renamed over it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[13] = {};
        if (!random_hex(tag, 12))
            std::snprintf(tag, sizeof tag, "%06x%06x", static_cast<unsigned>(::getpid()) & 0xFFFFFF,
                          static_cast<unsigned>(attempt));
        out.temp = directory_of(out.target) + "/.corvanta-" + tag + ".tmp";
        out.slot = register_temp(out.temp);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, out.temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            // The name may have become something other than a file meanwhile.
            std::string again;
            if (!resolve_target(out.path, again, error) || again != out.target) {
                if (error.empty())
                    error = "cannot write '" + out.path + "': it changed while being written";
                return false;
            }
            return put_in_place(out, error);
        }
        const int saved = errno;
        unregister_temp(out.slot);
        out.slot = -1;
        out.temp.clear();
        errno = saved;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

bool is_standard_output(const std::string& path) {
    return path == "-";
}

void set_standard_output_descriptor(int fd) {
    output_fd = fd;
}

int standard_output_descriptor() {
    return output_fd;
}

bool output_directory_ready(const std::string& path, std::string& error) {
    if (is_standard_output(path))
        return true;
    if (path.empty()) {
        error = "an empty file name";
        return false;
    }
    std::string target;
    if (!resolve_target(path, target, error))
        return false;
    const std::string base = base_of(target);
    if (base.empty() || base == "." || base == "..") {
        error = "cannot write '" + path + "': it names a directory";
        return false;
    }
    if (base.size() > NAME_MAX_BYTES) {
        error = "cannot write '" + path + "': the file name is longer than " +
                std::to_string(NAME_MAX_BYTES) + " bytes";
        return false;
    }
    const std::string dir = directory_of(target);
    struct stat st;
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

bool streaming_open(StreamingOutput& out, const std::string& path, std::string& error) {
    return open_output(out, path, false, error);
}

bool named_temp_open(StreamingOutput& out, const std::string& path, std::string& error) {
    return open_output(out, path, true, error);
}

bool streaming_append(StreamingOutput& out, const void* data, size_t size, std::string& error) {
    if (out.fd < 0) {
        error = "cannot write '" + out.path + "': not open";
        return false;
    }
    if (write_all(out.fd, static_cast<const char*>(data), size))
        return true;
    error = "cannot write '" + out.path + "': " + reason();
    streaming_abandon(out);
    return false;
}

bool streaming_append(StreamingOutput& out, const std::string& bytes, std::string& error) {
    return streaming_append(out, bytes.data(), bytes.size(), error);
}

bool streaming_commit(StreamingOutput& out, std::string& error) {
    if (out.fd < 0) {
        error = "cannot write '" + out.path + "': not open";
        return false;
    }
    if (out.standard_output) {
        out.fd = -1;
        return true;
    }
    bool ok = true;
    if (!out.temp.empty()) {
        // A named temporary is closed first, so that a late write error stops the rename.
        ok = ::close(out.fd) == 0;
        out.fd = -1;
        ok = ok && put_in_place(out, error);
    } else {
        ok = put_in_place(out, error);
        ::close(out.fd);
        out.fd = -1;
    }
    if (!ok) {
        if (error.empty())
            error = "cannot write '" + out.path + "': " + reason();
        streaming_abandon(out);
    }
    return ok;
}

void streaming_abandon(StreamingOutput& out) {
    if (out.fd >= 0 && !out.standard_output)
        ::close(out.fd);
    out.fd = -1;
    if (!out.temp.empty())
        ::unlink(out.temp.c_str());
    out.temp.clear();
    unregister_temp(out.slot);
    out.slot = -1;
}

bool write_file_atomically(const std::string& path, const void* data, size_t size,
                           std::string& error) {
    StreamingOutput out;
    if (!streaming_open(out, path, error))
        return false;
    if (!streaming_append(out, data, size, error))
        return false;
    return streaming_commit(out, error);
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

void install_temp_cleanup() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::atexit(at_exit);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // Every signal whose default ends the process and that is not a fault of the
    // program itself (those stay with the sanitizers and the core dump).
    const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                          SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
    for (int sig : ending) {
        struct sigaction old;
        // A signal the caller chose to ignore stays ignored (nohup, a shell's trap '').
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &action, nullptr);
    }
    // Past a file size limit a write then fails with EFBIG and is reported as such.
    std::signal(SIGXFSZ, SIG_IGN);
}

void set_cleanup_child(int pid) {
    cleanup_child.store(pid);
}
