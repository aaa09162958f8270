// The GPU probe: a child opens its own display connection, makes a GL context
// through GLX and reports GL_RENDERER on a pipe.
#include "hosts/window_gpu_probe.h"

#include <cctype>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#ifdef CORVANTA_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

enum ProbeState { PROBE_NONE, PROBE_RUNNING, PROBE_DONE };

// The child and its answer.
struct Probe {
    ProbeState state = PROBE_NONE;
    pid_t child = -1;
    int pipe_fd = -1;
    bool gpu = false;
};
Probe probe;

constexpr int ANSWER_WAIT_MS = 2000;
constexpr unsigned CHILD_SECONDS = 5;

#ifdef CORVANTA_X11
// GLX without its headers: only these calls and constants are needed.
constexpr int GLX_RGBA_ATTR = 4;
constexpr int GLX_DOUBLEBUFFER_ATTR = 5;
constexpr unsigned GL_RENDERER_NAME = 0x1F01;
using ChooseVisual = XVisualInfo* (*)(Display*, int, int*);
using CreateContext = void* (*)(Display*, XVisualInfo*, void*, int);
using MakeCurrent = int (*)(Display*, unsigned long, void*);
using GetString = const unsigned char* (*)(unsigned);

// The child's own display connection going away ends the child, quietly.
int child_display_lost(Display*) {
    _exit(1);
}

// Runs in the child: the renderer's name, or "" when GL cannot be made.
std::string renderer_name() {
    XSetIOErrorHandler(child_display_lost);
    Display* d = XOpenDisplay(nullptr);
    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!d || !gl)
        return "";
    const auto choose = reinterpret_cast<ChooseVisual>(dlsym(gl, "glXChooseVisual"));
    const auto create = reinterpret_cast<CreateContext>(dlsym(gl, "glXCreateContext"));
    const auto make_current = reinterpret_cast<MakeCurrent>(dlsym(gl, "glXMakeCurrent"));
    const auto get_string = reinterpret_cast<GetString>(dlsym(gl, "glGetString"));
    if (!choose || !create || !make_current || !get_string)
        return "";
    int attributes[] = {GLX_RGBA_ATTR, GLX_DOUBLEBUFFER_ATTR, None};
    XVisualInfo* visual = choose(d, DefaultScreen(d), attributes);
    if (!visual)
        return "";
    const Window root = RootWindow(d, visual->screen);
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(d, root, visual->visual, AllocNone);
    const Window w = XCreateWindow(d, root, 0, 0, 16, 16, 0, visual->depth, InputOutput,
                                   visual->visual, CWColormap, &wa);
    void* context = create(d, visual, nullptr, True);
    if (!context || !make_current(d, w, context))
        return "";
    const unsigned char* name = get_string(GL_RENDERER_NAME);
    return name ? reinterpret_cast<const char*>(name) : "";
}
#endif

void read_answer(int wait_ms) {
    pollfd p{probe.pipe_fd, POLLIN, 0};
    std::string answer;
    if (poll(&p, 1, wait_ms) > 0) {
        char buffer[256];
        ssize_t n;
        while ((n = read(probe.pipe_fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<size_t>(n));
    } else {
        kill(probe.child, SIGKILL); // no answer in time: count it as no GPU
    }
    close(probe.pipe_fd);
    waitpid(probe.child, nullptr, 0);
    probe.gpu = !answer.empty() && !software_gl_name(answer.c_str());
    probe.state = PROBE_DONE;
}

} // namespace

bool software_gl_name(const char* name) {
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
        if (lower.find(soft) != std::string::npos)
            return true;
    return false;
}

void gpu_probe_start() {
#ifdef CORVANTA_X11
    if (probe.state != PROBE_NONE)
        return;
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        // Whatever happens in the GL stack, the child does not outlive this.
        signal(SIGALRM, SIG_DFL);
        alarm(CHILD_SECONDS);
        close(fds[0]);
        // The GL stack's own complaints are not the program's to show.
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        const std::string name = renderer_name();
        ssize_t ignored = write(fds[1], name.data(), name.size());
        (void)ignored;
        _exit(0); // nothing of the parent's (atexit handlers, buffers) runs here
    }
    close(fds[1]);
    probe.child = child;
    probe.pipe_fd = fds[0];
    probe.state = PROBE_RUNNING;
#endif
}

void gpu_probe_collect() {
    if (probe.state != PROBE_RUNNING)
        return;
    pollfd p{probe.pipe_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0)
        read_answer(ANSWER_WAIT_MS);
}

void gpu_probe_abandon() {
    if (probe.state != PROBE_RUNNING)
        return;
    kill(probe.child, SIGKILL);
    close(probe.pipe_fd);
    waitpid(probe.child, nullptr, 0);
    probe.state = PROBE_DONE;
    probe.gpu = false;
}

bool gpu_probe_found_gpu() {
    if (probe.state == PROBE_RUNNING)
        read_answer(ANSWER_WAIT_MS);
    return probe.state == PROBE_DONE && probe.gpu;
}
