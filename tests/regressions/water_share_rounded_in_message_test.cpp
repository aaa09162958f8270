// "--water 99.9999999 cannot be met" was said as "--water 100", a share the
// option refuses. The message now gives the value as it was typed.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#ifdef CORVANTA_MKMAP_EXE
TEST(Regression, WaterShareRoundedInMessage) {
    TempDir dir;
    const std::string pgm = std::string("P5\n2 1\n255\n") + '\0' + '\xff';
    dir.write("two.pgm", std::vector<uint8_t>(pgm.begin(), pgm.end()));
    const std::string command = "cd '" + dir.path.string() +
                                "' && '" CORVANTA_MKMAP_EXE
                                "' two.pgm m.pcx --water 99.9999999 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    std::ifstream f(dir.path / "err.txt");
    std::stringstream err;
    err << f.rdbuf();
    EXPECT_NE(err.str().find("--water 99.9999999 cannot be met"), std::string::npos) << err.str();
}
#endif
