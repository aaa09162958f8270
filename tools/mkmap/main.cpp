// corvanta-mkmap: a height image or elevation raster made into a map file for corvanta.
#include "mkmap/mkmap_options.h"
#include "mkmap/mkmap_run.h"

#include <cstdio>

int main(int argc, char** argv) {
    MkmapOptions options;
    std::string error;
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
