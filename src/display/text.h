// Formatted text in the 8 x 8 font, drawn transparently into the back page.
#pragma once

constexpr int GLYPH_SIZE = 8;
constexpr int TEXT_BUFFER_SIZE = 100;
extern char text_buffer[TEXT_BUFFER_SIZE];

void draw_text(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
