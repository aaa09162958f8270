// A signed 16-bit GeoTIFF with a sea floor below 0 and the no-data value -32768
// was read as unsigned: the sea floor and the holes became the highest ground, a
// world inside out. Signed heights are now read as signed, holes as no data.
#include "support/test_support.h"
#include "world/external_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef CORVANTA_MKMAP_EXE
TEST(Regression, SignedHeightsTurnedInsideOut) {
    if (std::system("command -v gdal_translate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no gdal_translate";
    TempDir dir;
    // West: sea floor at -400 m; east: land at 300 m; one hole in the sea.
    const std::string grid = "ncols 4\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                             "NODATA_value -32768\n-400 -32768 300 300\n-400 -400 300 300\n";
    dir.write("coast.asc", std::vector<uint8_t>(grid.begin(), grid.end()));
    const std::string command =
        "cd '" + dir.path.string() +
        "' && gdal_translate -q -ot Int16 coast.asc coast.tif && '" CORVANTA_MKMAP_EXE
        "' coast.tif m.pcx >out.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fresh_program();
    PcxImage image;
    ASSERT_EQ(read_pcx((dir.path / "m.pcx").c_str(), image), PCX_READ);
    EXPECT_EQ(image.pixels[0 * 512 + 100], 0);     // map x 0: the sea floor is the lowest
    EXPECT_EQ(image.pixels[511 * 512 + 100], 255); // map x 511: the land the highest
    EXPECT_EQ(image.pixels[128 * 512 + 400], 0);   // the hole, filled from the sea around it
}
#endif
