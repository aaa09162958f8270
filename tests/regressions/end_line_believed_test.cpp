// A flight file's end line was believed: "end 2147483647 stop" beside a final state of
// pass 3000 had a replay fly 2^31 passes, unverified. The end line must now agree with
// the state, and no pass may lie more than a checkpoint period past the last checkpoint.
#include "outputs/flight_file.h"

#include <gtest/gtest.h>

namespace {

std::string header() {
    return "corvanta-flight 1\nseed 5\nmouse absent\n"
           "start cam_x=1 cam_y=2 cam_z=3 heading=4 speed=5 climb_rate=6 turn_rate=7 "
           "palette_selection=1 field_size=64 mouse_y_sign=1 autopilot_on=0 gravity_on=0 "
           "map_view_on=0\ncheck " +
           std::string(64, 'a') + "\n";
}

} // namespace

TEST(Regression, EndLineBelieved) {
    const std::string checks = "700 c " + std::string(64, 'b') + "\n1400 c " +
                               std::string(64, 'c') + "\n2100 c " + std::string(64, 'd') +
                               "\n2800 c " + std::string(64, 'e') + "\n";
    const std::string lie =
        header() + checks + "end 2147483647 stop\nstate {\"frame_count\":3000}\n";
    Flight f;
    std::string message;
    EXPECT_EQ(read_flight(lie.data(), lie.size(), f, message), FLIGHT_BAD);
    EXPECT_NE(message.find("lies more than 700 passes after the last checkpoint (pass 2800)"),
              std::string::npos)
        << message;
    const std::string truth = header() + checks + "end 3000 stop\nstate {\"frame_count\":3000}\n";
    ASSERT_EQ(read_flight(truth.data(), truth.size(), f, message), FLIGHT_COMPLETE) << message;
    EXPECT_EQ(f.end_pass, 3000u);
}
