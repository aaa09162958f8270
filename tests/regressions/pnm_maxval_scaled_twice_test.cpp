// A binary PGM whose maxval was neither 255 nor 65535 was scaled once too often
// and clipped: a ramp 0, 10, ..., 100 at maxval 100 gave heights 0, 78, 162, 240,
// 255, 255, ... Its samples are now taken as they are: v * 255 / maxval.
#include "support/test_support.h"
#include "world/external_map.h"
#include "world/world_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#ifdef CORVANTA_MKMAP_EXE
TEST(Regression, PnmMaxvalScaledTwice) {
    TempDir dir;
    std::string pgm = "P5\n11 11\n100\n";
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            pgm += static_cast<char>(10 * x);
    dir.write("ramp.pgm", std::vector<uint8_t>(pgm.begin(), pgm.end()));
    const std::string command =
        "cd '" + dir.path.string() + "' && '" CORVANTA_MKMAP_EXE "' ramp.pgm m.pcx >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fresh_program();
    PcxImage image;
    ASSERT_EQ(read_pcx((dir.path / "m.pcx").c_str(), image), PCX_READ);
    // 11 columns grown to 512: the first and last cells keep the ends, the middle the middle.
    EXPECT_EQ(image.pixels[0 * 512 + 300], 0);     // map x 0
    EXPECT_EQ(image.pixels[511 * 512 + 300], 255); // map x 511
    EXPECT_NEAR(image.pixels[256 * 512 + 300], 128, 2);
}
#endif
