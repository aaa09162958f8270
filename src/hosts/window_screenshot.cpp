// Screenshots are encoded on a thread of their own, so that a press of F12 costs
// the flight no retrace; the logic's thread only copies the page.
#include "hosts/window_screenshot.h"

#include "hosts/window_overlay.h"
#include "machine/host.h"
#include "outputs/screen_png.h"
#include "shell/hires_frames.h"

#include <cstdio>
#include <thread>

namespace {
std::thread writer; // the screenshot being written, if any
} // namespace

std::string screenshot_name(const std::string& map_file, uint32_t seed, uint32_t frame) {
    std::string name = "corvanta-";
    if (!map_file.empty()) {
        std::string base = map_file.substr(map_file.rfind('/') + 1);
        const size_t dot = base.rfind('.');
        if (dot != std::string::npos && dot > 0)
            base.resize(dot);
        // Only characters that need no quoting anywhere.
        for (char& c : base)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.'))
                c = '_';
        name += (base.empty() ? std::string("map") : base) + "-";
    }
    return name + std::to_string(seed) + "-" + std::to_string(frame) + ".png";
}

void screenshot_take(const std::string& path, bool high_resolution) {
    ScreenFrame screen;
    const uint8_t* picture = high_resolution ? hires_frames_picture() : nullptr;
    if (picture) {
        // The frame as corvanta-render --resolution shows it: the W x H picture.
        screen.width = hires_frames_width();
        screen.height = hires_frames_height();
        screen.indices.assign(picture, picture + static_cast<size_t>(screen.width) *
                                                     static_cast<size_t>(screen.height));
        vga_dac_contents(screen.dac);
    } else {
        capture_screen(screen);
    }
    screenshots_finish();
    writer = std::thread([path, screen = std::move(screen)] {
        std::string error;
        if (write_screen_png(path, screen, SCREENSHOT_SCALE, error)) {
            std::fprintf(stderr, "corvanta: screenshot %s\n", path.c_str());
            overlay_notice("saved " + path);
        } else {
            std::fprintf(stderr, "corvanta: no screenshot: %s\n", error.c_str());
            overlay_notice("no screenshot: " + error);
        }
    });
}

void screenshots_finish() {
    if (writer.joinable())
        writer.join();
}
