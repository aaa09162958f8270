// Formatted text in the 8 x 8 font, stored pixel by pixel into the back page;
// pixels of clear glyph bits keep whatever was drawn before.
#include "display/text.h"
#include "display/planar_screen.h"
#include "machine/platform.h"
#include "palette/palette_set.h"

#include <cstdarg>
#include <cstdio>

char text_buffer[TEXT_BUFFER_SIZE]; // the formatted text of the latest call

namespace {

void draw_glyph(int cx, int y, const uint8_t* glyph) {
    for (int j = 0; j < GLYPH_SIZE; ++j) {
        const uint8_t g = glyph[j];
        if (g == 0)
            continue;
        const int row = (y + j) * ROW_BYTES;
        for (int k = 0; k < GLYPH_SIZE; ++k) {
            if (!(g & (0x80u >> k)))
                continue;
            const int px = cx + k;
            // & 3 and >> 2 equal mod 4 and / 4 on the screen and stay defined
            // off its left edge; window_store keeps the offset inside the window.
            select_plane(px & 3);
            window_store(screen_pages.back_page + static_cast<uint32_t>(row + (px >> 2)),
                         OVERLAY_COLOUR);
        }
    }
}

} // namespace

void draw_text(int x, int y, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A longer text is cut at TEXT_BUFFER_SIZE - 1 characters.
    const int length = std::vsnprintf(text_buffer, TEXT_BUFFER_SIZE, format, args);
    va_end(args);
    if (length <= 0)
        return;

    int cx = x;
    for (const char* p = text_buffer; *p != '\0'; ++p, cx += GLYPH_SIZE) {
        const auto code = static_cast<unsigned char>(*p);
        // The font covers codes 0..127; others take a blank cell.
        if (code < 128)
            draw_glyph(cx, y, FONT_GLYPHS + GLYPH_SIZE * code);
    }
}
