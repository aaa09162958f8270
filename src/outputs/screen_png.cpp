// A screen picture encoded and written in one go.
#include "outputs/screen_png.h"

#include "outputs/output_files.h"

#include <vector>

bool write_screen_png(const std::string& path, const ScreenFrame& frame, int scale,
                      std::string& error) {
    IndexedPicture picture;
    screen_indexed_picture(frame, scale, picture);
    std::vector<uint8_t> bytes;
    return encode_indexed_png(picture, bytes, error) &&
           write_file_atomically(path, bytes.data(), bytes.size(), error);
}
