// A screen picture encoded and written in one go.
#include "platform/outputs/screen_png.h"

#include "platform/outputs/output_files.h"
#include "platform/outputs/pictures.h"

#include <vector>

// Chains scaling, PNG encoding in memory and the atomic write. Encoding finishes before any file
// is opened, so a failure there leaves an existing file untouched.
bool write_screen_png(const std::string& path, const uint32_t* screen, int scale,
                      std::string& error) {
    RgbPicture picture;
    screen_picture(screen, scale, picture);
    std::vector<uint8_t> bytes;
    return encode_png(picture, bytes, error) &&
           write_file_atomically(path, bytes.data(), bytes.size(), error);
}
