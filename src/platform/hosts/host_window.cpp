// The window host: shows the emulated VGA in a resizable SDL window, paces the
// retrace at mode 13h's 70.086 Hz from a monotonic clock, and turns host keys
// and mouse motion into DOS key codes and mouse-driver positions.
#include "platform/hosts/host_window.h"

#include "platform/hosts/os_time.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Everything the window host owns.
struct WindowHost {
    bool sdl_ready = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;  // 320 x 200, the picture as the VGA shows it
    SDL_Texture* scaled = nullptr; // integer multiple of the picture, nearest-neighbour
    int scaled_w = 0, scaled_h = 0;
    bool fullscreen = false;
    bool accelerated = false; // the renderer draws on the GPU
    uint32_t pixels[PICTURE_PIXELS];
    WindowPicture picture = nullptr; // a picture of its own instead of the page
    SDL_Texture* picture_frame = nullptr;
    int picture_w = 0, picture_h = 0;
    std::vector<uint32_t> picture_pixels;
};
WindowHost host;

constexpr int DEFAULT_WIDTH = 960;
constexpr int DEFAULT_HEIGHT = 720;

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
        // Small windows are drawn without a GL stack (see choose_renderer).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
            *why = "no display could be opened";
            return false;
        }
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

// The 4:3 rectangle the picture fills inside an area, centred.
SDL_Rect picture_rect(int w, int h) {
    SDL_Rect r;
    if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
        r.h = h;
        r.w = h * 4 / 3;
    } else {
        r.w = w;
        r.h = w * 3 / 4;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

void drop_renderer();

void close_window() {
    drop_renderer();
    if (host.window)
        SDL_DestroyWindow(host.window);
    host.window = nullptr;
    SDL_StopTextInput();
}

// Window areas up to this many output pixels are scaled on the CPU by SDL's software
// renderer, which needs no GL stack in memory; larger ones go to the GPU.
constexpr int64_t SOFTWARE_AREA_LIMIT = 1280LL * 960;

void drop_renderer() {
    if (host.scaled)
        SDL_DestroyTexture(host.scaled);
    if (host.frame)
        SDL_DestroyTexture(host.frame);
    if (host.picture_frame)
        SDL_DestroyTexture(host.picture_frame);
    host.picture_frame = nullptr;
    host.picture_w = host.picture_h = 0;
    if (host.renderer)
        SDL_DestroyRenderer(host.renderer);
    host.scaled = host.frame = nullptr;
    host.renderer = nullptr;
    host.scaled_w = host.scaled_h = 0;
}

void make_renderer(bool accelerated) {
    drop_renderer();
    if (accelerated)
        host.renderer = SDL_CreateRenderer(host.window, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!host.renderer)
        host.renderer = SDL_CreateRenderer(host.window, -1, SDL_RENDERER_SOFTWARE);
    if (!host.renderer)
        host.renderer = SDL_CreateRenderer(host.window, -1, 0);
    if (!host.renderer)
        return;
    SDL_RendererInfo info;
    host.accelerated = SDL_GetRendererInfo(host.renderer, &info) == 0 &&
                       (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    host.frame = SDL_CreateTexture(host.renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, PICTURE_WIDTH, PICTURE_HEIGHT);
    SDL_SetTextureScaleMode(host.frame, SDL_ScaleModeNearest);
}

// The renderer that suits the window's size now; a user's SDL_RENDER_DRIVER always wins.
void choose_renderer() {
    if (!host.window)
        return;
    if (host.renderer && (host.accelerated || std::getenv("SDL_RENDER_DRIVER")))
        return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(host.window, &w, &h);
    const bool big = static_cast<int64_t>(w) * h > SOFTWARE_AREA_LIMIT;
    if (!host.renderer)
        make_renderer(big || std::getenv("SDL_RENDER_DRIVER"));
    else if (big)
        make_renderer(true);
}

void open_window() {
    if (host.window || !host.sdl_ready)
        return;
    host.window =
        SDL_CreateWindow("Corvanta", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DEFAULT_WIDTH,
                         DEFAULT_HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!host.window)
        return;
    if (host.fullscreen)
        SDL_SetWindowFullscreen(host.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    choose_renderer();
    if (!host.renderer) {
        close_window();
        return;
    }
    SDL_ShowCursor(SDL_DISABLE); // the program draws its own sight
    SDL_StartTextInput();
    SDL_SetRenderDrawColor(host.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host.renderer);
    SDL_RenderPresent(host.renderer);
}

void video_mode_changed(uint8_t mode) {
    if (mode == 0x13)
        open_window();
    else
        close_window();
}

void pass_time(uint8_t status, int64_t next_edge_ns) {
    // Sleep most of the way to the next retrace; the caller's polling spins the rest,
    // which holds the period far more precisely than a sleep alone.
    if (status != 0)
        return;
    const int64_t remaining = next_edge_ns - os_monotonic_ns();
    if (remaining > 2000000)
        SDL_Delay(static_cast<uint32_t>((remaining - 1500000) / 1000000));
}

// A picture of its own through the DAC, scaled smoothly into the 4:3 area.
bool present_picture(const SDL_Rect& dst) {
    int w = 0, h = 0;
    const uint8_t* indices = host.picture(dst.w, dst.h, &w, &h);
    if (!indices || w <= 0 || h <= 0)
        return false;
    if (!host.picture_frame || w != host.picture_w || h != host.picture_h) {
        if (host.picture_frame)
            SDL_DestroyTexture(host.picture_frame);
        host.picture_frame = SDL_CreateTexture(host.renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!host.picture_frame)
            return false;
        SDL_SetTextureScaleMode(host.picture_frame, SDL_ScaleModeLinear);
        host.picture_w = w;
        host.picture_h = h;
        host.picture_pixels.resize(static_cast<size_t>(w) * h);
    }
    uint8_t dac[768];
    vga_dac_contents(dac);
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | (uint32_t{dac_to_8bit(dac[3 * i])} << 16) |
                     (uint32_t{dac_to_8bit(dac[3 * i + 1])} << 8) | dac_to_8bit(dac[3 * i + 2]);
    uint32_t* out = host.picture_pixels.data();
    const size_t count = host.picture_pixels.size();
    for (size_t i = 0; i < count; ++i)
        out[i] = colours[indices[i]];
    SDL_UpdateTexture(host.picture_frame, nullptr, out, w * 4);
    SDL_SetRenderDrawColor(host.renderer, 0, 0, 0, 255);
    SDL_RenderClear(host.renderer);
    SDL_RenderCopy(host.renderer, host.picture_frame, nullptr, &dst);
    SDL_RenderPresent(host.renderer);
    return true;
}

// Nearest-neighbour to the next integer multiple, then smooth to the window:
// sharp pixels without uneven rows at any window size.
void present() {
    choose_renderer();
    if (!host.renderer || !host.frame)
        return;
    if (host.picture) {
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(host.renderer, &out_w, &out_h);
        if (present_picture(picture_rect(out_w, out_h)))
            return;
    }
    vga_displayed_rgb(host.pixels);
    SDL_UpdateTexture(host.frame, nullptr, host.pixels, PICTURE_WIDTH * 4);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(host.renderer, &out_w, &out_h);
    const SDL_Rect dst = picture_rect(out_w, out_h);
    const int want_w = PICTURE_WIDTH * ((dst.w + PICTURE_WIDTH - 1) / PICTURE_WIDTH);
    const int want_h = PICTURE_HEIGHT * ((dst.h + PICTURE_HEIGHT - 1) / PICTURE_HEIGHT);
    if (want_w != host.scaled_w || want_h != host.scaled_h) {
        if (host.scaled)
            SDL_DestroyTexture(host.scaled);
        host.scaled = SDL_CreateTexture(host.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, want_w, want_h);
        if (host.scaled)
            SDL_SetTextureScaleMode(host.scaled, SDL_ScaleModeLinear);
        host.scaled_w = want_w;
        host.scaled_h = want_h;
    }
    SDL_SetRenderDrawColor(host.renderer, 0, 0, 0, 255);
    if (host.scaled && SDL_SetRenderTarget(host.renderer, host.scaled) == 0) {
        SDL_RenderCopy(host.renderer, host.frame, nullptr, nullptr);
        SDL_SetRenderTarget(host.renderer, nullptr);
        SDL_RenderClear(host.renderer);
        SDL_RenderCopy(host.renderer, host.scaled, nullptr, &dst);
    } else {
        SDL_RenderClear(host.renderer);
        SDL_RenderCopy(host.renderer, host.frame, nullptr, &dst);
    }
    SDL_RenderPresent(host.renderer);
}

// Scan codes of keys that have no character, as DOS reports them after a 0.
int extended_scan(SDL_Scancode sc, bool numlock) {
    switch (sc) {
    case SDL_SCANCODE_UP:
        return 0x48;
    case SDL_SCANCODE_DOWN:
        return 0x50;
    case SDL_SCANCODE_LEFT:
        return 0x4B;
    case SDL_SCANCODE_RIGHT:
        return 0x4D;
    case SDL_SCANCODE_HOME:
        return 0x47;
    case SDL_SCANCODE_END:
        return 0x4F;
    case SDL_SCANCODE_PAGEUP:
        return 0x49;
    case SDL_SCANCODE_PAGEDOWN:
        return 0x51;
    case SDL_SCANCODE_INSERT:
        return 0x52;
    case SDL_SCANCODE_DELETE:
        return 0x53;
    case SDL_SCANCODE_F11:
        return 0x85;
    case SDL_SCANCODE_F12:
        return 0x86;
    default:
        break;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return 0x3B + (sc - SDL_SCANCODE_F1);
    if (numlock)
        return -1; // keypad digits then arrive as text
    switch (sc) {
    case SDL_SCANCODE_KP_8:
        return 0x48;
    case SDL_SCANCODE_KP_2:
        return 0x50;
    case SDL_SCANCODE_KP_4:
        return 0x4B;
    case SDL_SCANCODE_KP_6:
        return 0x4D;
    case SDL_SCANCODE_KP_5:
        return 0x4C;
    case SDL_SCANCODE_KP_7:
        return 0x47;
    case SDL_SCANCODE_KP_9:
        return 0x49;
    case SDL_SCANCODE_KP_1:
        return 0x4F;
    case SDL_SCANCODE_KP_3:
        return 0x51;
    case SDL_SCANCODE_KP_0:
        return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x53;
    default:
        return -1;
    }
}

void toggle_fullscreen() {
    host.fullscreen = !host.fullscreen;
    if (host.window)
        SDL_SetWindowFullscreen(host.window, host.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void key_down(const SDL_KeyboardEvent& k) {
    const SDL_Scancode sc = k.keysym.scancode;
    const uint16_t mod = k.keysym.mod;
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
        if (!k.repeat)
            toggle_fullscreen();
        return;
    }
    switch (sc) {
    case SDL_SCANCODE_ESCAPE:
        input_push_code(27);
        return;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        input_push_code(13);
        return;
    case SDL_SCANCODE_BACKSPACE:
        input_push_code(8);
        return;
    case SDL_SCANCODE_TAB:
        input_push_code(9);
        return;
    default:
        break;
    }
    const int scan = extended_scan(sc, (mod & KMOD_NUM) != 0);
    if (scan >= 0) {
        input_push_extended(static_cast<uint8_t>(scan));
        return;
    }
    // Control with a letter gives its control code, as on DOS (no text arrives for it).
    if ((mod & KMOD_CTRL) && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        input_push_code(static_cast<uint8_t>(1 + (sc - SDL_SCANCODE_A)));
}

void text_input(const char* text) {
    // Printable ASCII reaches the program as its code; other characters have none here.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 32 && *p < 127)
            input_push_code(*p);
}

void mouse_moved(int wx, int wy) {
    if (!host.window)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(host.window, &w, &h);
    const SDL_Rect r = picture_rect(w, h);
    if (r.w <= 0 || r.h <= 0)
        return;
    // The driver's default range: 0..639 across, 0..199 down, clamped at the picture's edges.
    input_set_mouse_position((wx - r.x) * 640 / r.w, (wy - r.y) * 200 / r.h);
}

void pump_events() {
    if (!host.sdl_ready)
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            input_push_code(27);
            break;
        case SDL_KEYDOWN:
            key_down(e.key);
            break;
        case SDL_TEXTINPUT:
            text_input(e.text.text);
            break;
        case SDL_MOUSEMOTION:
            mouse_moved(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const uint32_t b = SDL_GetMouseState(nullptr, nullptr);
            uint16_t word = 0;
            if (b & SDL_BUTTON_LMASK)
                word |= 1;
            if (b & SDL_BUTTON_RMASK)
                word |= 2;
            if (b & SDL_BUTTON_MMASK)
                word |= 4;
            input_set_mouse_buttons(word);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                input_push_code(27);
            break;
        default:
            break;
        }
    }
}

bool mouse_available() {
    return true;
}

const HostOps WINDOW_HOST = {
    .name = "window",
    .display_available = display_available,
    .video_mode_changed = video_mode_changed,
    .now_ns = os_monotonic_ns,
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

void window_host_install() {
    platform_set_host(&WINDOW_HOST);
}

void window_host_set_picture(WindowPicture picture) {
    host.picture = picture;
}
