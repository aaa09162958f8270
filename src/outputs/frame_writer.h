// Numbered frames (PNG or raw indices) encoded and written on worker threads, so
// that a sequence of every frame costs little more than the flight itself.
#pragma once

#include "outputs/pictures.h"

#include <cstdint>
#include <string>

struct FrameJob {
    std::string name; // the file to write, complete or absent
    bool png = false; // else the raw indices
    int scale = 0;    // for a PNG, as screen_indexed_picture takes it
    ScreenFrame frame;
};

// Starts `threads` workers (0: as many as suit the machine).
void frame_writer_start(int threads = 0);
// Hands a frame over; waits while the workers are that far behind. False once a
// write has failed (the frame is then dropped).
bool frame_writer_submit(FrameJob& job);
// True after a failed write; the message of the first one.
bool frame_writer_failed(std::string* error = nullptr);
// Waits for every frame handed over and stops the workers; false after a failed write.
bool frame_writer_finish(std::string& error);
