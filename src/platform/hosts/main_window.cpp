// The program as a person runs it: the logic on the window host.
#include "platform/hosts/host_window.h"
#include "shell/program.h"

int main() {
    window_host_install();
    return run_program();
}
