// The window host: shows the emulated VGA in a resizable SDL window, paces the
// retrace at mode 13h's 70.086 Hz from a monotonic clock, and turns host keys
// and mouse motion into DOS key codes and mouse-driver positions.
#include "hosts/host_window.h"

#include "hosts/window_flights.h"
#include "hosts/window_gpu_probe.h"
#include "hosts/window_icon.h"
#include "hosts/window_keys.h"
#include "hosts/window_overlay.h"
#include "hosts/window_signals.h"
#include "os/os_time.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef CORVANTA_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum Backend {
    BACKEND_NONE,
    BACKEND_SURFACE,  // SDL's window surface, filled in place: no copy, no GL stack
    BACKEND_RENDERER, // a renderer and a streaming texture of the picture's size
};

// The emulated retrace runs on the monotonic clock, held back where the host
// overslept: on the original machine nothing ran between the program and its wait
// for the retrace, so a late wake-up must not cost a frame.
struct Pacing {
    int64_t behind_ns = 0;     // how far the emulated clock runs behind the monotonic one
    int64_t awaited_edge = -1; // the retrace start the program waits for (emulated time)
    int64_t paused_ns = 0;     // the pauses' time, never given back
};

// Everything the window host owns.
struct WindowHost {
    WindowSettings settings;
    bool sdl_ready = false;
    SDL_Window* window = nullptr;
    Backend backend = BACKEND_NONE;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr; // the picture's area, streamed every frame
    int texture_w = 0, texture_h = 0;
    ScalePlan plan;                      // for the page
    ScreenRect drawn;                    // where the last presentation put the picture
    bool full_update = true;             // the whole window must be sent (bars, exposure, new size)
    WindowPicture own_picture = nullptr; // the program's own picture instead of the page
    bool own_shape = false;              // shown at its own shape
    ScalePlan own_plan;
    uint32_t own_colours[256] = {}; // the DAC as pixels, for its indices
    bool fullscreen = false;
    bool own_fullscreen = false; // made by resizing, for lack of a window manager
    SDL_Rect windowed{};         // where the window was before that
    // The pointer's place on the screen and over the window at the last motion.
    int pointer_x = 0, pointer_y = 0;
    int window_x = 0, window_y = 0;
    bool motion_seen = false;
    int motion_x = 0, motion_y = 0;
    bool drop_text = false; // the text event of a press already given as a key
    int screenshot_requests = 0;
    bool paused = false;
    bool paused_by_focus = false;      // resumed when the focus comes back
    int64_t paused_at_clock = 0;       // the window clock when the pause began
    bool pointer_free = false;         // Ctrl+F10 or a pause let the pointer go
    bool freed_by_pause = false;       // taken back at the resume
    bool take_back_click = false;      // the click that took the pointer back is still down
    int64_t next_pause_repaint_ns = 0; // when the paused picture is shown again
    int64_t last_present_ns = -1;      // real time of the last presentation
    TimeOfDay start_of_day{};          // the time of day when the host was installed
    int64_t start_clock_ns = 0;        // the emulated clock then
    Pacing pacing;
    uint32_t picture[PICTURE_PIXELS];
};
WindowHost host;

// Sleeps end this long before the retrace; the status is polled for the rest.
constexpr int64_t WAKE_MARGIN_NS = 200000;
// Held time given back per frame (the frame after a late wake-up is this much shorter).
constexpr int64_t CATCH_UP_NS = 250000;
// A longer stall (the process stopped, the machine suspended) is not held: those frames
// are gone rather than run faster afterwards.
constexpr int64_t MAX_HOLD_NS = 100000000;
// Outputs up to this many pixels are filled on the CPU even where a GPU exists: that
// costs less than a GL stack's memory. Larger ones go to a GPU, never a software GL.
constexpr int64_t SOFTWARE_AREA_LIMIT = 1280LL * 960;
// The smallest window: the picture at its own size.
constexpr int MIN_WINDOW_WIDTH = 320, MIN_WINDOW_HEIGHT = 240;
// Presentations closer together than this are skipped: no screen shows more, and a
// replay played fast would otherwise spend its frames on them.
constexpr int64_t MIN_PRESENT_GAP_NS = 1000000000 / 72;
constexpr uint32_t PAUSE_SLICE_MS = 10;
constexpr int64_t PAUSE_REPAINT_NS = 50000000; // the paused picture is shown this often

#ifdef CORVANTA_X11
// Xlib's own handler calls exit(), whose atexit handlers wait on the dead connection.
int on_display_lost(Display*) {
    static const char message[] = "corvanta: the connection to the display was lost\n";
    gpu_probe_abandon();
    if (host.settings.before_display_lost_exit)
        host.settings.before_display_lost_exit();
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}

// Whether a window manager that handles fullscreen requests runs (SDL's own test).
bool window_manager_present() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(host.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return true; // not X11: the platform's own fullscreen is trusted
    Display* d = info.info.x11.display;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &data);
    const bool present = status == Success && type == XA_WINDOW && items == 1;
    if (data)
        XFree(data);
    return present;
}

// The pointer's place on the screen, asked of the server (SDL answers from a cache
// that only some kinds of motion refresh).
bool screen_pointer(int& x, int& y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(host.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &x, &y, &wx,
                         &wy, &mask) == True;
}
#else
bool window_manager_present() {
    return true;
}
bool screen_pointer(int&, int&) {
    return false;
}
#endif

void pointer_on_screen(int& x, int& y) {
    if (!screen_pointer(x, y))
        SDL_GetGlobalMouseState(&x, &y);
}

void pointer_over_window(int& x, int& y) {
    SDL_GetMouseState(&x, &y);
}

bool driver_is_headless(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// SDL's and the display libraries' own diagnostics (a missing session directory, a
// refused connection) are not the user's to read unless SDL_LOGGING asks for them.
bool diagnostics_wanted() {
    const char* logging = std::getenv("SDL_LOGGING");
    return logging && *logging;
}

void discard_log(void*, int, SDL_LogPriority, const char*) {}

// Standard error set aside while SDL starts: the libraries below it write there directly.
struct QuietStderr {
    int saved = -1;
    QuietStderr() {
        if (diagnostics_wanted())
            return;
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved = null_fd >= 0 ? ::fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
        if (saved >= 0) {
            window_signals_set_error_fd(saved);
            ::dup2(null_fd, 2);
        }
        if (null_fd >= 0)
            ::close(null_fd);
    }
    ~QuietStderr() {
        if (saved < 0)
            return;
        ::dup2(saved, 2);
        window_signals_set_error_fd(2);
        ::close(saved);
    }
};

bool display_available(const char** why) {
    static std::string reason;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool driver_chosen = chosen && *chosen;
    const char* x_display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool has_x = x_display && *x_display, has_wayland = wayland && *wayland;
    // No display named anywhere: say so without waking SDL, which would only fall back
    // to an invisible driver (and complain about the session on the way).
    if (!host.sdl_ready && !driver_chosen && !has_x && !has_wayland) {
        *why = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY names one)";
        return false;
    }
    if (!host.sdl_ready) {
        // The window surface is SDL's plain X11 image, not a texture behind its back.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Our own handlers end the flight on SIGTERM, SIGINT and SIGHUP.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Only X named: no fallback to other drivers, so a dead X display is reported
        // as such and not as a missing session.
        if (!driver_chosen && has_x && !has_wayland)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (!diagnostics_wanted())
            SDL_LogSetOutputFunction(discard_log, nullptr);
#ifdef CORVANTA_X11
        // Before SDL opens the connection: the display may go at any moment after.
        XSetIOErrorHandler(on_display_lost);
#endif
        int status = 0;
        {
            QuietStderr quiet;
            status = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        }
        if (status != 0) {
            const char* named =
                driver_chosen && !has_x && !has_wayland                               ? chosen
                : has_x && !(driver_chosen && SDL_strcasecmp(chosen, "wayland") == 0) ? x_display
                                                                                      : wayland;
            reason = std::string("the display ") + (named ? named : "") + " could not be opened";
            *why = reason.c_str();
            return false;
        }
#ifdef CORVANTA_X11
        XSetIOErrorHandler(on_display_lost);
#endif
        std::atexit(SDL_Quit);
        host.sdl_ready = true;
        window_gamepad_start(host.settings.gamepad);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to an invisible driver when no display exists; that is no screen
    // unless the user asked for it.
    if (driver_is_headless(driver) && !(chosen && SDL_strcasecmp(chosen, driver) == 0)) {
        *why = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY names one)";
        return false;
    }
    return true;
}

// ---- what draws the window ---------------------------------------------------------

void drop_renderer() {
    if (host.texture)
        SDL_DestroyTexture(host.texture);
    if (host.renderer)
        SDL_DestroyRenderer(host.renderer);
    host.texture = nullptr;
    host.renderer = nullptr;
    host.texture_w = host.texture_h = 0;
}

bool surface_usable(const SDL_Surface* s) {
    // Our pixels are 0xAARRGGBB words: any 32-bit format with red, green and blue there.
    return s && s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000u &&
           s->format->Gmask == 0x00FF00u && s->format->Bmask == 0x0000FFu;
}

void use_renderer(uint32_t flags) {
    drop_renderer();
    host.renderer = SDL_CreateRenderer(host.window, -1, flags);
    if (!host.renderer && flags != SDL_RENDERER_SOFTWARE)
        host.renderer = SDL_CreateRenderer(host.window, -1, SDL_RENDERER_SOFTWARE);
    host.backend = host.renderer ? BACKEND_RENDERER : BACKEND_NONE;
    host.full_update = true;
}

void use_surface() {
    drop_renderer();
    if (surface_usable(SDL_GetWindowSurface(host.window))) {
        host.backend = BACKEND_SURFACE;
        host.full_update = true;
        return;
    }
    use_renderer(SDL_RENDERER_SOFTWARE);
}

// Chosen again whenever the output size changes: a user's SDL_RENDER_DRIVER always
// wins; a large output goes to a real GPU; everything else is filled in place.
void choose_backend(int w, int h) {
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (forced && *forced) {
        if (host.backend != BACKEND_RENDERER)
            use_renderer(0);
        return;
    }
    const bool large = static_cast<int64_t>(w) * h > SOFTWARE_AREA_LIMIT;
    if (large && gpu_probe_found_gpu()) {
        if (host.backend != BACKEND_RENDERER)
            use_renderer(SDL_RENDERER_ACCELERATED);
        return;
    }
    if (host.backend != BACKEND_SURFACE)
        use_surface();
}

void close_window() {
    gpu_probe_abandon();
    drop_renderer();
    if (host.window)
        SDL_DestroyWindow(host.window);
    host.window = nullptr;
    host.backend = BACKEND_NONE;
    host.plan = ScalePlan{};
    host.own_plan = ScalePlan{};
    host.drawn = ScreenRect{};
    host.own_fullscreen = false;
    SDL_StopTextInput();
}

void set_fullscreen(bool on) {
    host.fullscreen = on;
    if (host.settings.window_changed)
        host.settings.window_changed(0, 0, on);
    if (!host.window)
        return;
    if (!host.own_fullscreen && window_manager_present()) {
        SDL_SetWindowFullscreen(host.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        return;
    }
    // Nobody answers a fullscreen request: cover the screen by moving and resizing,
    // which SDL then reports as the window's real size.
    if (on && !host.own_fullscreen) {
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(host.window), 0), &screen) != 0)
            return;
        SDL_GetWindowPosition(host.window, &host.windowed.x, &host.windowed.y);
        SDL_GetWindowSize(host.window, &host.windowed.w, &host.windowed.h);
        host.own_fullscreen = true;
        SDL_SetWindowPosition(host.window, screen.x, screen.y);
        SDL_SetWindowSize(host.window, screen.w, screen.h);
        SDL_RaiseWindow(host.window);
    } else if (!on && host.own_fullscreen) {
        host.own_fullscreen = false;
        SDL_SetWindowSize(host.window, host.windowed.w, host.windowed.h);
        SDL_SetWindowPosition(host.window, host.windowed.x, host.windowed.y);
    }
}

// The pointer held in the window (hidden, confined: steering never stops at the edge)
// or free to leave it (shown, steering nothing).
void hold_pointer(bool hold) {
    host.pointer_free = !hold;
    overlay_set_pointer_free(!hold);
    if (!host.window)
        return;
    SDL_ShowCursor(hold ? SDL_DISABLE : SDL_ENABLE);
    SDL_SetWindowMouseGrab(host.window, hold ? SDL_TRUE : SDL_FALSE);
    if (hold) {
        // The pointer's travel while free is not a steering move.
        pointer_on_screen(host.pointer_x, host.pointer_y);
        pointer_over_window(host.window_x, host.window_y);
    }
}

void window_size_changed() {
    if (!host.window || host.fullscreen || host.own_fullscreen || !host.settings.window_changed)
        return;
    if (SDL_GetWindowFlags(host.window) &
        (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(host.window, &w, &h);
    host.settings.window_changed(w, h, host.fullscreen);
}

void open_window() {
    if (host.window || !host.sdl_ready)
        return;
    const std::string title = host.settings.title ? host.settings.title() : "Corvanta";
    // Never larger than the screen: a window beyond it costs memory nobody sees.
    int width = host.settings.width, height = host.settings.height;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, usable.w);
        height = std::min(height, usable.h);
    }
    host.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!host.window)
        return;
    SDL_SetWindowMinimumSize(host.window, MIN_WINDOW_WIDTH, MIN_WINDOW_HEIGHT);
    window_icon_set(host.window);
    if (host.fullscreen)
        set_fullscreen(true);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(host.window, &w, &h);
    choose_backend(w, h);
    if (host.backend == BACKEND_NONE) {
        close_window();
        return;
    }
    // Hidden (the program draws its own sight) and confined while the window has the
    // focus; SDL lets go whenever the focus leaves (Alt+Tab) and takes it on return.
    hold_pointer(!host.pointer_free);
    SDL_StartTextInput();
    overlay_show_hint();
}

void video_mode_changed(uint8_t mode) {
    if (mode == 0x13)
        open_window();
    else
        close_window();
}

// ---- pacing -----------------------------------------------------------------------

int64_t emulated_now() {
    Pacing& p = host.pacing;
    int64_t t = window_clock_ns() - p.behind_ns - p.paused_ns; // a replay's clock may run fast
    if (p.awaited_edge >= 0 && t > p.awaited_edge) {
        const int64_t over = t - p.awaited_edge;
        if (over < MAX_HOLD_NS) {
            p.behind_ns += over;
            t = p.awaited_edge;
        }
        p.awaited_edge = -1;
    }
    return t;
}

void pass_time(uint8_t status, int64_t next_edge_ns) {
    Pacing& p = host.pacing;
    if (status != 0) {
        // In the retrace, which ends within 64 microseconds: poll. The next retrace is
        // a whole frame away, so some held time can be given back now.
        p.awaited_edge = -1;
        p.behind_ns -= std::min(p.behind_ns, CATCH_UP_NS);
        return;
    }
    p.awaited_edge = next_edge_ns;
    // An absolute deadline on the monotonic clock; the last stretch is polled.
    int64_t wake = next_edge_ns - WAKE_MARGIN_NS + p.behind_ns + p.paused_ns;
    const int64_t now = window_clock_ns();
    if (window_clock_speed() > 1 && wake > now) {
        // Played fast, the held time (presentations among it) is given back at once, in
        // place of sleeping: the passes keep up with the fast clock as far as the CPU can.
        const int64_t give = std::min(p.behind_ns, wake - now);
        p.behind_ns -= give;
        wake -= give;
    }
    if (wake > now)
        window_sleep_until_clock(wake);
}

// The time of day the program reads runs on the emulated clock: a pause, or a replay
// played fast, is no time of the flight's (the exit report's rate is the flight's own).
TimeOfDay emulated_time_of_day() {
    const TimeOfDay& s = host.start_of_day;
    const int64_t start_cs =
        ((int64_t{s.hour} * 60 + s.minute) * 60 + s.second) * 100 + s.hundredth;
    const int64_t day_cs = 24LL * 60 * 60 * 100;
    // Read without emulated_now's hold, which belongs to the retrace wait.
    const int64_t elapsed =
        window_clock_ns() - host.pacing.behind_ns - host.pacing.paused_ns - host.start_clock_ns;
    const int64_t now_cs = (start_cs + std::max<int64_t>(elapsed, 0) / 10000000) % day_cs;
    TimeOfDay t;
    t.hundredth = static_cast<uint8_t>(now_cs % 100);
    t.second = static_cast<uint8_t>(now_cs / 100 % 60);
    t.minute = static_cast<uint8_t>(now_cs / 6000 % 60);
    t.hour = static_cast<uint8_t>(now_cs / 360000);
    return t;
}

// ---- presenting -----------------------------------------------------------------

// What one presentation shows: the page (320 x 200) or a picture of the program's own.
struct Source {
    const uint32_t* pixels; // or, where null, indices through colours
    int width, height;
    ScalePlan* plan;
    Scaling scaling;
    bool own_shape = false;
    const uint8_t* indices = nullptr;
    const uint32_t* colours = nullptr;
};

void scale_source(const Source& src, uint32_t* dst, int pitch) {
    if (src.pixels)
        scale_picture(*src.plan, src.pixels, dst, pitch);
    else
        scale_indexed_picture(*src.plan, src.indices, src.colours, dst, pitch);
}

void plan_for(const Source& src, int w, int h) {
    ScalePlan& p = *src.plan;
    if (w != p.out_w || h != p.out_h || p.scaling != src.scaling || p.source_w != src.width ||
        p.source_h != src.height || p.own_shape != src.own_shape) {
        plan_scale(p, w, h, src.scaling, src.width, src.height, src.own_shape);
        host.full_update = true; // a new size: a new surface, borders and all
    }
    const ScreenRect& a = p.area;
    if (a.x != host.drawn.x || a.y != host.drawn.y || a.w != host.drawn.w || a.h != host.drawn.h) {
        host.drawn = a;
        host.full_update = true; // the borders moved
    }
}

void present_surface(const Source& src) {
    SDL_Surface* s = SDL_GetWindowSurface(host.window);
    if (!surface_usable(s)) {
        use_renderer(SDL_RENDERER_SOFTWARE);
        return;
    }
    plan_for(src, s->w, s->h);
    if (host.full_update)
        SDL_FillRect(s, nullptr, 0);
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0)
        return;
    const ScreenRect& a = src.plan->area;
    uint8_t* origin =
        static_cast<uint8_t*>(s->pixels) + static_cast<int64_t>(a.y) * s->pitch + a.x * 4;
    scale_source(src, reinterpret_cast<uint32_t*>(origin), s->pitch / 4);
    overlay_draw(reinterpret_cast<uint32_t*>(origin), s->pitch / 4, a.w, a.h, os_monotonic_ns());
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    const SDL_Rect area{a.x, a.y, a.w, a.h};
    if (host.full_update || a.w <= 0 || a.h <= 0)
        SDL_UpdateWindowSurface(host.window);
    else
        SDL_UpdateWindowSurfaceRects(host.window, &area, 1);
    host.full_update = false;
}

void present_renderer(const Source& src) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(host.renderer, &w, &h) != 0)
        return;
    plan_for(src, w, h);
    const ScreenRect& a = src.plan->area;
    SDL_SetRenderDrawColor(host.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host.renderer);
    if (a.w > 0 && a.h > 0) {
        if (!host.texture || host.texture_w != a.w || host.texture_h != a.h) {
            if (host.texture)
                SDL_DestroyTexture(host.texture);
            host.texture = SDL_CreateTexture(host.renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, a.w, a.h);
            host.texture_w = a.w;
            host.texture_h = a.h;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (host.texture && SDL_LockTexture(host.texture, nullptr, &pixels, &pitch) == 0) {
            scale_source(src, static_cast<uint32_t*>(pixels), pitch / 4);
            overlay_draw(static_cast<uint32_t*>(pixels), pitch / 4, a.w, a.h, os_monotonic_ns());
            SDL_UnlockTexture(host.texture);
            const SDL_Rect area{a.x, a.y, a.w, a.h};
            SDL_RenderCopy(host.renderer, host.texture, nullptr, &area);
        }
    }
    SDL_RenderPresent(host.renderer);
    host.full_update = false;
}

// The program's own picture, if it has one now: palette indices through the DAC,
// made for the 4:3 area and scaled smoothly to it.
bool own_picture(int w, int h, Source& src) {
    if (!host.own_picture)
        return false;
    const ScreenRect fill =
        host.own_shape ? ScreenRect{0, 0, w, h} : picture_area(w, h, SCALING_SHARP);
    int pw = 0, ph = 0;
    const uint8_t* indices = host.own_picture(fill.w, fill.h, &pw, &ph);
    if (!indices || pw <= 0 || ph <= 0)
        return false;
    uint8_t dac[768];
    vga_dac_contents(dac);
    dac_colours(dac, host.own_colours);
    src = Source{nullptr, pw, ph, &host.own_plan, SCALING_SMOOTH};
    src.own_shape = host.own_shape;
    src.indices = indices;
    src.colours = host.own_colours;
    return true;
}

// The displayed page through the DAC, once per retrace that latched a new frame.
void present() {
    if (!host.window)
        return;
    if (SDL_GetWindowFlags(host.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))
        return; // nobody can see it
    // A replay played fast shows no more pictures than the screen can: the frames
    // between are flown, not presented.
    const int64_t real = os_monotonic_ns();
    if (window_clock_speed() > 1 && host.last_present_ns >= 0 &&
        real - host.last_present_ns < MIN_PRESENT_GAP_NS)
        return;
    host.last_present_ns = real;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(host.window, &w, &h);
    choose_backend(w, h);
    Source src{host.picture, PICTURE_WIDTH, PICTURE_HEIGHT, &host.plan, host.settings.scaling};
    if (!own_picture(w, h, src))
        vga_displayed_rgb(host.picture);
    // Played fast, a presentation is no time of the flight's: the emulated clock is held
    // over it (and given back in the retrace waits), so it costs the flight no frames.
    const bool fast = window_clock_speed() > 1;
    const int64_t before = fast ? window_clock_ns() : 0;
    if (host.backend == BACKEND_SURFACE)
        present_surface(src);
    else if (host.backend == BACKEND_RENDERER)
        present_renderer(src);
    if (fast)
        host.pacing.behind_ns += window_clock_ns() - before;
}

// ---- pause ------------------------------------------------------------------------

void set_paused(bool on) {
    if (on == host.paused)
        return;
    host.paused = on;
    overlay_set_paused(on);
    if (on) {
        host.paused_at_clock = window_clock_ns();
        // A paused program never holds the pointer.
        if (!host.pointer_free) {
            host.freed_by_pause = true;
            hold_pointer(false);
        }
    } else {
        host.paused_by_focus = false;
        // The emulated clock held: the pause is no time of the flight.
        host.pacing.paused_ns += window_clock_ns() - host.paused_at_clock;
        host.pacing.awaited_edge = -1;
        if (host.freed_by_pause && host.window &&
            (SDL_GetWindowFlags(host.window) & SDL_WINDOW_INPUT_FOCUS))
            hold_pointer(true);
        host.freed_by_pause = false;
    }
    host.full_update = true;
}

void toggle_pause() {
    set_paused(!host.paused);
}

// ---- input ------------------------------------------------------------------------

void key_down(const SDL_KeyboardEvent& k) {
    const KeyAction a = key_action(k.keysym.scancode, k.keysym.mod);
    host.drop_text = a.brings_text;
    // While paused the program's keys wait for nobody: only Escape ends the pause (and
    // the flight), the window's own keys still act.
    if (host.paused && (a.kind == KEY_CODE || a.kind == KEY_EXTENDED || a.kind == KEY_NONE)) {
        host.drop_text = true;
        if (a.kind == KEY_CODE && a.code == 27) {
            set_paused(false);
            input_push_code(27);
        }
        return;
    }
    switch (a.kind) {
    case KEY_CODE:
        input_push_code(a.code);
        break;
    case KEY_EXTENDED:
        input_push_extended(a.code);
        break;
    case KEY_HELP:
        if (!k.repeat) {
            overlay_toggle_help();
            host.full_update = true;
        }
        break;
    case KEY_PAUSE:
        if (!k.repeat)
            toggle_pause();
        break;
    case KEY_POINTER:
        if (!k.repeat) {
            hold_pointer(host.pointer_free);
            host.freed_by_pause = false;
        }
        break;
    case KEY_FULLSCREEN:
        if (!k.repeat)
            set_fullscreen(!host.fullscreen);
        break;
    case KEY_SCREENSHOT:
        if (!k.repeat)
            ++host.screenshot_requests;
        break;
    case KEY_NONE:
        break;
    }
}

void text_input(const char* text) {
    if (host.paused)
        return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int code = text_key_code(*p);
        if (code >= 0)
            input_push_code(static_cast<uint8_t>(code));
    }
}

// The driver follows the pointer only when it moved both on the screen and over the
// window. SDL also reports motion when the window appears, moves or changes size under
// a resting pointer (the screen position stays), and with a window manager it warps
// the pointer at a fullscreen switch to keep its place in the window (that stays).
void settle_pointer() {
    host.motion_seen = false;
    if (!host.window || host.pointer_free)
        return;
    int sx = 0, sy = 0;
    pointer_on_screen(sx, sy);
    const bool moved = sx != host.pointer_x || sy != host.pointer_y;
    const bool over_window = host.motion_x != host.window_x || host.motion_y != host.window_y;
    host.pointer_x = sx;
    host.pointer_y = sy;
    host.window_x = host.motion_x;
    host.window_y = host.motion_y;
    if (!moved || !over_window)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(host.window, &w, &h);
    int dx = 0, dy = 0;
    pointer_to_driver(picture_area(w, h, host.settings.scaling), host.motion_x, host.motion_y, dx,
                      dy);
    input_set_mouse_position(dx, dy);
}

void buttons_changed() {
    const uint32_t b = SDL_GetMouseState(nullptr, nullptr);
    uint16_t word = 0;
    if (b & SDL_BUTTON_LMASK)
        word |= 1;
    if (b & SDL_BUTTON_RMASK)
        word |= 2;
    if (b & SDL_BUTTON_MMASK)
        word |= 4;
    input_set_mouse_buttons(word);
}

void window_event(const SDL_WindowEvent& w) {
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
        set_paused(false);
        input_push_code(27);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        host.full_update = true;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        window_size_changed();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (host.settings.pause_on_focus_loss && !host.paused) {
            set_paused(true);
            host.paused_by_focus = true;
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (host.paused && host.paused_by_focus)
            set_paused(false);
        break;
    default:
        break;
    }
}

// A gamepad's button as a key; while paused only its pause (Start) and its end (Back)
// act, as with the keyboard.
void gamepad_press(const PadPress& p) {
    if (p.kind == PadPress::PAUSE) {
        toggle_pause();
        return;
    }
    const bool escape = p.kind == PadPress::CODE && p.code == 27;
    if (host.paused && !escape)
        return;
    set_paused(false);
    if (p.kind == PadPress::CODE)
        input_push_code(p.code);
    else
        input_push_extended(p.code);
}

void pump_events() {
    if (!host.sdl_ready)
        return;
    if (window_signal_take()) {
        set_paused(false);
        input_push_code(27); // SIGTERM, SIGINT or SIGHUP end the flight as Escape does
    }
    gpu_probe_collect();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (window_gamepad_event(e, gamepad_press))
            continue;
        if (window_replay_event(e))
            continue; // a replay's own keys
        if (e.type == SDL_KEYDOWN) {
            key_down(e.key);
            continue;
        }
        const bool drop = host.drop_text;
        host.drop_text = false;
        switch (e.type) {
        case SDL_QUIT:
            input_push_code(27);
            break;
        case SDL_TEXTINPUT:
            if (!drop)
                text_input(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            host.motion_seen = true;
            host.motion_x = e.motion.x;
            host.motion_y = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A click in a window that let the pointer go takes it back, and is no
            // click of the program's.
            if (host.pointer_free) {
                if (!host.paused) {
                    hold_pointer(true);
                    host.take_back_click = true;
                }
                break;
            }
            buttons_changed();
            break;
        case SDL_MOUSEBUTTONUP:
            if (host.take_back_click) {
                host.take_back_click = false;
                break;
            }
            if (!host.pointer_free)
                buttons_changed();
            break;
        case SDL_WINDOWEVENT:
            window_event(e.window);
            break;
        default:
            break;
        }
    }
    if (host.motion_seen)
        settle_pointer();
}

bool mouse_available() {
    return true;
}

const HostOps WINDOW_HOST = {
    .name = "window",
    .display_available = display_available,
    .video_mode_changed = video_mode_changed,
    .now_ns = emulated_now,
    .pass_time = pass_time,
    .present = present,
    .pump_events = pump_events,
    .delay = os_sleep_ms,
    .time_of_day = emulated_time_of_day,
    .calendar_seconds = os_calendar_seconds,
    .mouse_available = mouse_available,
    .console_write = nullptr,
};

} // namespace

void window_host_install(const WindowSettings& settings) {
    host.settings = settings;
    host.fullscreen = settings.fullscreen;
    host.pacing = Pacing{};
    host.start_of_day = os_local_time_of_day();
    host.start_clock_ns = window_clock_ns();
    window_signals_install();
    // A closed pipe or display connection is reported by the write that meets it.
    std::signal(SIGPIPE, SIG_IGN);
#ifdef __linux__
    // Wake-ups within a microsecond of the deadline, not the default 50.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
#endif
    // Large windows may go to a GPU: find out meanwhile whether there is one. The probe
    // forks, so it starts here, before SDL or the program start any thread.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const char* forced = std::getenv("SDL_RENDER_DRIVER");
    if (!(forced && *forced) && (!(chosen && *chosen) || SDL_strcasecmp(chosen, "x11") == 0) &&
        std::getenv("DISPLAY"))
        gpu_probe_start();
    platform_set_host(&WINDOW_HOST);
}

bool window_pause_slice() {
    if (!host.paused)
        return false;
    pump_events();
    if (!host.paused)
        return false;
    const int64_t now = os_monotonic_ns();
    if (now >= host.next_pause_repaint_ns) {
        present();
        host.next_pause_repaint_ns = now + PAUSE_REPAINT_NS;
    }
    os_sleep_ms(PAUSE_SLICE_MS);
    return host.paused;
}

bool window_paused() {
    return host.paused;
}

void window_set_paused(bool paused) {
    set_paused(paused);
}

bool window_pointer_free() {
    return host.pointer_free;
}

int window_take_screenshot_requests() {
    const int n = host.screenshot_requests;
    host.screenshot_requests = 0;
    return n;
}

const char* window_backend_name() {
    if (host.backend == BACKEND_SURFACE)
        return "surface";
    SDL_RendererInfo info;
    if (host.backend == BACKEND_RENDERER && host.renderer &&
        SDL_GetRendererInfo(host.renderer, &info) == 0)
        return info.name;
    return "";
}

void window_host_set_picture(WindowPicture picture, bool own_shape) {
    host.own_picture = picture;
    host.own_shape = own_shape;
}
