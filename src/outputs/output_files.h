// Output files that are complete or absent: every file is written unnamed (or
// under a short temporary name) in its target's directory and put in place once
// whole. "-" names standard output. A symbolic link is followed: its target is
// written. An existing target that is not a regular file is refused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// True for the name "-", standard output.
bool is_standard_output(const std::string& path);
// The descriptor that "-" writes to (1 unless a tool moved standard output).
void set_standard_output_descriptor(int fd);
int standard_output_descriptor();

// Whether `path` can be written: "-", or a name whose directory exists and is
// writable, that is no longer than a directory entry may be, and that names
// nothing yet, a regular file, or a symbolic link to one.
bool output_directory_ready(const std::string& path, std::string& error);

// Writes `size` bytes as `path`; on failure nothing of it is left behind.
bool write_file_atomically(const std::string& path, const void* data, size_t size,
                           std::string& error);

// A file written piece by piece over a run (the trace); it appears under its
// name only at commit, and a run that ends before that leaves nothing. On "-"
// the pieces go to standard output as they come.
struct StreamingOutput {
    std::string path;   // the name asked for
    std::string target; // the file that is replaced (symbolic links followed)
    std::string temp;   // the temporary's name, when the file system has no unnamed ones
    int fd = -1;
    int slot = -1; // entry in the list of temporaries to remove on a signal
    bool standard_output = false;
    bool placed = false;   // already under its name, still written (a recording)
    std::string copy_temp; // an unnamed file that cannot be linked: copied here at commit
};
bool streaming_open(StreamingOutput& out, const std::string& path, std::string& error);
bool streaming_append(StreamingOutput& out, const std::string& bytes, std::string& error);
bool streaming_append(StreamingOutput& out, const void* data, size_t size, std::string& error);
bool streaming_commit(StreamingOutput& out, std::string& error);
void streaming_abandon(StreamingOutput& out);
// Puts the file under its name now and keeps it open for more: what is appended
// afterwards lands in the named file. With `replace` false an existing name is
// left alone and the call fails (EEXIST); a placed file is never removed again.
bool streaming_place_early(StreamingOutput& out, bool replace, std::string& error);
// The name another process may open to write the same file (an absolute path:
// /proc/self/fd/N for an unnamed file, valid in a child that has the descriptor as
// N), or "" when it has none.
std::string streaming_shared_name(const StreamingOutput& out, int child_fd);

// A named temporary beside `path`'s target for a writer that needs a name (another
// process); removed on a signal until committed over the target or abandoned.
bool named_temp_open(StreamingOutput& out, const std::string& path, std::string& error);

// Whether `dir` exists as a writable directory, or can be made in a writable parent,
// and each of `names` in it can be written (nothing there, or a regular file).
bool dump_directory_ready(const std::string& dir, const std::vector<std::string>& names,
                          std::string& error);
// Makes `dir` if it is missing.
bool make_dump_directory(const std::string& dir, std::string& error);

// Removes the temporaries of files still being written when the process ends early:
// at exit and on every signal whose default is to end the process (a file size
// limit is made a write error instead, reported like any other).
void install_temp_cleanup();
// A child process (the video encoder) that is stopped on such a signal too.
void set_cleanup_child(int pid);

// ---- files that must not meet -----------------------------------------------------
// A file a run reads or writes, under the option that names it.
struct RunFile {
    std::string option; // "--map", "--record", ...
    std::string path;   // "-" and "" are skipped
    bool input = false;
    bool any_case = false; // an input found whatever the letter case of its last part
};
// Whether no output is an input or another output: existing files compared by device
// and inode (symbolic links followed), names still to be made by the path they will
// be made at. False with the first two that meet.
bool run_files_distinct(const std::vector<RunFile>& files, std::string& error);
