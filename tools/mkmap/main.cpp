// corvanta-mkmap: a height image or elevation raster made into a map file for corvanta.
#include "mkmap/mkmap_options.h"
#include "mkmap/mkmap_run.h"

#include <cstdio>
#include <cstring>

#ifndef CORVANTA_VERSION
#define CORVANTA_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    MkmapOptions options;
    std::string error;
    // --version alone, as every program of the project answers it.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("corvanta-mkmap %s\n", CORVANTA_VERSION);
        return 0;
    }
    switch (parse_mkmap_options(argc, argv, options, error)) {
    case MKMAP_PARSE_HELP:
        std::fputs(mkmap_usage(), stdout);
        return MKMAP_DONE;
    case MKMAP_PARSE_VERSION:
        std::printf("corvanta-mkmap %s\n", CORVANTA_VERSION);
        return MKMAP_DONE;
    case MKMAP_PARSE_ERROR:
        std::fprintf(stderr, "corvanta-mkmap: %s\n", error.c_str());
        return MKMAP_BAD_INPUT;
    case MKMAP_PARSE_OK:
        break;
    }
    return run_mkmap(options);
}
