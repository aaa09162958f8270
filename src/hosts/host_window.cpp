// The window host: shows the emulated VGA in a resizable SDL window, paces the
// retrace at mode 13h's 70.086 Hz from a monotonic clock, and turns host keys
// and mouse motion into DOS key codes and mouse-driver positions.
#include "hosts/host_window.h"

#include "hosts/window_flights.h"
#include "hosts/window_gpu_probe.h"
#include "hosts/window_keys.h"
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
    std::vector<uint32_t> own_rgb;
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
    Pacing pacing;
    uint32_t picture[PICTURE_PIXELS];
};
WindowHost host;

volatile sig_atomic_t hangup_received = 0; // set by SIGHUP, read by the event pump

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

void on_hangup(int) {
    hangup_received = 1;
}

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

bool display_available(const char** why) {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    // No display named anywhere: say so without waking SDL, which would only fall back
    // to an invisible driver (and complain about the session on the way).
    if (!host.sdl_ready && !(chosen && *chosen) && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        *why = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY names one)";
        return false;
    }
    if (!host.sdl_ready) {
        // The window surface is SDL's plain X11 image, not a texture behind its back.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            *why = "no display could be opened";
            return false;
        }
#ifdef CORVANTA_X11
        XSetIOErrorHandler(on_display_lost);
#endif
        std::atexit(SDL_Quit);
        host.sdl_ready = true;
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

void open_window() {
    if (host.window || !host.sdl_ready)
        return;
    const std::string title = host.settings.title ? host.settings.title() : "Corvanta";
    host.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   host.settings.width, host.settings.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!host.window)
        return;
    if (host.fullscreen)
        set_fullscreen(true);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(host.window, &w, &h);
    choose_backend(w, h);
    if (host.backend == BACKEND_NONE) {
        close_window();
        return;
    }
    SDL_ShowCursor(SDL_DISABLE); // the program draws its own sight
    // Confined while the window has the focus, so steering never stops at its edge;
    // SDL lets go whenever the focus leaves (Alt+Tab) and takes it again on return.
    SDL_SetWindowMouseGrab(host.window, SDL_TRUE);
    SDL_StartTextInput();
    pointer_on_screen(host.pointer_x, host.pointer_y);
    pointer_over_window(host.window_x, host.window_y);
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
    int64_t t = window_clock_ns() - p.behind_ns; // a replay's clock may run fast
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
    const int64_t wake = next_edge_ns - WAKE_MARGIN_NS + p.behind_ns;
    if (wake > window_clock_ns())
        window_sleep_until_clock(wake);
}

// ---- presenting -----------------------------------------------------------------

// What one presentation shows: the page (320 x 200) or a picture of the program's own.
struct Source {
    const uint32_t* pixels;
    int width, height;
    ScalePlan* plan;
    Scaling scaling;
    bool own_shape = false;
};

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
    scale_picture(*src.plan, src.pixels, reinterpret_cast<uint32_t*>(origin), s->pitch / 4);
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
            scale_picture(*src.plan, src.pixels, static_cast<uint32_t*>(pixels), pitch / 4);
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
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (uint32_t{dac_to_8bit(dac[3 * i])} << 16) |
                     (uint32_t{dac_to_8bit(dac[3 * i + 1])} << 8) | dac_to_8bit(dac[3 * i + 2]);
    host.own_rgb.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    for (size_t i = 0; i < host.own_rgb.size(); ++i)
        host.own_rgb[i] = colours[indices[i]];
    src = Source{host.own_rgb.data(), pw, ph, &host.own_plan, SCALING_SMOOTH, host.own_shape};
    return true;
}

// The displayed page through the DAC, once per retrace that latched a new frame.
void present() {
    if (!host.window)
        return;
    if (SDL_GetWindowFlags(host.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))
        return; // nobody can see it
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(host.window, &w, &h);
    choose_backend(w, h);
    Source src{host.picture, PICTURE_WIDTH, PICTURE_HEIGHT, &host.plan, host.settings.scaling};
    if (!own_picture(w, h, src))
        vga_displayed_rgb(host.picture);
    if (host.backend == BACKEND_SURFACE)
        present_surface(src);
    else if (host.backend == BACKEND_RENDERER)
        present_renderer(src);
}

// ---- input ------------------------------------------------------------------------

void key_down(const SDL_KeyboardEvent& k) {
    const KeyAction a = key_action(k.keysym.scancode, k.keysym.mod);
    host.drop_text = a.brings_text;
    switch (a.kind) {
    case KEY_CODE:
        input_push_code(a.code);
        break;
    case KEY_EXTENDED:
        input_push_extended(a.code);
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
    if (!host.window)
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
        input_push_code(27);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        host.full_update = true;
        break;
    default:
        break;
    }
}

void pump_events() {
    if (!host.sdl_ready)
        return;
    if (hangup_received) {
        hangup_received = 0;
        input_push_code(27); // a hang-up ends the flight as Escape does
    }
    gpu_probe_collect();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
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
        case SDL_MOUSEBUTTONUP:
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
    .time_of_day = os_local_time_of_day,
    .calendar_seconds = os_calendar_seconds,
    .mouse_available = mouse_available,
    .console_write = nullptr,
};

} // namespace

void window_host_install(const WindowSettings& settings) {
    host.settings = settings;
    host.fullscreen = settings.fullscreen;
    host.pacing = Pacing{};
    // As SDL does for SIGINT and SIGTERM: a hang-up that was ignored (nohup) stays so.
    struct sigaction hup {};
    if (sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN) {
        hup = {};
        hup.sa_handler = on_hangup;
        sigemptyset(&hup.sa_mask);
        sigaction(SIGHUP, &hup, nullptr);
    }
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
