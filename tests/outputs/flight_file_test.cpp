// Flight files: the format read back as written, hostile files refused with their
// line, files cut short taken to their last complete line.
#include "outputs/flight_file.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// Both are 64 hexadecimal digits, the length a hash must have. They differ so that a map hash,
// start check or checkpoint read into the wrong field is noticed.
const std::string HASH_A(64, 'a');
const std::string HASH_B = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Values sit at the edges of what the reader takes: seed 31999 where 32000 is refused, heading
// 3599 where 3600 is refused, a mouse column of 639 where 640 is refused. The map name has a blank
// in it, so the reader must take the rest of the line as the name.
FlightHeader sample_header() {
    FlightHeader h;
    h.seed = 31999;
    h.has_map = true;
    h.map_sha256 = HASH_B;
    h.map_name = "maps/Big Hills.pcx";
    h.mouse_present = true;
    h.mouse_startup = {{320, 100, 0}, {639, 0, 5}};
    // The start values are given by position, so this list must follow the order of the struct's
    // fields. Zero, negative and INT32_MIN values check that signs and full width survive the text
    // form.
    h.start = {1048575, 0, -7, 3599, INT32_MIN, 64, -5, 5, 256, -1, false, true, true};
    h.start_check = HASH_A;
    return h;
}

std::string sample_file() {
    std::string text = flight_header_text(sample_header());
    const uint8_t keys[] = {0, 72, 255, 43};
    append_flight_keys(text, 1, keys, 4);
    append_flight_mouse(text, 1, {0, 199, 0});
    append_flight_keys(text, 3, keys + 2, 1);
    append_flight_check(text, 700, HASH_B);
    append_flight_mouse(text, 701, {12, 13, 65535});
    append_flight_end(text, 900, true, "{\"frame_count\":900}");
    return text;
}

// The length comes from the string and not from a terminator, so a text with a NUL inside reaches
// the reader whole.
FlightReadResult read_text(const std::string& text, Flight& f, std::string& message) {
    return read_flight(text.data(), text.size(), f, message);
}

} // namespace

TEST(FlightFile, ReadsBackWhatWasWritten) {
    const std::string text = sample_file();
    Flight f;
    std::string message;
    ASSERT_EQ(read_text(text, f, message), FLIGHT_COMPLETE) << message << "\n" << text;
    const FlightHeader want = sample_header();
    EXPECT_EQ(f.header.seed, want.seed);
    EXPECT_EQ(f.header.map_name, want.map_name);
    EXPECT_EQ(f.header.map_sha256, want.map_sha256);
    EXPECT_TRUE(f.header.mouse_present);
    EXPECT_EQ(f.header.mouse_startup, want.mouse_startup);
    EXPECT_EQ(f.header.start, want.start);
    EXPECT_EQ(f.header.start_check, HASH_A);
    // The key and mouse lines of pass 1 share one entry, and the checkpoint of pass 700 goes to
    // the separate list of checks. That leaves entries for passes 1, 3 and 701.
    ASSERT_EQ(f.passes.size(), 3u);
    EXPECT_EQ(f.passes[0].pass, 1u);
    // The key codes of the passes lie in one common array, and each pass marks its part by a start
    // and a count. The leading 0 is an ordinary code and ends nothing.
    EXPECT_EQ(std::vector<uint8_t>(f.keys.begin() + f.passes[0].key_begin,
                                   f.keys.begin() + f.passes[0].key_begin + f.passes[0].key_count),
              (std::vector<uint8_t>{0, 72, 255, 43}));
    EXPECT_TRUE(f.passes[0].mouse_changed);
    EXPECT_EQ(f.passes[0].mouse, (MouseAnswer{0, 199, 0}));
    EXPECT_EQ(f.passes[1].key_count, 1u);
    // Pass 3 has a key line but no mouse line, so the flag must be off.
    EXPECT_FALSE(f.passes[1].mouse_changed);
    EXPECT_EQ(f.passes[2].pass, 701u);
    EXPECT_EQ(f.passes[2].key_count, 0u);
    EXPECT_EQ(f.passes[2].mouse, (MouseAnswer{12, 13, 65535}));
    ASSERT_EQ(f.checks.size(), 1u);
    EXPECT_EQ(f.checks[0].pass, 700u);
    EXPECT_EQ(f.checks[0].hash, HASH_B);
    EXPECT_TRUE(f.ended && f.ended_by_escape && f.has_state);
    EXPECT_EQ(f.end_pass, 900u);
    EXPECT_EQ(f.final_state, "{\"frame_count\":900}");

    // What people add by hand is read past: comments, blank lines, CR LF, upper-case hex.
    std::string edited = "# a bug report\r\n" + text;
    // The first "check " is the header's line, so the blank lines go inside the header. The
    // insertion shifts what follows, which is why the checkpoint is looked up only afterwards.
    edited.insert(edited.find("check "), "\n   \n");
    // The six characters of "700 c " are skipped to reach the hash. Its 64 digits are raised to
    // upper case and must still read back equal to the lower-case HASH_B.
    const size_t at = edited.find("700 c ") + 6;
    for (size_t i = at; i < at + 64; ++i)
        edited[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(edited[i])));
    Flight g;
    ASSERT_EQ(read_text(edited, g, message), FLIGHT_COMPLETE) << message;
    EXPECT_EQ(g.checks[0].hash, HASH_B);
}

TEST(FlightFile, HostileFilesAreRefusedWithTheirLine) {
    const std::string head3 = "corvanta-flight 1\nseed 5\nmouse absent\n";
    const std::string start =
        "start cam_x=1 cam_y=2 cam_z=3 heading=4 speed=5 climb_rate=6 turn_rate=7 "
        "palette_selection=1 field_size=64 mouse_y_sign=1 autopilot_on=0 gravity_on=0 "
        "map_view_on=0\n";
    const std::string good = head3 + start + "check " + HASH_A + "\n";
    auto with = [&](const std::string& lines) { return good + lines; };
    // A mouse line is refused when the header says the mouse is absent, so cases about other mouse
    // errors need this header. It also has five lines, which keeps the numbering the same.
    const std::string mouse_good =
        "corvanta-flight 1\nseed 5\nmouse present\n" + start + "check " + HASH_A + "\n";
    auto with_mouse = [&](const std::string& lines) { return mouse_good + lines; };
    // Two limits are tried apart. A million codes make a line of 2,000,003 bytes, beyond the 32768
    // allowed. The 5000 codes below make only 10,003 bytes, so that line passes the length limit
    // and fails on the 4096 codes allowed in a pass.
    std::string million = "1 k";
    for (int i = 0; i < 1000000; ++i)
        million += " 1";
    std::string too_many = "1 k";
    for (int i = 0; i < 5000; ++i)
        too_many += " 1";
    struct Case {
        std::string text;
        const char* piece; // of the message, the line included
    };
    // Several cases differ by one step. 2147483648 is no pass number at all, while 2147483647 is
    // one but lies too far from the start. Pass 1401 is 701 passes after the checkpoint at 700,
    // one too many. An end at pass 600 is near enough, so its error is found only on the next
    // line, against the state's 3000.
    const Case cases[] = {
        {"", "empty"},
        {"1 k 97\n", "line 1: not a flight file"},
        {"\x89PNG\r\n\x1a\n", "line 1: not a flight file"},
        {"corvanta-flight\n", "line 1: 'corvanta-flight' must be followed by"},
        {"corvanta-flight 2\n", "line 1: flight file version 2; this program reads version 1"},
        {"corvanta-flight 1 extra\n", "line 1:"},
        {"corvanta-flight 1\nseed 32000\n", "line 2: the seed must be"},
        {"corvanta-flight 1\nseed 99999999999999999999\n", "line 2: the seed must be"},
        {"corvanta-flight 1\nmouse absent\n", "line 2: the header's second line must be"},
        {"corvanta-flight 1\nseed 1\nmap 12ab x.pcx\n", "line 3: 'map' must be followed"},
        {"corvanta-flight 1\nseed 1\nmap " + HASH_A + "\n", "line 3: 'map' must be followed"},
        {"corvanta-flight 1\nseed 1\nmouse maybe\n", "line 3: expected 'mouse present'"},
        {head3 + "mouse-read 1 2\n", "line 4: a 'mouse-read' line for an absent mouse"},
        {"corvanta-flight 1\nseed 1\nmouse present\nmouse-read 640 0\n", "line 4: a mouse read"},
        {head3 + "start cam_x=1\n", "line 4: the start line lacks 'cam_y'"},
        {head3 + "start heading=3600\n", "line 4: start value 'heading' must be"},
        {head3 + "start field_size=100 " + start.substr(6), "line 4: start value 'field_size'"},
        {head3 + "start wings=2\n", "line 4: unknown start value 'wings'"},
        {head3 + "start speed=1 speed=1\n", "line 4: start value 'speed' given twice"},
        {head3 + "start speed\n", "line 4: a start value is NAME=VALUE"},
        {head3 + start + "1 k 97\n", "line 5: expected 'check'"},
        {head3 + start, "the header ends at line 4 before its 'check' line"},
        {"corvanta-flight 1\nseed 1\n", "the header ends at line 2"},
        {with("1 k 256\n"), "line 6: a key code must be a whole number 0..255, not '256'"},
        {with("1 k -1\n"), "line 6: a key code"},
        {with("1 k a\n"), "line 6: a key code"},
        {with("1 k\n"), "line 6: a key line without key codes"},
        {with("1 k 99999999999999999999999\n"), "line 6: a key code"},
        {with(too_many + "\n"), "line 6: more than 4096 key codes in pass 1"},
        {with(million + "\n"), "line 6 is longer than 32768 bytes"},
        {with("0 k 1\n"), "line 6: expected a pass line"},
        {with("2147483648 k 1\n"), "line 6: expected a pass line"},
        {with("7 z 1\n"), "line 6: unknown event 'z'"},
        {with("5 k 1\n4 k 1\n"), "line 7: pass 4 comes after pass 5"},
        {with("5 k 1\n5 k 2\n"), "line 7: a second key line for pass 5"},
        {with_mouse("5 m 1 2\n5 k 2\n"), "line 7: a second key line for pass 5"},
        {with_mouse("5 m 1 2\n5 m 3 4\n"), "line 7: a mouse line after the checkpoint or a second"},
        {with("5 c " + HASH_A + "\n5 c " + HASH_A + "\n"), "line 7: a second checkpoint"},
        {with_mouse("5 m 1 200\n"), "line 6: a mouse read"},
        {with_mouse("5 m 1 2 3 4\n"), "line 6: a mouse read"},
        {with("5 c 12\n"), "line 6: a checkpoint is"},
        {with("5 c " + std::string(64, 'g') + "\n"), "line 6: a checkpoint is"},
        {with("9 k 1\nend 8 stop\n"), "line 7: the flight ends at pass 8, before its pass 9"},
        {with("end 8 crash\n"), "line 6: the end line is"},
        {with("end 8 stop\n8 k 1\n"), "line 7: expected the 'state' line"},
        {with("end 8 stop\nstate nothing\n"), "line 7: the final state must be one JSON object"},
        {with("end 8 stop\nstate {\"frame_count\":8}\n1 k 1\n"),
         "line 8: text after the flight's final state"},
        {with("end 8 stop\nstate {\"frame_count\":8}\nxyz"),
         "line 8: text after the flight's final state"},
        {"corvanta-flight 1\nseed 1\nmap " + HASH_A + " a\x01.pcx\n", "line 3: the map's file "
                                                                      "name holds a control"},
        {"\xEF\xBB\xBF" + good, "line 1: the file begins with a UTF-8 byte-order mark"},
        {with("5 m 1 2\n"), "line 6: a mouse line in a flight recorded without a mouse"},
        // The end line must agree with the state, and no pass may lie beyond the checkpoints.
        {with("end 2147483647 stop\nstate {\"frame_count\":3000}\n"),
         "line 6: the end line's pass 2147483647 lies more than 700 passes after the last "
         "checkpoint (the start)"},
        {with("end 600 stop\nstate {\"frame_count\":3000}\n"),
         "line 7: the end line says pass 600, the final state frame_count 3000"},
        {with("end 8 stop\nstate {\"speed\":1}\n"), "line 7: the final state has no"},
        {with("700 c " + HASH_A + "\n1401 k 1\n"),
         "line 7: pass 1401 lies more than 700 passes after the last checkpoint (pass 700)"},
        {with("2147483647 k 1\n"), "line 6: pass 2147483647 lies more than 700 passes"},
    };
    // Flight and message are new for each case, so nothing left by an earlier file can satisfy a
    // check.
    for (const Case& c : cases) {
        Flight f;
        std::string message;
        EXPECT_EQ(read_text(c.text, f, message), FLIGHT_BAD)
            << c.text.substr(0, 200) << "\n-> " << message;
        // Finding the piece shows that the file was refused for the intended reason and not for
        // some other error.
        EXPECT_NE(message.find(c.piece), std::string::npos)
            << c.text.substr(0, 200) << "\n-> " << message;
    }
    // A NUL inside a line, given with its true length.
    const std::string nul = with(std::string("1 k 1\0 2\n", 9));
    // The count of 9 takes in the NUL and the text behind it. Built from the bare literal, the
    // string would stop after "1 k 1" and hold no NUL.
    Flight f;
    std::string message;
    EXPECT_EQ(read_text(nul, f, message), FLIGHT_BAD);
    EXPECT_NE(message.find("line 6: a NUL byte"), std::string::npos) << message;
}

// The flight stays usable when its tail is missing: the result is FLIGHT_CUT_SHORT with a warning,
// not FLIGHT_BAD, and the end pass is taken from the last line that was read whole.
TEST(FlightFile, AFileCutShortReplaysToItsLastCompleteLine) {
    const std::string text = sample_file();
    struct Case {
        size_t cut;        // bytes kept
        uint32_t end_pass; // then replayed up to
        bool ended;        // the end line was read
        const char* piece; // of the warning
    };
    // Cut positions are found by searching the text, so they move with the sample; only the line
    // numbers in the expected warnings are fixed.
    const size_t check_line = text.find("700 c ");
    const size_t state_line = text.find("state ");
    // Cutting ten bytes into the checkpoint line drops that line, so pass 3 is the last one known.
    // Cutting exactly before it loses no partial line and gives the other warning. With the
    // checkpoint kept, its own pass 700 becomes the end. Once the end line is whole, 900 holds,
    // and losing just the last byte of the file is enough to drop the state.
    const Case cases[] = {
        {text.find("\n1 k ") + 1, 1, false, "replaying its 1 pass without"}, // the header alone
        {check_line + 10, 3, false, "its last line is incomplete"},
        {check_line, 3, false, "cut short after line 11"},
        {text.find("701 m"), 700, false, "cut short"},
        {state_line, 900, true, "cut short after line 14"},
        {text.size() - 1, 900, true, "its last line is incomplete"},
    };
    for (const Case& c : cases) {
        Flight f;
        std::string message;
        ASSERT_EQ(read_text(text.substr(0, c.cut), f, message), FLIGHT_CUT_SHORT) << c.cut;
        EXPECT_EQ(f.end_pass, c.end_pass) << c.cut;
        EXPECT_EQ(f.ended, c.ended) << c.cut;
        // This holds for the whole table, since even the longest cut leaves the state line
        // incomplete.
        EXPECT_FALSE(f.has_state);
        EXPECT_NE(message.find(c.piece), std::string::npos) << c.cut << ": " << message;
    }
}
