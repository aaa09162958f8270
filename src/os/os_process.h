// Process set-up that every program of ours does first.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that a file
// or connection opened later never becomes standard output by accident.
void os_ensure_standard_descriptors();
