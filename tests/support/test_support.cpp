#include "support/test_support.h"

#include "platform/console_capture.h"
#include "shell/flight_state.h"
#include "shell/program.h"

void fresh_program(const HeadlessConfig& config) {
    headless_install(config);
    reset_program_state();
}

int run_program_observed(void (*after_world)(), void (*after_pass)()) {
    program_make_world();
    if (after_world)
        after_world();
    program_begin_flight();
    while (!flight.quit_requested) {
        program_pass();
        if (after_pass)
            after_pass();
    }
    return program_finish();
}

ConsoleCapture::ConsoleCapture() {
    console_set_capture(&out, &err);
}
ConsoleCapture::~ConsoleCapture() {
    console_set_capture(nullptr, nullptr);
}

std::string displayed_indices() {
    std::string s(PICTURE_PIXELS, '\0');
    vga_displayed_indices(reinterpret_cast<uint8_t*>(s.data()));
    return s;
}

void press_script_keys(const std::vector<int>& keys) {
    for (int k : keys) {
        if (k < 0)
            headless_press_extended(static_cast<uint8_t>(-k));
        else
            headless_press(static_cast<uint8_t>(k));
    }
}
