// Raw file access in the DOS manner: names match whatever their letter case,
// and only regular files open (a directory of the wanted name does not).
#include "machine/platform.h"

#include "machine/file_names.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// The name as given wins whenever stat finds it, whatever kind of entry it is; the directory is
// searched only after that fails. Only the last part of the path is matched without regard to
// case: the directory must be spelled as it is on disk.
std::string file_find(const char* name) {
    struct stat st;
    if (::stat(name, &st) == 0)
        return name;
    const std::string full(name);
    const size_t slash = full.rfind('/');
    // "maps/World.dat" splits into "maps/" and "World.dat"; a bare "World.dat" is looked for in
    // ".". The slash stays in dir so that an entry's name can be appended to it, and a name ending
    // in a slash has an empty base and finds nothing.
    const std::string dir = slash == std::string::npos ? "." : full.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
    DIR* d = base.empty() ? nullptr : ::opendir(dir.c_str());
    if (!d)
        return "";
    std::string found;
    while (dirent* e = ::readdir(d))
        if (::strcasecmp(e->d_name, base.c_str()) == 0) {
            found = slash == std::string::npos ? std::string(e->d_name) : dir + e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

namespace {

// Open files: descriptor plus a read-ahead buffer, so byte-wise decoding stays cheap.
struct OpenFile {
    // Negative marks the slot as free.
    int fd = -1;
    uint8_t buffer[65536];
    // The bytes not yet handed out are buffer[pos] to buffer[len - 1]; pos == len calls for a
    // refill.
    int32_t pos = 0, len = 0;
};
constexpr int MAX_OPEN_FILES = 8;
OpenFile open_files[MAX_OPEN_FILES];

OpenFile* file_of(int handle) {
    if (handle < 0 || handle >= MAX_OPEN_FILES || open_files[handle].fd < 0)
        return nullptr;
    return &open_files[handle];
}

// Empties the buffer before reading, so that a failure leaves pos == len. The end of the file and
// a read error both give false.
bool refill(OpenFile& f) {
    f.pos = 0;
    f.len = 0;
    for (;;) {
        const ssize_t r = ::read(f.fd, f.buffer, sizeof f.buffer);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        f.len = static_cast<int32_t>(r);
        return true;
    }
}

} // namespace

int file_open_read(const char* name) {
    int slot = -1;
    for (int i = 0; i < MAX_OPEN_FILES; ++i)
        if (open_files[i].fd < 0) {
            slot = i;
            break;
        }
    if (slot < 0)
        return -1;
    const std::string path = file_find(name);
    if (path.empty())
        return -1;
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here before fstat
    // could reject it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, 0); // blocking reads from here on
    open_files[slot].fd = fd;
    // file_close resets only the descriptor, so the slot may still hold the last file's positions.
    open_files[slot].pos = open_files[slot].len = 0;
    return slot;
}

int32_t file_read(int handle, void* buffer, int32_t count) {
    OpenFile* f = file_of(handle);
    if (!f || count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t total = 0;
    while (total < count) {
        // With an empty buffer and a long file, a count of 100000 copies 65536 bytes, refills and
        // copies 34464. The total falls short only when a refill fails.
        if (f->pos == f->len && !refill(*f))
            break;
        int32_t n = f->len - f->pos;
        if (n > count - total)
            n = count - total;
        for (int32_t i = 0; i < n; ++i)
            out[total + i] = f->buffer[f->pos + i];
        f->pos += n;
        total += n;
    }
    return total;
}

int file_read_byte(int handle) {
    OpenFile* f = file_of(handle);
    if (!f)
        return -1;
    if (f->pos == f->len && !refill(*f))
        return -1;
    return f->buffer[f->pos++];
}

bool file_seek_from_end(int handle, int32_t distance) {
    OpenFile* f = file_of(handle);
    if (!f)
        return false;
    // The descriptor stands past the bytes read ahead, so the buffer must be dropped or the next
    // read would return bytes from the old place.
    f->pos = f->len = 0;
    return ::lseek(f->fd, -static_cast<off_t>(distance), SEEK_END) >= 0;
}

void file_close(int handle) {
    OpenFile* f = file_of(handle);
    if (!f)
        return;
    ::close(f->fd);
    f->fd = -1;
}

bool file_exists(const char* name) {
    const std::string path = file_find(name);
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
