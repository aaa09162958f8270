/*
 * Draws the window's own messages as text on dimmed boxes, straight into the caller's pixels. One
 * shared state holds what is wanted: the small setters change it, overlay_visible tells whether
 * anything is due and drops old notices, and overlay_draw asks that first and then paints.
 * Deadlines are set from os_monotonic_ns, so the now_ns handed in must come from the same clock.
 * The mutex covers only the list of notices; the other fields are read and written without it.
 */
#include "hosts/window_overlay.h"

#include "machine/platform.h"
#include "os/os_time.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t NOTICE_NS = 5000000000; // how long a notice stays
constexpr int64_t HINT_NS = 6000000000;   // how long "F1 help" stays
constexpr size_t MAX_NOTICES = 4;         // the newest ones; older ones give way
constexpr uint32_t TEXT = 0xFFFFFFFFu;    // white
constexpr uint32_t TITLE = 0xFFFFE066u;   // the instruments' yellow, a little softer
constexpr uint32_t BADGE = 0xFFFF5050u;   // recording red

// The deadline is exclusive: at until_ns itself the notice is already over, both when drawing and
// when dropping.
struct Notice {
    std::string text;
    int64_t until_ns;
};

struct Overlay {
    bool help = false;
    bool paused = false;
    bool pointer_free = false;
    int64_t hint_until_ns = 0;
    std::string (*badge)() = nullptr;
    std::mutex lock; // notices come from the screenshot writer's thread too
    std::deque<Notice> notices;
};
Overlay overlay;

// The help panel, line by line: "" is a blank line, a line starting with '*' a heading.
const char* const HELP[] = {
    "*Corvanta: keys",
    "Arrows / mouse    turn and climb",
    "+ -               faster, slower",
    "Space, keypad 5   stop and hang in the air",
    "A                 autopilot on / off",
    "G                 gravity (follow the ground)",
    "J                 swap the mouse's up and down",
    "M                 pilot view / map",
    "F                 field of view size",
    "P C R S           next palette, cycle, random, sky",
    "Escape            end the flight",
    "",
    "*Gamepad",
    "Left stick        steers as the mouse does",
    "A autopilot  B stop  X map  Y palette",
    "RB faster  LB slower  Up field  Down gravity",
    "Start pause  Back end the flight",
    "",
    "*Instruments",
    "x: y:             the cell you fly over",
    "z:                your altitude",
    "S:                speed; A autopilot, G gravity",
    "top right         the world, you as the dot",
    "centre cross      where the mouse steers",
    "",
    "*The window",
    "F1                this help",
    "Pause             pause and resume",
    "Ctrl+F10          let the pointer go / take it",
    "                  (a click takes it back)",
    "Alt+Enter         fullscreen",
    "F12               screenshot",
};

// Clips the rectangle to the area first, so x and y may be negative and a rectangle wholly outside
// paints nothing. The mask clears the bits that the shift moves in from the neighbouring channel:
// 0xFF becomes 0x3F in each. Boxes that overlap are dimmed twice there.
void fill_dim(uint32_t* pixels, int pitch, int w, int h, int x, int y, int rw, int rh) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + rw, w), y1 = std::min(y + rh, h);
    for (int r = y0; r < y1; ++r) {
        uint32_t* row = pixels + static_cast<int64_t>(r) * pitch;
        for (int c = x0; c < x1; ++c)
            row[c] = 0xFF000000u | ((row[c] >> 2) & 0x3F3F3Fu); // a quarter of the light
    }
}

// Each set bit of a glyph becomes a block of k x k pixels, clipped pixel by pixel, so text may run
// over any edge. There is no wrapping here; callers split lines beforehand.
void draw_text(uint32_t* pixels, int pitch, int w, int h, int x, int y, int k,
               const std::string& text, uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // A glyph is 8 bytes, one per row. Bytes from 128 up are outside the range used here and
        // show as '?', so a UTF-8 letter of two bytes gives two of them.
        const uint8_t* glyph = &FONT_GLYPHS[(ch < 128 ? ch : '?') * 8];
        const int gx = x + static_cast<int>(i) * 8 * k;
        for (int gy = 0; gy < 8; ++gy)
            for (int bit = 0; bit < 8; ++bit) {
                // The highest bit is the leftmost pixel.
                if (!(glyph[gy] & (0x80 >> bit)))
                    continue;
                for (int dy = 0; dy < k; ++dy) {
                    const int py = y + gy * k + dy;
                    if (py < 0 || py >= h)
                        continue;
                    uint32_t* row = pixels + static_cast<int64_t>(py) * pitch;
                    for (int dx = 0; dx < k; ++dx) {
                        const int px = gx + bit * k + dx;
                        if (px >= 0 && px < w)
                            row[px] = colour;
                    }
                }
            }
    }
}

// Words wrapped to `columns` characters (a word longer than a line is cut).
std::vector<std::string> wrapped(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    // The lower bound also keeps the cutting loop below finite: with 0 columns a word would never
    // get shorter.
    columns = std::max<size_t>(columns, 8);
    while (i < text.size()) {
        // Without another space, find gives npos and the minimum turns that into the text's end; i
        // then passes the size and the loop stops.
        const size_t end = std::min(text.find(' ', i), text.size());
        std::string word = text.substr(i, end - i);
        i = end + 1;
        // The line begun so far goes out first to keep the order. With 8 columns a word of 20
        // letters gives two full lines, and its last 4 letters start the next.
        while (word.size() > columns) {
            if (!line.empty())
                lines.push_back(line);
            lines.push_back(word.substr(0, columns));
            word.erase(0, columns);
            line.clear();
        }
        // The 1 is the joining space. The word fits a line by now, so an empty line never passes
        // this test and no blank line is pushed.
        if (line.size() + (line.empty() ? 0 : 1) + word.size() > columns) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// A box of text lines on a dimmed ground, its top left at x, y.
void draw_box(uint32_t* pixels, int pitch, int w, int h, int x, int y, int k,
              const std::vector<std::string>& lines, uint32_t colour) {
    size_t widest = 0;
    for (const std::string& l : lines)
        widest = std::max(widest, l.size());
    // A line is 8 k of glyph and 2 k of gap. The last gap is taken off the height, so one line at
    // k = 1 gives a box 16 high with equal padding above and below.
    const int pad = 4 * k, line_h = 10 * k;
    fill_dim(pixels, pitch, w, h, x, y, static_cast<int>(widest) * 8 * k + 2 * pad,
             static_cast<int>(lines.size()) * line_h + 2 * pad - 2 * k);
    for (size_t i = 0; i < lines.size(); ++i)
        draw_text(pixels, pitch, w, h, x + pad, y + pad + static_cast<int>(i) * line_h, k, lines[i],
                  colour);
}

// Must give the same width as draw_box paints, padding included, since callers place their boxes
// by it.
int box_width(const std::vector<std::string>& lines, int k) {
    size_t widest = 0;
    for (const std::string& l : lines)
        widest = std::max(widest, l.size());
    return static_cast<int>(widest) * 8 * k + 8 * k;
}

// Starts from the window's text scale and lowers it until the panel fits: at 960 x 600 the scale
// is 2, but 32 rows would need 656 pixels, so it falls to 1.
void draw_help(uint32_t* pixels, int pitch, int w, int h, int k) {
    const int rows = static_cast<int>(sizeof HELP / sizeof HELP[0]);
    // Smaller text where the panel would not fit.
    while (k > 1 && (rows * 10 * k + 8 * k > h || 52 * 8 * k > w))
        --k;
    const int line_h = 10 * k, pad = 6 * k;
    // Cutting the panel to the area keeps its corner from going negative, so where even k = 1 is
    // too large the first rows stay visible and the last are clipped.
    const int panel_w = std::min(w, 52 * 8 * k + 2 * pad);
    const int panel_h = std::min(h, rows * line_h + 2 * pad);
    const int x = (w - panel_w) / 2, y = (h - panel_h) / 2;
    fill_dim(pixels, pitch, w, h, x, y, panel_w, panel_h);
    for (int i = 0; i < rows; ++i) {
        std::string line = HELP[i];
        uint32_t colour = TEXT;
        if (!line.empty() && line[0] == '*') {
            line.erase(0, 1);
            colour = TITLE;
        }
        // The row is found by its opening words, so renaming that key in HELP needs the same
        // change here.
        if (overlay.pointer_free && line.rfind("Ctrl+F10", 0) == 0)
            line = "Ctrl+F10          take the pointer back";
        draw_text(pixels, pitch, w, h, x + pad, y + pad + i * line_h, k, line, colour);
    }
}

} // namespace

// The tighter axis decides: 1920 x 1080 gives 4 across and 3 down, hence 3. Small areas still get
// 1.
int overlay_text_scale(int w, int h) {
    return std::max(1, std::min(w / 480, h / 300));
}

void overlay_toggle_help() {
    overlay.help = !overlay.help;
}

bool overlay_help_shown() {
    return overlay.help;
}

// A text of 100 characters stays 7 seconds; the extra time stops growing at 10 seconds, so 15 is
// the longest.
void overlay_notice(const std::string& text) {
    std::lock_guard<std::mutex> hold(overlay.lock);
    // Long enough to read: a second more for every 40 characters.
    const int64_t shown =
        NOTICE_NS + static_cast<int64_t>(std::min<size_t>(text.size() / 40, 10)) * 1000000000;
    overlay.notices.push_back(Notice{text, os_monotonic_ns() + shown});
    while (overlay.notices.size() > MAX_NOTICES)
        overlay.notices.pop_front();
}

void overlay_show_hint() {
    overlay.hint_until_ns = os_monotonic_ns() + HINT_NS;
}

// The function is kept and called again whenever the overlay is tested or drawn, so it should be
// cheap. Null turns the badge off.
void overlay_set_badge(std::string (*badge)()) {
    overlay.badge = badge;
}

void overlay_set_paused(bool paused) {
    overlay.paused = paused;
}

void overlay_set_pointer_free(bool free) {
    overlay.pointer_free = free;
}

// Returns before the notices are looked at when something else shows, so expired ones can remain
// in the list; overlay_draw skips them itself.
bool overlay_visible(int64_t now_ns) {
    if (overlay.help || overlay.paused || now_ns < overlay.hint_until_ns ||
        (overlay.badge && !overlay.badge().empty()))
        return true;
    std::lock_guard<std::mutex> hold(overlay.lock);
    // Only the front is tested. A long notice there can outlive shorter ones behind it, but once
    // the loop stops, a list that is not empty has a live notice at its front.
    while (!overlay.notices.empty() && overlay.notices.front().until_ns <= now_ns)
        overlay.notices.pop_front();
    return !overlay.notices.empty();
}

void overlay_draw(uint32_t* pixels, int pitch, int w, int h, int64_t now_ns) {
    // overlay_visible takes and releases the mutex itself, so it must be called before the lock
    // below: a std::mutex cannot be taken twice by one thread.
    if (w <= 0 || h <= 0 || !overlay_visible(now_ns))
        return;
    const int k = overlay_text_scale(w, h);
    const int margin = 6 * k;
    if (overlay.badge) {
        const std::string badge = overlay.badge();
        if (!badge.empty())
            draw_box(pixels, pitch, w, h, margin, margin, k, {badge},
                     badge.rfind("REC", 0) == 0 ? BADGE : TEXT);
    }
    // The help panel takes the place of the PAUSED box; badge and notices are drawn with either.
    if (overlay.help)
        draw_help(pixels, pitch, w, h, k);
    else if (overlay.paused) {
        const int big = 2 * k;
        const std::vector<std::string> lines{"PAUSED"};
        draw_box(pixels, pitch, w, h, (w - box_width(lines, big)) / 2, (h - 12 * big) / 2, big,
                 lines, TITLE);
    }
    // Notices, newest last.
    std::vector<std::string> lines;
    {
        // Held only while the lines are copied out, so a thread adding a notice does not wait for
        // the drawing. At 960 wide and k = 2 a line takes 720 / 16 - 2 = 43 characters.
        std::lock_guard<std::mutex> hold(overlay.lock);
        // Narrower than the area, so that the minimap at the top right stays in view.
        const size_t columns = static_cast<size_t>(std::max(8, (w * 3 / 4) / (8 * k) - 2));
        for (const Notice& n : overlay.notices)
            if (n.until_ns > now_ns)
                for (const std::string& l : wrapped(n.text, columns))
                    lines.push_back(l);
    }
    const bool hint = now_ns < overlay.hint_until_ns && !overlay.help;
    const int line_h = 10 * k;
    int bottom = h - margin;
    if (hint) {
        const std::vector<std::string> l{"F1 help"};
        // A one-line box is 16 k high, so this one ends exactly at the bottom margin.
        draw_box(pixels, pitch, w, h, w - margin - box_width(l, k), bottom - line_h - 6 * k, k, l,
                 TITLE);
        bottom -= line_h + 8 * k;
    }
    // Notices at the top, between the badge and the minimap, clear of the instruments.
    if (!lines.empty()) {
        // Centred by the longest wrapped line, but never left of the margin, even where the least
        // line length is wider than the area.
        const int box_w = box_width(lines, k);
        draw_box(pixels, pitch, w, h, std::max(margin, (w - box_w) / 2), margin + 14 * k, k, lines,
                 TEXT);
    }
}
