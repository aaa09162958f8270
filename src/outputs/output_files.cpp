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
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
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
        // Unnamed, so that nothing is left however the run ends; how it gets its
        // name (through /proc, or copied without it) is settled when it is whole.
        out.fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (out.fd >= 0)
            return true;
    }
    out.fd = open_named_temp(dir, out.temp, out.slot);
    if (out.fd < 0) {
        error = "cannot write '" + path + "': " + reason();
        return false;
    }
    return true;
}

// Gives the unnamed file `fd` the name `name` (which must not exist): through
// /proc, else by the descriptor itself (where the process may do that).
bool link_unnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// An unnamed file that cannot be linked is copied into a named temporary, which
// then takes its place in `out` (the window in which a kill leaves it is the copy).
bool copy_unnamed_to_temp(StreamingOutput& out) {
    std::string name;
    int slot = -1;
    const int fd = open_named_temp(directory_of(out.target), name, slot);
    if (fd < 0)
        return false;
    static char buffer[65536];
    off_t at = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::pread(out.fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!write_all(fd, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
        at += n;
    }
    const int saved = errno;
    if (!ok) {
        ::close(fd);
        ::unlink(name.c_str());
        unregister_temp(slot);
        errno = saved;
        return false;
    }
    ::close(out.fd);
    out.fd = fd;
    out.temp = name;
    out.slot = slot;
    return true;
}

// Puts the finished unnamed file or temporary in place of the target; with
// `replace` false, only where the target's name is free.
bool put_in_place(StreamingOutput& out, bool replace, std::string& error) {
    if (!out.temp.empty()) {
        int renamed = replace ? ::rename(out.temp.c_str(), out.target.c_str())
                              : ::renameat2(AT_FDCWD, out.temp.c_str(), AT_FDCWD,
                                            out.target.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && !replace && errno == EINVAL) {
            // A file system without RENAME_NOREPLACE: a hard link fails on an existing name too.
            renamed = ::link(out.temp.c_str(), out.target.c_str());
            if (renamed == 0)
                ::unlink(out.temp.c_str());
        }
        if (renamed != 0)
            return false;
        unregister_temp(out.slot);
        out.slot = -1;
        out.temp.clear();
        return true;
    }
    if (link_unnamed(out.fd, out.target))
        return true;
    if (errno == ENOENT || errno == EPERM) {
        // Neither /proc nor the right to link by descriptor: copied under a name.
        return copy_unnamed_to_temp(out) && put_in_place(out, replace, error);
    }
    if (errno != EEXIST || !replace)
        return false;
    // An existing file is replaced in one step: linked under a short name, renamed over it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[13] = {};
        if (!random_hex(tag, 12))
            std::snprintf(tag, sizeof tag, "%06x%06x", static_cast<unsigned>(::getpid()) & 0xFFFFFF,
                          static_cast<unsigned>(attempt));
        const std::string temp = directory_of(out.target) + "/.corvanta-" + tag + ".tmp";
        const int slot = register_temp(temp);
        if (link_unnamed(out.fd, temp)) {
            out.temp = temp;
            out.slot = slot;
            // The name may have become something other than a file meanwhile.
            std::string again;
            if (!resolve_target(out.path, again, error) || again != out.target) {
                if (error.empty())
                    error = "cannot write '" + out.path + "': it changed while being written";
                ::unlink(temp.c_str());
                unregister_temp(slot);
                out.temp.clear();
                out.slot = -1;
                return false;
            }
            if (::rename(temp.c_str(), out.target.c_str()) != 0) {
                const int saved = errno;
                ::unlink(temp.c_str());
                unregister_temp(slot);
                out.temp.clear();
                out.slot = -1;
                errno = saved;
                return false;
            }
            unregister_temp(slot);
            out.temp.clear();
            out.slot = -1;
            return true;
        }
        const int saved = errno;
        unregister_temp(slot);
        errno = saved;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char* here = ::getcwd(nullptr, 0);
    if (!here)
        return "";
    std::string out = here;
    std::free(here);
    return out + "/" + path;
}

// What a name is: an existing file (device, inode), or the path it will be made at.
struct FileIdentity {
    bool known = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string made_at;
};

// The absolute path `path` will be made at, its directories' links resolved (those
// directories need not exist yet).
std::string path_to_be_made(const std::string& path, int depth = 0) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string dir = directory_of(trimmed), base = base_of(trimmed);
    char* real = ::realpath(dir.c_str(), nullptr);
    std::string parent;
    if (real) {
        parent = real;
        std::free(real);
    } else if (depth < 64 && dir != trimmed) {
        parent = path_to_be_made(dir, depth + 1);
    }
    if (parent.empty())
        return "";
    return (parent == "/" ? "" : parent) + "/" + base;
}

// The name of `path` when its last part is matched whatever its letter case.
std::string any_case_name(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return path;
    const std::string dir = directory_of(path), base = base_of(path);
    DIR* d = base.empty() ? nullptr : ::opendir(dir.c_str());
    if (!d)
        return path;
    std::string found = path;
    while (dirent* e = ::readdir(d))
        if (::strcasecmp(e->d_name, base.c_str()) == 0) {
            found = dir + "/" + e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

FileIdentity identify(const RunFile& f) {
    FileIdentity id;
    const std::string path = f.any_case ? any_case_name(f.path) : f.path;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.known = id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    if (f.input || errno != ENOENT || ::lstat(path.c_str(), &st) == 0)
        return id; // a missing input, or a dangling link: refused elsewhere
    id.made_at = path_to_be_made(path);
    id.known = !id.made_at.empty();
    return id;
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
    if (out.placed) {
        ok = ::close(out.fd) == 0;
        out.fd = -1;
    } else if (!out.temp.empty()) {
        // A named temporary is closed first, so that a late write error stops the rename.
        ok = ::close(out.fd) == 0;
        out.fd = -1;
        ok = ok && put_in_place(out, true, error);
    } else {
        ok = put_in_place(out, true, error);
        if (out.fd >= 0)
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

bool streaming_place_early(StreamingOutput& out, bool replace, std::string& error) {
    if (out.fd < 0 || out.standard_output || out.placed)
        return out.fd >= 0;
    if (!put_in_place(out, replace, error)) {
        if (error.empty())
            error = errno == EEXIST && !replace
                        ? "cannot write '" + out.path + "': another run made it meanwhile"
                        : "cannot write '" + out.path + "': " + reason();
        return false;
    }
    // A renamed temporary still has its descriptor; an unnamed one that was copied
    // (no /proc) has the copy's.
    out.placed = true;
    return true;
}

std::string streaming_shared_name(const StreamingOutput& out, int child_fd) {
    if (out.fd < 0 || out.standard_output)
        return "";
    if (!out.temp.empty())
        return absolute(out.temp);
    if (::access("/proc/self/fd", X_OK) != 0)
        return "";
    return "/proc/self/fd/" + std::to_string(child_fd);
}

void streaming_abandon(StreamingOutput& out) {
    if (out.fd >= 0 && !out.standard_output)
        ::close(out.fd);
    out.fd = -1;
    if (!out.temp.empty() && !out.placed)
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

bool dump_directory_ready(const std::string& dir, const std::vector<std::string>& names,
                          std::string& error) {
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
        const std::string base = dir.back() == '/' ? dir : dir + "/";
        for (const std::string& name : names) {
            std::string target;
            if (!resolve_target(base + name, target, error)) {
                error = "--dump-maps: " + error;
                return false;
            }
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

bool run_files_distinct(const std::vector<RunFile>& files, std::string& error) {
    std::vector<FileIdentity> ids;
    ids.reserve(files.size());
    for (const RunFile& f : files)
        ids.push_back(f.path.empty() || is_standard_output(f.path) ? FileIdentity{} : identify(f));
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const FileIdentity &a = ids[i], &b = ids[j];
            if (!a.known || !b.known || (files[i].input && files[j].input))
                continue;
            const bool same = a.exists && b.exists
                                  ? a.dev == b.dev && a.ino == b.ino
                                  : !a.exists && !b.exists && a.made_at == b.made_at;
            if (!same)
                continue;
            const RunFile& out = files[i].input ? files[j] : files[i];
            const RunFile& other = files[i].input ? files[i] : files[j];
            if (other.input)
                error = out.option + " '" + out.path + "' would overwrite an input, " +
                        other.option + " ('" + other.path + "')";
            else
                error = other.option + " '" + other.path + "' and " + out.option + " '" + out.path +
                        "' name the same file";
            return false;
        }
    return true;
}
