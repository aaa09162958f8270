// corvanta-render: the program without a window, driven by its options.
#include "os/os_process.h"
#include "render/render_options.h"
#include "render/render_run.h"

#include <cstdio>
#include <cstring>

#ifndef CORVANTA_VERSION
#define CORVANTA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    os_ensure_standard_descriptors();
    RenderOptions options;
    std::string error;
    // --version alone, as every program of the project answers it.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("corvanta-render %s\n", CORVANTA_VERSION);
        return 0;
    }
    switch (parse_render_options(argc, argv, options, error)) {
    case PARSE_HELP:
        std::fputs(render_usage(), stdout);
        return 0;
    case PARSE_ERROR:
        std::fprintf(stderr, "corvanta-render: %s\n", error.c_str());
        return RENDER_BAD_USAGE;
    case PARSE_OK:
        break;
    }
    return run_render(options);
}
