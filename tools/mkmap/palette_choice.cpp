#include "mkmap/palette_choice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

bool choose_map_palette(const std::string& choice, MapPalette& out, std::string& error) {
    if (named_map_palette(choice, out))
        return true;
    struct stat st;
    if (::stat(choice.c_str(), &st) != 0) {
        error = "--palette: cannot open '" + choice + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "--palette: '" + choice + "' is not a file";
        return false;
    }
    if (st.st_size != static_cast<off_t>(sizeof out.rgb)) {
        error = "--palette: '" + choice + "' holds " + std::to_string(st.st_size) +
                " bytes; a palette file holds 768 (256 entries of red, green, blue)";
        return false;
    }
    std::FILE* f = std::fopen(choice.c_str(), "rb");
    if (!f) {
        error = "--palette: cannot open '" + choice + "': " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes(sizeof out.rgb + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (!dac_map_palette(bytes.data(), got, choice, out, error)) {
        error = "--palette: " + error;
        return false;
    }
    return true;
}
