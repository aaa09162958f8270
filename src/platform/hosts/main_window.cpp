// The program as a person runs it: the logic on the window host.
#include "platform/hosts/host_window.h"
#include "platform/hosts/os_process.h"
#include "shell/program.h"

int main() {
    os_ensure_standard_descriptors();
    window_host_install();
    return run_program();
}
