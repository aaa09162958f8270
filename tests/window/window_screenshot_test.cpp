// The names of the window's screenshots.
#include "hosts/window_screenshot.h"

#include <gtest/gtest.h>

namespace {

// Screenshot names carry the map's base name without its last extension, and leave that part out
// when the map name is empty.
TEST(WindowScreenshot, NamesCarryTheWorldAndTheFrame) {
    EXPECT_EQ(screenshot_name("", 777, 1234), "corvanta-777-1234.png");
    EXPECT_EQ(screenshot_name("MAP.PCX", 5, 1), "corvanta-MAP-5-1.png");
    EXPECT_EQ(screenshot_name("maps/alps.v2.pcx", 0, 70), "corvanta-alps.v2-0-70.png");
    EXPECT_EQ(screenshot_name("my map$1", 3, 9), "corvanta-my_map_1-3-9.png");
    // Nothing follows the slash, so the word map stands in.
    EXPECT_EQ(screenshot_name("maps/", 3, 9), "corvanta-map-3-9.png");
}

} // namespace
