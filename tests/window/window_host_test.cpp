// The window host turns SDL's key and text events into DOS key codes and keeps
// its own keys from the program; checked by feeding it events directly.
#include "display/planar_screen.h"
#include "hosts/host_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class WindowHost : public ::testing::Test {
  protected:
    void SetUp() override {
        window_host_install();
        ASSERT_TRUE(detect_vga()) << "the dummy video driver should count as chosen";
        set_planar_mode(); // opens the window
        drain();
    }
    void TearDown() override { restore_video_mode(); }

    static void drain() {
        while (key_waiting())
            read_key();
    }
    static std::vector<int> keys() {
        std::vector<int> out;
        while (key_waiting())
            out.push_back(read_key());
        return out;
    }
    static void key(SDL_Scancode sc, uint16_t mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        e.key.windowID = 1;
        SDL_PushEvent(&e);
    }
    static void text(const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, t, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
};

TEST_F(WindowHost, KeysBecomeDosCodes) {
    struct Case {
        SDL_Scancode sc;
        uint16_t mod;
        std::vector<int> expected;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, {27}},
        {SDL_SCANCODE_UP, KMOD_NONE, {0, 0x48}},
        {SDL_SCANCODE_DOWN, KMOD_NONE, {0, 0x50}},
        {SDL_SCANCODE_LEFT, KMOD_NONE, {0, 0x4B}},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, {0, 0x4D}},
        // The keypad acts as the grey keys, with NumLock off and on alike.
        {SDL_SCANCODE_KP_8, KMOD_NONE, {0, 0x48}},
        {SDL_SCANCODE_KP_2, KMOD_NUM, {0, 0x50}},
        {SDL_SCANCODE_KP_4, KMOD_NONE, {0, 0x4B}},
        {SDL_SCANCODE_KP_6, KMOD_NUM, {0, 0x4D}},
        {SDL_SCANCODE_KP_5, KMOD_NONE, {0, 0x4C}},
        {SDL_SCANCODE_KP_5, KMOD_NUM, {0, 0x4C}},
        {SDL_SCANCODE_KP_PLUS, KMOD_NUM, {'+'}},
        {SDL_SCANCODE_KP_MINUS, KMOD_NONE, {'-'}},
        // The space bar stops as keypad 5 does.
        {SDL_SCANCODE_SPACE, KMOD_NONE, {0, 0x4C}},
        {SDL_SCANCODE_RETURN, KMOD_NONE, {13}},
        {SDL_SCANCODE_F2, KMOD_NONE, {0, 0x3C}},
        {SDL_SCANCODE_F10, KMOD_NONE, {0, 0x44}},
        {SDL_SCANCODE_A, KMOD_LCTRL, {1}},
        // Letters arrive as text only; F12, Print Screen, F1 (help) and Ctrl+F10
        // (the pointer) are the window's own.
        {SDL_SCANCODE_A, KMOD_NONE, {}},
        {SDL_SCANCODE_F12, KMOD_NONE, {}},
        {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, {}},
        {SDL_SCANCODE_F1, KMOD_NONE, {}},
        {SDL_SCANCODE_F1, KMOD_NONE, {}},
        {SDL_SCANCODE_F10, KMOD_LCTRL, {}},
        {SDL_SCANCODE_F10, KMOD_LCTRL, {}},
    };
    for (const auto& c : cases) {
        key(c.sc, c.mod);
        EXPECT_EQ(keys(), c.expected) << SDL_GetScancodeName(c.sc);
    }
    EXPECT_EQ(window_take_screenshot_requests(), 2);
    EXPECT_EQ(window_take_screenshot_requests(), 0);
}

TEST_F(WindowHost, APressGivesOneKeyEvenWithItsText) {
    // What SDL sends for keypad 5 with NumLock on, the space bar and keypad plus:
    // the key, then its text. Only the key reaches the program.
    key(SDL_SCANCODE_KP_5, KMOD_NUM);
    text("5");
    key(SDL_SCANCODE_SPACE);
    text(" ");
    key(SDL_SCANCODE_KP_PLUS, KMOD_NUM);
    text("+");
    EXPECT_EQ(keys(), (std::vector<int>{0, 0x4C, 0, 0x4C, '+'}));
    // Text that does not follow such a key is a key of its own.
    key(SDL_SCANCODE_UP);
    text("+");
    EXPECT_EQ(keys(), (std::vector<int>{0, 0x48, '+'}));
}

TEST_F(WindowHost, ScreenshotKeyRepeatsAreNotNewShots) {
    key(SDL_SCANCODE_F12);
    key(SDL_SCANCODE_F12, KMOD_NONE, true);
    key(SDL_SCANCODE_F12, KMOD_NONE, true);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(window_take_screenshot_requests(), 1);
}

TEST_F(WindowHost, PrintableCharactersComeFromTextInput) {
    text("+");
    text("-");
    text("A");
    text("a");
    text("5");
    text("="); // faster without Shift
    EXPECT_EQ(keys(), (std::vector<int>{'+', '-', 'A', 'a', '5', '+'}));
    text("\xC3\xA9"); // a character outside ASCII has no code here
    EXPECT_TRUE(keys().empty());
}

TEST_F(WindowHost, ManyKeysInOneFrameKeepTheirOrder) {
    for (int i = 0; i < 300; ++i) {
        key(SDL_SCANCODE_UP, KMOD_NONE, i > 0); // auto-repeat reaches the buffer too
        text("+");
    }
    const std::vector<int> got = keys();
    ASSERT_EQ(got.size(), 900u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(got[static_cast<size_t>(i) * 3], 0);
        EXPECT_EQ(got[static_cast<size_t>(i) * 3 + 1], 0x48);
        EXPECT_EQ(got[static_cast<size_t>(i) * 3 + 2], '+');
    }
}

TEST_F(WindowHost, AltEnterTogglesFullscreenWithoutAKey) {
    key(SDL_SCANCODE_RETURN, KMOD_LALT);
    EXPECT_TRUE(keys().empty());
    key(SDL_SCANCODE_RETURN, KMOD_LALT);
    EXPECT_TRUE(keys().empty());
}

TEST_F(WindowHost, ClosingTheWindowPressesEscape) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_EQ(keys(), (std::vector<int>{27}));
}

TEST_F(WindowHost, OpensWithAPlainSurface) {
    // Without a GPU and without SDL_RENDER_DRIVER the window is filled in place.
    EXPECT_STREQ(window_backend_name(), "surface");
}

} // namespace
