// The high-resolution options that corvanta and corvanta-render share:
// --resolution WxH, --detail R, --threads N and --aspect wide|stretch.
#pragma once

#include "views/hires_view.h"

#include <cstdint>
#include <string>

struct ResolutionOptions {
    bool given = false;  // --resolution was given
    bool native = false; // --resolution native: the window's own size
    int32_t width = 0, height = 0;
    int32_t detail = 0;  // samples per cell along each axis; 0: as dense as the pixels
    int32_t threads = 0; // 0: one per core
    // wide: a picture that is not 4:3 shows more of the view at the 4:3 scale, the
    // instruments at their corners; stretch: the 4:3 picture stretched to it.
    HiresAspect aspect = HIRES_ASPECT_WIDE;
    bool detail_given = false, threads_given = false, aspect_given = false;
};

// One of the four options and its value into `options`; false with a reason in
// `error` for a bad value. native_allowed: whether "native" is a size here.
bool parse_resolution_option(const std::string& name, const std::string& value, bool native_allowed,
                             ResolutionOptions& options, std::string& error);
bool is_resolution_option(const std::string& name);
// --detail, --threads and --aspect mean something only with --resolution.
bool resolution_options_consistent(const ResolutionOptions& options, std::string& error);
// The detail to draw with: the given one, else as dense as the pixels.
int32_t resolution_detail(const ResolutionOptions& options, int32_t width);
