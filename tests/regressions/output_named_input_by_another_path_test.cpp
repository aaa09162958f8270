// An output was kept from its inputs by comparing names, so "./x" against "x", a
// symbolic link or a hard link replaced the replayed flight file. Files are now compared
// by device and inode, and names still to be made by the path they will be made at.
#include "outputs/output_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(Regression, OutputNamedInputByAnotherPath) {
    TempDir dir;
    const std::string flight = dir.write("f.flight", {'x'});
    const std::string base = dir.path.string();
    ASSERT_EQ(::symlink(flight.c_str(), (base + "/link").c_str()), 0);
    ASSERT_EQ(::link(flight.c_str(), (base + "/hard").c_str()), 0);
    std::string error;
    for (const std::string& out : {base + "/./f.flight", base + "/link", base + "/hard",
                                   base + "/../" + dir.path.filename().string() + "/f.flight"}) {
        EXPECT_FALSE(
            run_files_distinct({{"--replay", flight, true}, {"--record", out, false}}, error))
            << out;
        EXPECT_NE(error.find("would overwrite an input, --replay"), std::string::npos) << error;
    }
    // Two outputs not made yet meet by the path they will be made at.
    EXPECT_FALSE(run_files_distinct(
        {{"--state", base + "/new.json", false}, {"--trace", base + "/./new.json", false}}, error));
    EXPECT_NE(error.find("name the same file"), std::string::npos) << error;
    // Inputs may meet (nothing is written), and different files pass.
    EXPECT_TRUE(run_files_distinct({{"--map", flight, true, true},
                                    {"--replay", base + "/link", true},
                                    {"--state", base + "/other.json", false},
                                    {"--png", "-", false},
                                    {"--raw", "-", false}},
                                   error))
        << error;
}
