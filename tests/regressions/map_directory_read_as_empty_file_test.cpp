// A MAP.PCX that is a directory was once opened and read as a file of no bytes, so the
// world came out of an empty image. Only regular files open now: a directory of that
// name is a map that cannot be read, with the program's message for it.
#include "support/test_support.h"
#include "world/external_map.h"

#include <gtest/gtest.h>

TEST(Regression, MapDirectoryReadAsEmptyFile) {
    fresh_program();
    TempDir dir;
    std::filesystem::create_directory(dir.path / "MAP.PCX");
    PcxImage image{};
    EXPECT_EQ(read_pcx((dir.path / "MAP.PCX").c_str(), image), PCX_CANT_OPEN);
    EXPECT_TRUE(image.pixels.empty());
}
