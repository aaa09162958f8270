// corvanta's settings file: $XDG_CONFIG_HOME/corvanta/corvanta.conf (else
// ~/.config/corvanta/corvanta.conf), a commented "key = value" file. Read at start,
// under the command line's options (which win for one run); written whole, or not at
// all, when a setting changes in the window and at exit.
#pragma once

#include "hosts/window_gamepad.h"
#include "hosts/window_options.h"

#include <string>

struct WindowConfig {
    int width = 960, height = 720;
    Scaling scaling = SCALING_SHARP;
    bool fullscreen = false;
    std::string resolution = "off"; // off, WxH or native
    std::string detail = "auto";    // auto or 1..8
    std::string threads = "auto";   // auto or a count
    bool pause_on_focus_loss = false;
    PadMap gamepad = pad_default_map();
};

// The file's place, or "" when there is none (no XDG_CONFIG_HOME and no HOME).
std::string window_config_default_path();
// Reads `path` into `config` (which keeps its defaults where the file says nothing).
// A missing file is no fault. Otherwise false, `warning` the one line to show, and
// the settings of the broken line keep their defaults.
bool window_config_read(const std::string& path, WindowConfig& config, std::string& warning);
// The file's whole text for `config`.
std::string window_config_text(const WindowConfig& config);
// Writes the file complete or not at all (its folder made if need be).
bool window_config_write(const std::string& path, const WindowConfig& config, std::string& error);
// The settings as the options' starting values; the command line is parsed over them.
void window_config_apply(const WindowConfig& config, WindowOptions& options);
