// Clock, delay, process exit and host selection.
#include "machine/host.h"

#include <cstdio>
#include <cstdlib>

namespace {
const HostOps* current_host = nullptr; // the host every platform call goes to
void (*exit_handler)(int) = nullptr;   // tests may intercept process_exit
const char* exit_note = nullptr;       // a plain-words reason shown when a failure ends the program
} // namespace

void platform_set_host(const HostOps* host) {
    current_host = host;
    vga_reset();
}

const HostOps* platform_host() {
    return current_host;
}

void platform_set_exit_handler(void (*handler)(int)) {
    exit_handler = handler;
}

TimeOfDay read_time_of_day() {
    return current_host->time_of_day();
}
uint32_t calendar_seconds() {
    return current_host->calendar_seconds();
}

void delay_ms(uint32_t milliseconds) {
    vga_scan_out_if_due();
    current_host->delay(milliseconds);
}

void platform_set_exit_note(const char* note) {
    exit_note = note;
}

void process_exit(int code) {
    if (code != 0 && exit_note) {
        console_printf(CONSOLE_ERR, "corvanta: %s\n", exit_note);
        exit_note = nullptr;
    }
    console_flush(CONSOLE_OUT);
    console_flush(CONSOLE_ERR);
    if (exit_handler)
        exit_handler(code);
    std::exit(code);
}
