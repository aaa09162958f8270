// Lets tests and tools collect what the logic writes to the console, byte for byte.
#pragma once

#include <string>

// Pass nullptr to write to the real streams again.
void console_set_capture(std::string* out, std::string* err);
