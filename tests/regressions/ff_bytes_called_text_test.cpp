// A map file of 0xFF bytes was called "text" in the map warning: every byte at or
// above 0x20 passed for a character. Text is now printable ASCII or UTF-8.
#include "world/map_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(Regression, FfBytesCalledText) {
    const std::vector<uint8_t> ff(600, 0xFF);
    EXPECT_EQ(map_header_fault(ff.data(), 128, ff.size(), 0xFF), "a file of another kind");
    const std::vector<uint8_t> latin1 = {'c', 'a', 'f', 0xE9, '\n'}; // not UTF-8
    EXPECT_EQ(map_header_fault(latin1.data(), latin1.size(), latin1.size(), 0),
              "a file of another kind");
    const std::vector<uint8_t> utf8 = {'c', 'a', 'f', 0xC3, 0xA9, '\n', 0xE2, 0x82}; // cut short
    EXPECT_EQ(map_header_fault(utf8.data(), utf8.size(), 1000, 0), "text");
}
