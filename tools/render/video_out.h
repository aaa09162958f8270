// A video made by piping raw RGB frames to ffmpeg: no picture files on the way,
// the encoder's own threads do the work. The file is complete or absent.
#pragma once

#include "outputs/output_files.h"
#include "outputs/pictures.h"

#include <string>
#include <vector>

struct VideoOut {
    std::string path;
    int pid = -1;         // ffmpeg
    int pipe = -1;        // its standard input
    int errors = -1;      // its standard error, kept to be shown only when it matters
    StreamingOutput file; // the unnamed file (or temporary) ffmpeg writes, put in place
                          // when it succeeds
    int scale = 0, width = 0, height = 0;
    std::vector<uint8_t> rgb; // one frame
    uint32_t frames = 0;
};

// The ffmpeg that --video runs (the first on the PATH); false when there is none.
bool find_ffmpeg(std::string& program, std::string& error);
// Starts ffmpeg for `path` (.mp4, .webm, .mkv, or "-" for Matroska on standard output),
// for frames of width x height: the screen at `scale`, or pictures of that size.
bool video_open(VideoOut& v, const std::string& ffmpeg, const std::string& path, int scale,
                int width, int height, std::string& error);
bool video_frame(VideoOut& v, const ScreenFrame& frame, std::string& error);
// Ends the stream, waits for ffmpeg and puts the file in place.
bool video_close(VideoOut& v, std::string& error);
// Stops ffmpeg and leaves nothing.
void video_abandon(VideoOut& v);
