// The window host turns SDL's key, text and mouse events into DOS key codes
// and mouse-driver positions; checked by feeding it events directly.
#include "display/planar_screen.h"
#include "platform/hosts/host_window.h"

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
        // Keypad with NumLock off acts as the grey keys; keypad 5 is the centre key.
        {SDL_SCANCODE_KP_8, KMOD_NONE, {0, 0x48}},
        {SDL_SCANCODE_KP_2, KMOD_NONE, {0, 0x50}},
        {SDL_SCANCODE_KP_4, KMOD_NONE, {0, 0x4B}},
        {SDL_SCANCODE_KP_6, KMOD_NONE, {0, 0x4D}},
        {SDL_SCANCODE_KP_5, KMOD_NONE, {0, 0x4C}},
        // With NumLock on the keypad's digits come as text, not as extended keys.
        {SDL_SCANCODE_KP_5, KMOD_NUM, {}},
        {SDL_SCANCODE_RETURN, KMOD_NONE, {13}},
        // Letters arrive as text only.
        {SDL_SCANCODE_A, KMOD_NONE, {}},
    };
    for (const auto& c : cases) {
        key(c.sc, c.mod);
        EXPECT_EQ(keys(), c.expected) << SDL_GetScancodeName(c.sc);
    }
}

TEST_F(WindowHost, PrintableCharactersComeFromTextInput) {
    text("+");
    text("-");
    text("A");
    text("a");
    text("5");
    EXPECT_EQ(keys(), (std::vector<int>{'+', '-', 'A', 'a', '5'}));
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
        EXPECT_EQ(got[i * 3], 0);
        EXPECT_EQ(got[i * 3 + 1], 0x48);
        EXPECT_EQ(got[i * 3 + 2], '+');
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

TEST_F(WindowHost, MouseMapsToTheDriverRangeOverThePicture) {
    // The default window is 960 x 720: the picture fills it, 3 window pixels per
    // driver column pair and 3.6 per row.
    auto move = [](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
        uint16_t b, mx, my;
        mouse_read(&b, &mx, &my);
        return std::pair<int, int>(mx, my);
    };
    EXPECT_EQ(mouse_reset(), 0xFFFF);
    EXPECT_EQ(move(0, 0), (std::pair<int, int>(0, 0)));
    EXPECT_EQ(move(480, 360), (std::pair<int, int>(320, 100)));
    EXPECT_EQ(move(959, 719), (std::pair<int, int>(639, 199)));
    EXPECT_EQ(move(5000, -40), (std::pair<int, int>(639, 0))); // clamped at the edges
}

} // namespace
