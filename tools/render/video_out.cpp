// ffmpeg as a child process behind a pipe: -f rawvideo -pix_fmt rgb24 at the
// VGA's 70086/1000 frames per second, H.264 (yuv420p) or VP9 out.
#include "render/video_out.h"

#include "render/render_options.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// 800 x 449 is 359,200 pixel clocks a frame, which gives about 70.086 frames per second. The
// fraction states the rate in whole numbers.
const char FRAME_RATE[] = "70086/1000"; // mode 13h's refresh: 25,175,000 / (800 x 449)

// Reads errno, so it must be called before another system call can change it.
std::string reason() {
    return std::strerror(errno);
}

// Writes to the pipe without letting a vanished ffmpeg end this process: SIGPIPE is
// held back for the write and a pending one taken away, so EPIPE is seen instead.
bool write_pipe(int fd, const uint8_t* data, size_t size) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // The mask is changed for this thread alone; other threads keep their handling of SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    bool ok = true;
    // A pipe may take only part of a frame, so the loop goes on from where the last write stopped.
    // An interrupted write is simply repeated.
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        data += w;
        size -= static_cast<size_t>(w);
    }
    // Kept across the signal calls below, because video_frame builds its message from errno after
    // this returns.
    const int saved = errno;
    if (!ok && saved == EPIPE) {
        // A zero timeout takes the pending SIGPIPE without waiting. This must come before the old
        // mask returns, or the signal would be delivered then.
        const timespec zero = {0, 0};
        sigtimedwait(&pipe_only, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return ok;
}

// Exit code 127 is also what the forked child returns when ffmpeg could not be executed.
std::string exit_text(int status) {
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The descriptor the unnamed output has in ffmpeg, which opens it as /proc/self/fd/3.
constexpr int CHILD_OUTPUT_FD = 3;

void wait_for(VideoOut& v, int& status) {
    status = 0;
    while (::waitpid(v.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once the child is reaped its number can go to another process, so both the cleanup and v.pid
    // must forget it.
    set_cleanup_child(0);
    v.pid = -1;
}

// Why the video could not be made: a full file system in plain words, else what
// ffmpeg said (its last lines) with `what`.
std::string video_failure(const VideoOut& v, const std::string& what) {
    std::string said;
    if (v.errors >= 0) {
        char text[2048];
        const off_t size = ::lseek(v.errors, 0, SEEK_END);
        // Only the last 2048 bytes are read: with 5000 bytes of messages, reading starts at 2952.
        const off_t from =
            size > static_cast<off_t>(sizeof text) ? size - static_cast<off_t>(sizeof text) : 0;
        const ssize_t n = ::pread(v.errors, text, sizeof text, from);
        if (n > 0)
            said.assign(text, static_cast<size_t>(n));
    }
    struct statvfs fs;
    // Either sign is enough: ffmpeg's own words, or no blocks left on the file system that holds
    // the output.
    const bool full = said.find("No space left") != std::string::npos ||
                      (v.file.fd >= 0 && ::fstatvfs(v.file.fd, &fs) == 0 && fs.f_bavail == 0);
    if (full)
        return "--video: no space left on the device for '" + v.path + "'";
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    std::string lines;
    size_t start = 0;
    while (start < said.size()) {
        size_t end = said.find('\n', start);
        if (end == std::string::npos)
            end = said.size();
        // Blank lines are dropped, and each other line goes on a line of its own with a prefix.
        if (end > start)
            lines += "\n  ffmpeg: " + said.substr(start, end - start);
        start = end + 1;
    }
    return "--video: " + what + lines;
}

} // namespace

bool find_ffmpeg(std::string& program, std::string& error) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The test is <= so that an empty entry at the end counts too. An unset or empty PATH
    // therefore still gives one entry, the current directory.
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        // An empty entry is the current directory, as for the shell.
        std::string candidate =
            colon == start ? std::string(".") : dirs.substr(start, colon - start);
        candidate.append("/ffmpeg");
        struct stat st;
        // The file type is checked as well, because a directory named ffmpeg can pass the X_OK
        // test.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            program = candidate;
            return true;
        }
        start = colon + 1;
    }
    error = "--video needs ffmpeg, and there is none on the PATH (on Debian: apt-get install "
            "ffmpeg)";
    return false;
}

bool video_open(VideoOut& v, const std::string& ffmpeg, const std::string& path, int scale,
                int width, int height, std::string& error) {
    v = VideoOut{};
    v.path = path;
    v.scale = scale;
    v.width = width;
    v.height = height;
    // Three bytes per pixel, allocated once and reused for each frame: 960 x 720 needs 2,073,600
    // bytes.
    v.rgb.resize(static_cast<size_t>(v.width) * static_cast<size_t>(v.height) * 3);
    const bool to_stdout = is_standard_output(path);
    // Matroska can be written to a pipe that cannot seek, which an ordinary MP4 needs.
    const char* container = to_stdout ? "matroska" : video_container(path);
    if (!container) {
        error = "--video: '" + path + "' must end in .mp4, .webm or .mkv";
        return false;
    }
    // ffmpeg writes into an unnamed file of ours, through its descriptor, or (without
    // /proc) into a temporary by its absolute name; never into a name it would parse.
    std::string target;
    if (!to_stdout) {
        if (!streaming_open(v.file, path, error))
            return false;
        target = streaming_shared_name(v.file, CHILD_OUTPUT_FD);
        // An empty name means that the unnamed file cannot be reached by path, so a named
        // temporary takes its place.
        if (target.empty()) {
            streaming_abandon(v.file);
            if (!named_temp_open(v.file, path, error))
                return false;
            target = streaming_shared_name(v.file, CHILD_OUTPUT_FD);
        }
        if (target.empty()) {
            error = "--video: cannot name the file for ffmpeg";
            streaming_abandon(v.file);
            return false;
        }
    }
    // A file with no temporary name must be handed to the child as descriptor 3; a named one is
    // opened by its path.
    const bool unnamed = !to_stdout && v.file.temp.empty();

    const std::string size = std::to_string(v.width) + "x" + std::to_string(v.height);
    std::vector<std::string> args = {
        ffmpeg, "-hide_banner", "-loglevel", "error",    "-nostats", "-nostdin",
        "-y",   "-f",           "rawvideo",  "-pix_fmt", "rgb24",    "-s",
        size,   "-framerate",   FRAME_RATE,  "-i",       "pipe:0"};
    const bool vp9 = std::strcmp(container, "webm") == 0;
    // For VP9, a bit rate of 0 lets the -crf value alone set the quality.
    if (vp9)
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1",
                                 "-deadline", "good", "-cpu-used", "4"});
    else
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18"});
    args.insert(args.end(), {"-pix_fmt", "yuv420p"});
    // Moves the index to the front of the file, so playback can begin before the whole file has
    // been read.
    if (std::strcmp(container, "mp4") == 0)
        args.insert(args.end(), {"-movflags", "+faststart"});
    // The "file:" prefix keeps a colon in the path from being taken for a protocol name.
    args.insert(args.end(), {"-f", container, to_stdout ? "pipe:1" : "file:" + target});

    int fds[2];
    // Both ends close on exec. If ffmpeg kept a copy of the write end, it would never see the end
    // of its input, and video_close would wait forever.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "--video: cannot make a pipe: " + reason();
        streaming_abandon(v.file);
        return false;
    }
    // When the video goes to a file, ffmpeg's standard output is thrown away instead of mixing
    // with ours.
    const int quiet = to_stdout ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int out_fd = to_stdout ? standard_output_descriptor() : quiet;
    // A memory file holds ffmpeg's messages for video_failure. Unlike a pipe that nobody reads, it
    // cannot fill up and block ffmpeg. Without it, the messages go straight to standard error.
    v.errors = ::memfd_create("ffmpeg-errors", MFD_CLOEXEC);
    const int err_fd = v.errors >= 0 ? v.errors : 2;
    std::vector<char*> argv;
    // Built before the fork, since allocating memory is not allowed in the child. The pointers
    // lead into args, which must not change from here on.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    // Only async-signal-safe calls between fork and exec: threads may be running.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // ffmpeg ends with this process, however it ends: nothing finishes a file late.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal will come. A changed parent
        // number reveals this, and the child leaves.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(fds[0], 0);
        if (out_fd >= 0)
            ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (unnamed) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so the
            // flag is cleared by hand. This comes after the standard descriptors are in place,
            // because 3 may be the number of one of their sources.
            if (v.file.fd == CHILD_OUTPUT_FD)
                ::fcntl(CHILD_OUTPUT_FD, F_SETFD, 0);
            else
                ::dup2(v.file.fd, CHILD_OUTPUT_FD);
        }
        ::execve(ffmpeg.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    // Saved because the closes below may change errno before the fork's failure is reported.
    const int spawn_errno = errno;
    ::close(fds[0]);
    if (quiet >= 0)
        ::close(quiet);
    if (pid < 0) {
        ::close(fds[1]);
        errno = spawn_errno;
        error = "--video: cannot start '" + ffmpeg + "': " + reason();
        streaming_abandon(v.file);
        return false;
    }
    v.pid = pid;
    v.pipe = fds[1];
    // From now on the cleanup knows the child; wait_for takes it off again.
    set_cleanup_child(pid);
    return true;
}

bool video_frame(VideoOut& v, const ScreenFrame& frame, std::string& error) {
    // A picture of the VGA screen's size is scaled to 320K x 240K, so at scale 3 the video must be
    // 960 x 720. Other frames must match the video exactly, since ffmpeg cuts the raw stream by
    // size alone.
    const bool fits = frame.width == PICTURE_WIDTH && frame.height == PICTURE_HEIGHT
                          ? v.width == 320 * v.scale && v.height == 240 * v.scale
                          : frame.width == v.width && frame.height == v.height;
    if (!fits) {
        error = "--video: a frame of another size than the video";
        return false;
    }
    screen_rgb_rows(frame, v.scale, v.rgb.data());
    if (!write_pipe(v.pipe, v.rgb.data(), v.rgb.size())) {
        // Taken before the close and the wait, which can overwrite errno.
        const std::string why = reason();
        ::close(v.pipe);
        // With the pipe at -1 and the pid cleared by wait_for, a later video_abandon neither
        // closes nor kills a second time.
        v.pipe = -1;
        int status;
        wait_for(v, status);
        error = video_failure(v, "ffmpeg stopped taking frames (" + why + ", " + exit_text(status) +
                                     ")");
        return false;
    }
    ++v.frames;
    return true;
}

// The pipe is closed first: the end of input is what makes ffmpeg finish the file and exit, so
// waiting before it would hang. The file is committed only after exit code 0.
bool video_close(VideoOut& v, std::string& error) {
    ::close(v.pipe);
    v.pipe = -1;
    int status = 0;
    wait_for(v, status);
    bool ok = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = video_failure(v, "ffmpeg failed (" + exit_text(status) + ")");
        ok = false;
    } else if (!is_standard_output(v.path) && !streaming_commit(v.file, error)) {
        ok = false;
    }
    // Done here because run_render no longer counts the video as open and will not call
    // video_abandon.
    if (!ok)
        streaming_abandon(v.file);
    if (v.errors >= 0)
        ::close(v.errors);
    v.errors = -1;
    return ok;
}

void video_abandon(VideoOut& v) {
    // The test also keeps kill away from 0 and -1, which would signal whole groups of processes.
    // ffmpeg is killed before the pipe closes, so it cannot take the close for a normal end and
    // finish the file.
    if (v.pid > 0) {
        ::kill(v.pid, SIGKILL);
        if (v.pipe >= 0)
            ::close(v.pipe);
        int status;
        wait_for(v, status);
    } else if (v.pipe >= 0) {
        ::close(v.pipe);
    }
    v.pid = -1;
    v.pipe = -1;
    if (v.errors >= 0)
        ::close(v.errors);
    v.errors = -1;
    streaming_abandon(v.file);
}
