// One corvanta-mkmap run: image in, map file out, figures on standard output.
#pragma once

#include "mkmap/mkmap_options.h"

// Returns the exit code; messages go to standard error.
int run_mkmap(const MkmapOptions& options);
