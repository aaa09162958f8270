// GraphicsMagick took its configuration from MAGICK_CONFIGURE_PATH: a log.mgk
// there switched its logging on, onto the tool's standard error. It now starts
// with the MAGICK_* variables removed and its logging set off.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#ifdef CORVANTA_MKMAP_EXE
TEST(Regression, MagickConfiguredByEnvironment) {
    TempDir dir;
    const std::string log = "<?xml version=\"1.0\"?>\n<magicklog>\n<log events=\"All\" />\n"
                            "<log output=\"stderr\" />\n<log format=\"LOGGED %e\" />\n"
                            "</magicklog>\n";
    dir.write("log.mgk", std::vector<uint8_t>(log.begin(), log.end()));
    // A 2 x 2 one-plane PCX with a palette: GraphicsMagick decodes PCX.
    std::vector<uint8_t> pcx(128, 0);
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 1, pcx[10] = 1, pcx[65] = 1;
    pcx[66] = 2, pcx[68] = 1;
    for (uint8_t v : {0, 1, 2, 3})
        pcx.push_back(v);
    pcx.push_back(12);
    for (int i = 0; i < 768; ++i)
        pcx.push_back(static_cast<uint8_t>(i / 3));
    dir.write("h.pcx", pcx);
    const std::string d = dir.path.string();
    const std::string command = "cd '" + d + "' && MAGICK_CONFIGURE_PATH='" + d +
                                "' '" CORVANTA_MKMAP_EXE "' h.pcx m.pcx >/dev/null 2>err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream f(dir.path / "err.txt");
    std::stringstream err;
    err << f.rdbuf();
    EXPECT_EQ(err.str().find("LOGGED"), std::string::npos) << err.str().substr(0, 300);
}
#endif
