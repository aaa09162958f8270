// How the machine finds a file by name, in the DOS manner: the name as given, else a
// file in the same directory whose name differs from it only in letter case. The
// program's file calls (machine/platform.h) find files so; the map file's check uses
// it to look at the file the program will read.
#pragma once

#include <string>

// The existing path that names `name`, or "" when nothing does.
std::string file_find(const char* name);
