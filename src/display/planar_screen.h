// The unchained 320 x 200 x 256 screen with two pages in four planes.
#pragma once

#include <cstdint>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int ROW_BYTES = 80;
constexpr int PAGE_BYTES = 16000;
constexpr uint32_t PAGE_A_OFFSET = 0;
constexpr uint32_t PAGE_B_OFFSET = 16128; // 3F00h: a flip changes only the start's high byte

// Pages are offsets into the 64 KB video window.
struct ScreenPages {
    uint32_t front_page;
    uint32_t back_page;     // every drawing routine draws here
    uint16_t current_start; // CRT controller write (index 0Ch, value) showing the front page
    uint16_t other_start;   // the same for the back page
    uint8_t mode_to_restore;
};
extern ScreenPages screen_pages;

void init_pages();
bool detect_vga();
void set_planar_mode();
void restore_video_mode();
void clear_back_page(uint8_t colour);
void flip_pages();
void select_plane(int plane);

// A page's worth of each plane past page B's end (16128 + 16000), which the program
// never draws on or shows.
constexpr uint32_t OFF_SCREEN_PAGE = 32256;

// Drawing off screen, on a page the program never shows: every drawing routine draws
// on the page set here (the back page until then); returns the page that was.
uint32_t set_drawing_page(uint32_t page);
// A page's bytes, plane p's in planes[p], and back again; and one of its pixels.
void read_page_planes(uint32_t page, uint8_t (*planes)[PAGE_BYTES]);
void write_page_planes(uint32_t page, const uint8_t (*planes)[PAGE_BYTES]);
uint8_t page_pixel(uint32_t page, int x, int y);
// A page's 320 x 200 pixels in rows, left to right.
void page_pixels(uint32_t page, uint8_t* pixels);
// The planes that stores reach (the sequencer's map mask), to put back after drawing.
uint8_t selected_planes();
void select_planes(uint8_t mask);
