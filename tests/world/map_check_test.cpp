// The map file's header check: what it says of each kind of file, the one
// line it writes to standard error (and nothing else), and its silence for a
// proper map, a missing file and a directory.
#include "support/test_support.h"
#include "world/map_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The defaults describe a proper map, so a test changes only the fields it is about. The fields
// are not tied to one another: a test that sets width has to set row_bytes as well, unless a
// mismatch is what it wants.
struct Header {
    int width = 512, height = 512, bits = 8, planes = 1, row_bytes = 512, encoding = 1;
};

// A PCX file: the header, some data and, when asked, the marker and a palette.
Bytes pcx_file(const Header& h, bool palette = true) {
    // The length of the data does not follow from the picture's size, so these files suit a check
    // of the header and the marker but could not be decoded as pictures.
    constexpr size_t DATA = 4000;
    Bytes b(128 + DATA + (palette ? 769 : 0), 0);
    b[0] = 0x0A, b[1] = 5, b[2] = static_cast<uint8_t>(h.encoding);
    b[3] = static_cast<uint8_t>(h.bits);
    // PCX stores the last column and row, not the size, low byte first: a width of 512 goes in as
    // 511, which is 255 and then 1. The first column and row, in bytes 4 to 7, stay zero.
    b[8] = static_cast<uint8_t>((h.width - 1) & 255);
    b[9] = static_cast<uint8_t>((h.width - 1) >> 8);
    b[10] = static_cast<uint8_t>((h.height - 1) & 255);
    b[11] = static_cast<uint8_t>((h.height - 1) >> 8);
    b[65] = static_cast<uint8_t>(h.planes);
    b[66] = static_cast<uint8_t>(h.row_bytes & 255);
    b[67] = static_cast<uint8_t>(h.row_bytes >> 8);
    // The filler must not be 0x0C. Without a palette the file has 4128 bytes, and the byte 769
    // from its end, number 3359, lies in this data and is taken as the marker.
    for (size_t i = 128; i < 128 + DATA; ++i)
        b[i] = 0x41;
    if (palette)
        b[128 + DATA] = 0x0C;
    return b;
}

// Cuts a file held in memory into what the check takes: at most 128 bytes of header, the full
// size, and the byte 769 from the end. A file too short to have that byte gives 0, which is no
// palette marker.
std::string fault_of(const Bytes& file) {
    const size_t head = file.size() < 128 ? file.size() : 128;
    const uint8_t marker = file.size() >= 769 ? file[file.size() - 769] : 0;
    return map_header_fault(file.data(), head, file.size(), marker);
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

} // namespace

TEST(MapCheck, SaysWhatTheHeaderSays) {
    Header wide;
    wide.width = 640, wide.height = 480, wide.planes = 3, wide.row_bytes = 640;
    Header mono;
    // 512 pixels of 1 bit fill 64 bytes, so the expected text has no remark on the row length; the
    // 514 of the padded case below does get one.
    mono.bits = 1, mono.row_bytes = 64;
    Header padded;
    padded.row_bytes = 514;
    Header raw;
    raw.encoding = 0;
    Bytes png = text("\x89PNG\r\n\x1a\n");
    png.resize(2000, 0);
    // An empty text means that no fault is found. The six-byte case starts like a PCX file but
    // ends before byte 128, so no size can be reported for it.
    const struct {
        Bytes file;
        std::string fault;
    } cases[] = {
        {pcx_file(Header{}), ""},
        {pcx_file(wide), "a PCX image of 640 x 480, 3 planes of 8 bits"},
        {pcx_file(Header{}, false), "a PCX image of 512 x 512, 1 plane of 8 bits, without a "
                                    "256-colour palette at its end"},
        {pcx_file(mono, false), "a PCX image of 512 x 512, 1 plane of 1 bit, without a 256-colour "
                                "palette at its end"},
        {pcx_file(padded), "a PCX image of 512 x 512, 1 plane of 8 bits, 514 bytes a row"},
        {pcx_file(raw), "a PCX image of 512 x 512, 1 plane of 8 bits, not run-length encoded"},
        {Bytes{0x0A, 5, 1, 8, 0, 0}, "a PCX image cut short in its header"},
        {png, "a PNG image"},
        {text("P5\n512 512\n255\n"), "a PGM/PPM image"},
        {text("hello, world\n"), "text"},
        {Bytes{0, 1, 2, 3, 0xFE}, "a file of another kind"},
        {Bytes{}, "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fault_of(c.file), c.fault);
}

TEST(MapCheck, WarnsOnStandardErrorInOneLine) {
    TempDir dir;
    Header wide;
    wide.width = 1024, wide.height = 768, wide.planes = 3, wide.row_bytes = 1024;
    // Found whatever its letter case, as the program finds it.
    const std::string made = dir.write("Map.Pcx", pcx_file(wide));
    // Differs from the file on disk in letter case only. The warning is expected to show the name
    // on disk, so that the command it suggests can be pasted as it stands.
    const std::string asked = (dir.path / "MAP.PCX").string();
    ConsoleCapture cap;
    EXPECT_TRUE(warn_about_map_file(asked.c_str(), "corvanta"));
    EXPECT_EQ(cap.out, "");
    // Comparing the whole text also proves that there is one line and nothing after it. The
    // suggested command names the same file as input and as output.
    EXPECT_EQ(cap.err, "corvanta: warning: " + made +
                           " is not a 512 x 512 8-bit one-plane PCX with a 256-colour palette (it "
                           "is a PCX image of 1024 x 768, 3 planes of 8 bits); it is read as one "
                           "all the same and will not look as drawn; make a map of it with: "
                           "corvanta-mkmap " +
                           made + " " + made + "\n");

    // Not an image at all: the command names an image to make the map from; a
    // name the shell would split is quoted.
    cap.err.clear();
    const std::string odd = dir.write("my map.pcx", text("just some notes\n"));
    EXPECT_TRUE(warn_about_map_file(odd.c_str(), "corvanta-render"));
    const std::string tail =
        "(it is text); it is read as one all the same and will not look as drawn; make a map "
        "from a height image with: corvanta-mkmap IMAGE '" +
        odd + "'\n";
    // Must stop the test here: with a shorter text the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(cap.err.size(), tail.size());
    EXPECT_EQ(cap.err.substr(cap.err.size() - tail.size()), tail);
    EXPECT_EQ(cap.err.rfind("corvanta-render: warning: ", 0), 0u);
}

TEST(MapCheck, SilentForProperMapsAndWhatTheProgramReportsItself) {
    TempDir dir;
    const std::string proper = dir.write("proper.pcx", pcx_file(Header{}));
    ASSERT_EQ(::mkdir((dir.path / "folder.pcx").c_str(), 0755), 0);
    ConsoleCapture cap;
    // One capture spans all four names, so the two checks after the loop cover every call; the
    // name printed on failure tells which one returned true.
    for (const std::string& name :
         {proper, std::string(CORVANTA_TEST_DATA "/pcx/pattern.pcx"),
          (dir.path / "folder.pcx").string(), (dir.path / "missing.pcx").string()})
        EXPECT_FALSE(warn_about_map_file(name.c_str(), "corvanta")) << name;
    EXPECT_EQ(cap.out, "");
    EXPECT_EQ(cap.err, "");
}
