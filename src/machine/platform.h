// The one boundary between the program's logic and the machine it runs on.
// The logic speaks to an emulated PC: DOS-style console, clock, files and
// keyboard, a mouse driver, the video BIOS, the VGA's ports and its 64 KB
// window over four planes. Which host sits behind it (a window, headless,
// later a browser) is chosen by the program's entry point, never by the logic.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- console ---------------------------------------------------------------
// Streams: 1 standard output, 2 standard error. Bytes are code page 437.
constexpr int CONSOLE_OUT = 1;
constexpr int CONSOLE_ERR = 2;
void console_write(int stream, const char* bytes, size_t count);
// printf-style formatting into the stream (bounded, never overflows).
void console_printf(int stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void console_flush(int stream);

// ---- clock, delay, exit --------------------------------------------------------
struct TimeOfDay {
    uint8_t hour;      // 0..23
    uint8_t minute;    // 0..59
    uint8_t second;    // 0..59
    uint8_t hundredth; // 0..99
};
TimeOfDay read_time_of_day();
uint32_t calendar_seconds();
void delay_ms(uint32_t milliseconds);
[[noreturn]] void process_exit(int code);

// ---- files (current directory, names match regardless of letter case) ---------
int file_open_read(const char* name);                       // handle >= 0, or -1
int32_t file_read(int handle, void* buffer, int32_t count); // bytes read (0 at end)
int file_read_byte(int handle);                             // 0..255, or -1 at end
bool file_seek_from_end(int handle, int32_t distance);      // position = size - distance
void file_close(int handle);
bool file_exists(const char* name);

// ---- keyboard (DOS codes; extended keys as 0 then the scan code) ----------------
bool key_waiting();
uint8_t read_key();

// ---- mouse driver ---------------------------------------------------------------
uint16_t mouse_reset();                                       // 0xFFFF when a driver is present
void mouse_read(uint16_t* buttons, uint16_t* x, uint16_t* y); // x 0..639, y 0..199

// ---- video BIOS -----------------------------------------------------------------
uint8_t bios_display_combination(); // 0x1A when a VGA-class service exists
uint8_t bios_get_video_mode();
void bios_set_video_mode(uint8_t mode);

// ---- VGA ports ------------------------------------------------------------------
constexpr uint16_t PORT_SEQ_INDEX = 0x3C4;
constexpr uint16_t PORT_SEQ_DATA = 0x3C5;
constexpr uint16_t PORT_DAC_READ_INDEX = 0x3C7;
constexpr uint16_t PORT_DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t PORT_DAC_DATA = 0x3C9;
constexpr uint16_t PORT_CRTC_INDEX = 0x3D4;
constexpr uint16_t PORT_CRTC_DATA = 0x3D5;
constexpr uint16_t PORT_INPUT_STATUS_1 = 0x3DA;
void port_out8(uint16_t port, uint8_t value);
void port_out16(uint16_t port, uint16_t value); // low byte to port, high byte to port + 1
uint8_t port_in8(uint16_t port);

// ---- the 64 KB video window over four planes --------------------------------------
constexpr uint32_t VIDEO_WINDOW_SIZE = 65536;
struct VideoPlanes {
    uint8_t plane[4][VIDEO_WINDOW_SIZE];
    uint8_t map_mask;    // sequencer register 02h, low 4 bits
    uint8_t* only_plane; // the plane when the mask enables exactly one, else nullptr
};
extern VideoPlanes video_planes;

// A byte store through the window: reaches every plane the map mask enables.
inline void window_store(uint32_t offset, uint8_t value) {
    offset &= VIDEO_WINDOW_SIZE - 1;
    if (video_planes.only_plane) {
        video_planes.only_plane[offset] = value;
        return;
    }
    const uint8_t mask = video_planes.map_mask;
    for (int p = 0; p < 4; ++p)
        if (mask & (1u << p))
            video_planes.plane[p][offset] = value;
}

// count byte stores of one value from offset on (wrapping inside the window).
inline void window_fill(uint32_t offset, uint32_t count, uint8_t value) {
    const uint8_t mask = video_planes.map_mask;
    for (int p = 0; p < 4; ++p) {
        if (!(mask & (1u << p)))
            continue;
        uint8_t* plane = video_planes.plane[p];
        offset &= VIDEO_WINDOW_SIZE - 1;
        if (offset + count <= VIDEO_WINDOW_SIZE) {
            __builtin_memset(plane + offset, value, count);
            continue;
        }
        for (uint32_t i = 0; i < count; ++i)
            plane[(offset + i) & (VIDEO_WINDOW_SIZE - 1)] = value;
    }
}

// The single plane the map mask enables, for loops that store many bytes into
// one plane (nullptr when the mask enables none or several).
inline uint8_t* window_selected_plane() {
    return video_planes.only_plane;
}

// ---- the 8 x 8 character set, codes 0..127, 8 bytes per glyph, bit 7 leftmost -----
extern const uint8_t FONT_GLYPHS[128 * 8];
