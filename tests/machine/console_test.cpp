// The console as a pipe or a file receives it: UTF-8 lines in their final form.
#include "machine/console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string text_form(const std::string& bytes) {
    ConsoleLine line;
    std::string out;
    console_text_feed(line, bytes.data(), bytes.size(), out);
    console_text_finish(line, out);
    return out;
}

TEST(ConsoleText, LinesArriveInTheirFinalForm) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        // A progress counter counting up shows once, finished, without its last blank.
        {"  Altitude map:     0 %\b\b\b\b\b 50 %\b\b\b\b\b100 %\b\b\b\b\bdone \n",
         "  Altitude map:   done\n"},
        // The title fills 80 columns: the rule wraps onto a line of its own.
        {"\n" + std::string(80, 'x') + std::string(80, '\xC4') + "\nMoves\n",
         "\n" + std::string(80, 'x') + "\n" +
             [] {
                 std::string rule;
                 for (int i = 0; i < 80; ++i)
                     rule += "\xE2\x94\x80"; // U+2500
                 return rule;
             }() +
             "\nMoves\n"},
        // Code page 437's triple bar and degree sign.
        {" \xF0 Report \xF0 \n05\xF8\n", " \xE2\x89\xA1 Report \xE2\x89\xA1\n05\xC2\xB0\n"},
        {"abc\rX\n", "Xbc\n"},
        {"\b\bab\n", "ab\n"},
        {"no end", "no end\n"},
        {"", ""},
        {"\n\n", "\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_form(c.bytes), c.text) << c.bytes;
}

TEST(ConsoleText, LinesSplitAcrossWritesAreWholeOnce) {
    ConsoleLine line;
    std::string out;
    for (const char* piece : {"  Lakes       :   ", "", "do", "ne\n  Next:"})
        console_text_feed(line, piece, std::string(piece).size(), out);
    EXPECT_EQ(out, "  Lakes       :   done\n");
    console_text_finish(line, out);
    EXPECT_EQ(out, "  Lakes       :   done\n  Next:\n");
}

} // namespace
