// ffmpeg as a child process behind a pipe: -f rawvideo -pix_fmt rgb24 at the
// VGA's 70086/1000 frames per second, H.264 (yuv420p) or VP9 out.
#include "render/video_out.h"

#include "render/render_options.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char FRAME_RATE[] = "70086/1000"; // mode 13h's refresh: 25,175,000 / (800 x 449)

std::string reason() {
    return std::strerror(errno);
}

// Writes to the pipe without letting a vanished ffmpeg end this process: SIGPIPE is
// held back for the write and a pending one taken away, so EPIPE is seen instead.
bool write_pipe(int fd, const uint8_t* data, size_t size) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    bool ok = true;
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
    const int saved = errno;
    if (!ok && saved == EPIPE) {
        const timespec zero = {0, 0};
        sigtimedwait(&pipe_only, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return ok;
}

std::string exit_text(int status) {
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

bool find_ffmpeg(std::string& program, std::string& error) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        // An empty entry is the current directory, as for the shell.
        std::string candidate =
            colon == start ? std::string(".") : dirs.substr(start, colon - start);
        candidate.append("/ffmpeg");
        struct stat st;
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
    v.rgb.resize(static_cast<size_t>(v.width) * static_cast<size_t>(v.height) * 3);
    const bool to_stdout = is_standard_output(path);
    const char* container = to_stdout ? "matroska" : video_container(path);
    if (!container) {
        error = "--video: '" + path + "' must end in .mp4, .webm or .mkv";
        return false;
    }
    // ffmpeg opens the temporary by its name (and seeks in it to finish an MP4); it is
    // kept open here too, until it is put in place.
    if (!to_stdout && !named_temp_open(v.file, path, error))
        return false;

    const std::string size = std::to_string(v.width) + "x" + std::to_string(v.height);
    std::vector<std::string> args = {ffmpeg,       "-hide_banner", "-loglevel", "error",
                                     "-nostats",   "-y",           "-f",        "rawvideo",
                                     "-pix_fmt",   "rgb24",        "-s",        size,
                                     "-framerate", FRAME_RATE,     "-i",        "-"};
    const bool vp9 = std::strcmp(container, "webm") == 0;
    if (vp9)
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-row-mt", "1",
                                 "-deadline", "good", "-cpu-used", "4"});
    else
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18"});
    args.insert(args.end(), {"-pix_fmt", "yuv420p"});
    if (std::strcmp(container, "mp4") == 0)
        args.insert(args.end(), {"-movflags", "+faststart"});
    args.insert(args.end(), {"-f", container, to_stdout ? "pipe:1" : v.file.temp});

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "--video: cannot make a pipe: " + reason();
        streaming_abandon(v.file);
        return false;
    }
    const int quiet = to_stdout ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    if (to_stdout || quiet >= 0)
        posix_spawn_file_actions_adddup2(&actions, to_stdout ? standard_output_descriptor() : quiet,
                                         1);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (quiet >= 0)
        ::close(quiet);
    if (spawned != 0) {
        ::close(fds[1]);
        errno = spawned;
        error = "--video: cannot start '" + ffmpeg + "': " + reason();
        streaming_abandon(v.file);
        return false;
    }
    v.pid = pid;
    v.pipe = fds[1];
    set_cleanup_child(pid);
    return true;
}

bool video_frame(VideoOut& v, const ScreenFrame& frame, std::string& error) {
    const bool fits = frame.width == PICTURE_WIDTH && frame.height == PICTURE_HEIGHT
                          ? v.width == 320 * v.scale && v.height == 240 * v.scale
                          : frame.width == v.width && frame.height == v.height;
    if (!fits) {
        error = "--video: a frame of another size than the video";
        return false;
    }
    screen_rgb_rows(frame, v.scale, v.rgb.data());
    if (!write_pipe(v.pipe, v.rgb.data(), v.rgb.size())) {
        error = "--video: ffmpeg stopped taking frames (" + reason() + ")";
        return false;
    }
    ++v.frames;
    return true;
}

bool video_close(VideoOut& v, std::string& error) {
    ::close(v.pipe);
    v.pipe = -1;
    int status = 0;
    while (::waitpid(v.pid, &status, 0) < 0 && errno == EINTR) {
    }
    set_cleanup_child(0);
    v.pid = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "--video: ffmpeg failed (" + exit_text(status) + ")";
        streaming_abandon(v.file);
        return false;
    }
    if (is_standard_output(v.path))
        return true;
    return streaming_commit(v.file, error);
}

void video_abandon(VideoOut& v) {
    if (v.pid > 0) {
        ::kill(v.pid, SIGKILL);
        if (v.pipe >= 0)
            ::close(v.pipe);
        int status;
        while (::waitpid(v.pid, &status, 0) < 0 && errno == EINTR) {
        }
        set_cleanup_child(0);
    } else if (v.pipe >= 0) {
        ::close(v.pipe);
    }
    v.pid = -1;
    v.pipe = -1;
    streaming_abandon(v.file);
}
