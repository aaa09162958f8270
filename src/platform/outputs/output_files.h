// Output files that are complete or absent: every file is written under a
// temporary name in its own directory and renamed into place once whole.
#pragma once

#include <cstddef>
#include <string>

// Writes `size` bytes as `path`; on failure nothing of it is left behind.
bool write_file_atomically(const std::string& path, const void* data, size_t size,
                           std::string& error);

// A file written piece by piece over a run (the trace); it appears under its
// name only at commit, and a run that ends before that leaves nothing.
struct StreamingOutput {
    std::string path; // the final name
    std::string temp; // the name written to while open
    int fd = -1;
    int slot = -1; // entry in the list of temporaries to remove on a signal
};
bool streaming_open(StreamingOutput& out, const std::string& path, std::string& error);
bool streaming_append(StreamingOutput& out, const std::string& bytes, std::string& error);
bool streaming_commit(StreamingOutput& out, std::string& error);
void streaming_abandon(StreamingOutput& out);

// Whether files can be made in the directory that `path` would be created in.
bool output_directory_ready(const std::string& path, std::string& error);
// Whether `dir` exists as a writable directory, or can be made in a writable parent.
bool dump_directory_ready(const std::string& dir, std::string& error);
// Makes `dir` if it is missing.
bool make_dump_directory(const std::string& dir, std::string& error);

// Removes the temporaries of files still being written when the process ends
// early (at exit, and on SIGINT, SIGTERM and SIGHUP).
void install_temp_cleanup();
