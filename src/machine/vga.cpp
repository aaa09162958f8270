// The emulated VGA: sequencer, CRT controller, input status, DAC, four planes
// and the video BIOS mode services, held in memory. Hosts only present it.
#include "machine/host.h"

#include <bit>
#include <cstring>

// Program writes arrive through the port functions and change registers, the colour table and the
// plane mask. Nothing runs in the background: the vertical retrace is worked out from the host's
// clock whenever the status port is read. The first such read inside a retrace pulse latches the
// start address and marks a frame as due, and a later vga_scan_out_if_due() has the host present
// it. The picture readers then gather pixels from the four planes, beginning at the latched
// address. A host must be set before a mode switch or a status read, as both ask it for the time.
VideoPlanes video_planes;

namespace {

// Registers and DAC of the emulated board.
struct VgaState {
    uint8_t mode = 0x03;
    uint8_t seq_index = 0;
    uint8_t seq[8] = {};
    uint8_t crtc_index = 0;
    uint8_t crtc[32] = {};
    uint8_t dac[256][3] = {};
    uint8_t dac_write_index = 0, dac_write_part = 0;
    uint8_t dac_read_index = 0, dac_read_part = 0;
    // Follows CRTC registers 0x0C and 0x0D only when a status read observes a retrace, so a page
    // flip stays invisible until then.
    uint32_t latched_start = 0;
    int64_t epoch_ns = 0;       // time of retrace 0
    int64_t latched_frame = -1; // retrace whose start was last observed
    uint32_t retrace_count = 0;
    bool scan_out_due = false;
    void (*listener)(uint32_t) = nullptr;
};
VgaState vga;

// Mode 13h timing: 25.175 MHz dot clock, 800 x 449 dots a frame (70.086 Hz);
// the vertical retrace pulse lasts two lines.
constexpr int64_t DOTS_PER_FRAME = 800 * 449;
constexpr int64_t DOT_CLOCK_HZ = 25175000;
// 1600 dots at this clock come to 63555 ns, out of a frame of about 14268123 ns.
constexpr int64_t RETRACE_NS = 2 * 800 * 1000000000LL / DOT_CLOCK_HZ;

// The product needs 128 bits: frame * 359200 * 1000000000 would overflow 64 bits after some 25677
// frames, about six minutes.
int64_t frame_start_ns(int64_t frame) {
    return vga.epoch_ns + static_cast<int64_t>(static_cast<__int128>(frame) * DOTS_PER_FRAME *
                                               1000000000 / DOT_CLOCK_HZ);
}

// Number of the frame that contains time t, or -1 before the epoch.
int64_t frame_at(int64_t t) {
    if (t < vga.epoch_ns)
        return -1;
    int64_t f = static_cast<int64_t>(static_cast<__int128>(t - vga.epoch_ns) * DOT_CLOCK_HZ /
                                     (DOTS_PER_FRAME * 1000000000LL));
    // Frame starts are rounded down, so the division can land one frame short: with epoch 0, t =
    // 14268123 is the start of frame 1, yet the division gives 0.
    while (frame_start_ns(f + 1) <= t)
        ++f; // guard against rounding of the division
    while (f > 0 && frame_start_ns(f) > t)
        --f;
    return f;
}

// Has to run after every change of map_mask, because the inline window stores trust only_plane
// without looking at the mask. Mask 0x04 selects plane 2; 0x0F or 0 leaves nullptr.
void update_only_plane() {
    const uint8_t m = video_planes.map_mask & 0x0F;
    video_planes.only_plane = nullptr;
    for (int p = 0; p < 4; ++p)
        if (m == (1u << p))
            video_planes.only_plane = video_planes.plane[p];
}

void seq_write(uint8_t index, uint8_t value) {
    vga.seq[index & 7] = value;
    if ((index & 7) == 2) {
        video_planes.map_mask = value & 0x0F;
        update_only_plane();
    }
}

// Mode 13h's power-on colours: 16 basic colours, a grey ramp, 216 hues, 8 black.
void load_default_dac() {
    static const uint8_t basic[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::memset(vga.dac, 0, sizeof vga.dac);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            vga.dac[i][c] = basic[i][c];
    // Integer division rounds down, so step 8 gives 33.
    for (int i = 0; i < 16; ++i) {
        const uint8_t g = static_cast<uint8_t>(i * 63 / 15);
        vga.dac[16 + i][0] = vga.dac[16 + i][1] = vga.dac[16 + i][2] = g;
    }
    // The index is read as three base-6 digits, red highest, with levels 0, 12, 25, 37, 50 and 63.
    // For i = 47 the digits are 1, 1, 5, so entry 79 becomes (12, 12, 63). Entries 248 to 255 keep
    // the zeros from the memset.
    for (int i = 0; i < 216; ++i) {
        vga.dac[32 + i][0] = static_cast<uint8_t>((i / 36) * 63 / 5);
        vga.dac[32 + i][1] = static_cast<uint8_t>(((i / 6) % 6) * 63 / 5);
        vga.dac[32 + i][2] = static_cast<uint8_t>((i % 6) * 63 / 5);
    }
}

uint8_t read_input_status() {
    const HostOps* host = platform_host();
    const int64_t now = host->now_ns();
    const int64_t f = frame_at(now);
    uint8_t status;
    int64_t next_edge;
    if (f >= 0 && now < frame_start_ns(f) + RETRACE_NS) {
        status = 0x08;
        next_edge = frame_start_ns(f) + RETRACE_NS;
        // A program polls many times within one pulse; comparing frame numbers makes the latch,
        // the count and the listener happen once per pulse. A retrace that no read falls into is
        // not counted.
        if (f != vga.latched_frame) {
            vga.latched_frame = f;
            // High byte first: 0x3E and 0x80 give 0x3E80 = 16000, which is 200 rows of 80 bytes.
            vga.latched_start = (static_cast<uint32_t>(vga.crtc[0x0C]) << 8) | vga.crtc[0x0D];
            ++vga.retrace_count;
            vga.scan_out_due = true;
            if (vga.listener)
                vga.listener(vga.retrace_count);
        }
    } else {
        status = 0x00;
        next_edge = frame_start_ns(f + 1);
    }
    host->pass_time(status, next_edge);
    return status;
}

} // namespace

void vga_reset() {
    // Kept from before the wipe, so that the host is told to close the picture only if a mode
    // other than text was active. The wipe also removes the retrace listener.
    const uint8_t mode = vga.mode;
    vga = VgaState{};
    vga.mode = 0x03;
    std::memset(video_planes.plane, 0, sizeof video_planes.plane);
    video_planes.map_mask = 0x0F;
    update_only_plane();
    load_default_dac();
    if (mode != 0x03 && platform_host())
        platform_host()->video_mode_changed(0x03);
}

uint8_t bios_display_combination() {
    const char* why = nullptr;
    if (platform_host()->display_available(&why))
        return 0x1A;
    // The note keeps the pointer, not a copy, so the host's text must stay valid until
    // process_exit prints it.
    platform_set_exit_note(why);
    return 0x00;
}

uint8_t bios_get_video_mode() {
    return vga.mode;
}

void bios_set_video_mode(uint8_t mode) {
    mode &= 0x7F;
    vga.mode = mode;
    std::memset(vga.seq, 0, sizeof vga.seq);
    std::memset(vga.crtc, 0, sizeof vga.crtc);
    vga.seq[4] = 0x0E; // chain-4 on, as the BIOS leaves mode 13h
    vga.crtc[0x17] = 0xA3;
    vga.crtc[0x14] = 0x40;
    // Goes through seq_write after the registers are cleared, so that the register, map_mask and
    // only_plane agree again.
    seq_write(2, 0x0F);
    std::memset(video_planes.plane, 0, sizeof video_planes.plane);
    load_default_dac();
    vga.latched_start = 0;
    // The switch lands just after a retrace, so the first flip waits for exactly one.
    vga.epoch_ns = platform_host()->now_ns() - RETRACE_NS;
    vga.latched_frame = -1;
    vga.scan_out_due = false;
    platform_host()->video_mode_changed(mode);
}

void port_out8(uint16_t port, uint8_t value) {
    switch (port) {
    case PORT_SEQ_INDEX:
        vga.seq_index = value;
        break;
    case PORT_SEQ_DATA:
        seq_write(vga.seq_index, value);
        break;
    case PORT_CRTC_INDEX:
        vga.crtc_index = value;
        break;
    case PORT_CRTC_DATA:
        vga.crtc[vga.crtc_index & 31] = value;
        break;
    case PORT_DAC_WRITE_INDEX:
        vga.dac_write_index = value;
        vga.dac_write_part = 0;
        break;
    case PORT_DAC_READ_INDEX:
        vga.dac_read_index = value;
        vga.dac_read_part = 0;
        break;
    case PORT_DAC_DATA:
        vga.dac[vga.dac_write_index][vga.dac_write_part] = value & 0x3F;
        // After red, green and blue the index moves on by itself, so a whole palette can be sent
        // in one run; being 8 bits wide, it wraps from 255 to 0.
        if (++vga.dac_write_part == 3) {
            vga.dac_write_part = 0;
            ++vga.dac_write_index;
        }
        break;
    default:
        break; // ports the program never uses
    }
}

void port_out16(uint16_t port, uint16_t value) {
    // The low byte must go first, as it selects the register that the high byte fills: 0x0102 to
    // PORT_SEQ_INDEX picks register 2, then stores 1 there, enabling plane 0 alone.
    port_out8(port, static_cast<uint8_t>(value & 0xFF));
    port_out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t port_in8(uint16_t port) {
    switch (port) {
    case PORT_INPUT_STATUS_1:
        // Presents the frame latched by an earlier read before a new one can be latched, so
        // palette writes made in between are included.
        vga_scan_out_if_due();
        return read_input_status();
    case PORT_DAC_DATA: {
        const uint8_t v = vga.dac[vga.dac_read_index][vga.dac_read_part];
        if (++vga.dac_read_part == 3) {
            vga.dac_read_part = 0;
            ++vga.dac_read_index;
        }
        return v;
    }
    case PORT_SEQ_DATA:
        return vga.seq[vga.seq_index & 7];
    case PORT_CRTC_DATA:
        return vga.crtc[vga.crtc_index & 31];
    default:
        return 0xFF;
    }
}

uint32_t vga_displayed_start() {
    return vga.latched_start;
}
uint32_t vga_retrace_count() {
    return vga.retrace_count;
}
void vga_set_retrace_listener(void (*listener)(uint32_t)) {
    vga.listener = listener;
}

void vga_scan_out_if_due() {
    if (!vga.scan_out_due)
        return;
    // Cleared before the call, so a nested call from within present() finds nothing due.
    vga.scan_out_due = false;
    platform_host()->present();
}

void vga_displayed_indices(uint8_t* out) {
    const uint32_t start = vga.latched_start;
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        uint8_t* row = out + y * PICTURE_WIDTH;
        const uint32_t base = start + static_cast<uint32_t>(y) * 80;
        // Neighbouring pixels lie in successive planes: pixel (5, 1) is in plane 1 at start + 81.
        // Offsets wrap at 64 KB.
        for (int p = 0; p < 4; ++p) {
            const uint8_t* plane = video_planes.plane[p];
            for (int i = 0; i < 80; ++i)
                row[i * 4 + p] = plane[(base + static_cast<uint32_t>(i)) & 0xFFFF];
        }
    }
}

// Byte j of an 8-byte load is the byte at offset j on the little-endian hosts we build for.
static_assert(std::endian::native == std::endian::little);

void vga_displayed_rgb(uint32_t* out) {
    // The DAC rarely changes between frames: its colours as 8-bit RGB are kept until it does.
    static uint32_t lut[256];
    static uint8_t lut_source[256][3];
    static bool lut_valid = false;
    if (!lut_valid || std::memcmp(lut_source, vga.dac, sizeof lut_source) != 0) {
        std::memcpy(lut_source, vga.dac, sizeof lut_source);
        dac_colours(&vga.dac[0][0], lut);
        lut_valid = true;
    }
    const uint32_t start = vga.latched_start;
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        uint32_t* row = out + y * PICTURE_WIDTH;
        const uint32_t base = start + static_cast<uint32_t>(y) * 80;
        // Rows that lie wholly inside the window take eight bytes per plane at a time, giving 32
        // pixels a round; rows that reach past its end go pixel by pixel with a wrapped offset.
        if (base + 80 <= VIDEO_WINDOW_SIZE) {
            const uint8_t* p0 = video_planes.plane[0] + base;
            const uint8_t* p1 = video_planes.plane[1] + base;
            const uint8_t* p2 = video_planes.plane[2] + base;
            const uint8_t* p3 = video_planes.plane[3] + base;
            for (int i = 0; i < 80; i += 8) {
                uint64_t b0, b1, b2, b3;
                std::memcpy(&b0, p0 + i, 8);
                std::memcpy(&b1, p1 + i, 8);
                std::memcpy(&b2, p2 + i, 8);
                std::memcpy(&b3, p3 + i, 8);
                uint32_t* o = row + i * 4;
                for (int j = 0; j < 8; ++j) {
                    o[j * 4 + 0] = lut[(b0 >> (8 * j)) & 0xFF];
                    o[j * 4 + 1] = lut[(b1 >> (8 * j)) & 0xFF];
                    o[j * 4 + 2] = lut[(b2 >> (8 * j)) & 0xFF];
                    o[j * 4 + 3] = lut[(b3 >> (8 * j)) & 0xFF];
                }
            }
        } else {
            for (int x = 0; x < PICTURE_WIDTH; ++x)
                row[x] =
                    lut[video_planes.plane[x & 3][(base + static_cast<uint32_t>(x >> 2)) & 0xFFFF]];
        }
    }
}

void vga_dac_contents(uint8_t* out) {
    std::memcpy(out, vga.dac, sizeof vga.dac);
}

void dac_levels(const uint8_t* dac, uint8_t* levels) {
    for (int i = 0; i < 768; ++i)
        levels[i] = dac_to_8bit(dac[i]);
}

void dac_colours(const uint8_t* dac, uint32_t* colours, PixelOrder order) {
    uint8_t levels[768];
    dac_levels(dac, levels);
    // Red and blue trade places between the two orders, while green and alpha stay put: a stored
    // (42, 0, 0) has level 170 and becomes 0xFFAA0000 or 0xFF0000AA.
    const int red = order == PixelOrder::ARGB ? 16 : 0, blue = 16 - red;
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | uint32_t{levels[3 * i]} << red |
                     uint32_t{levels[3 * i + 1]} << 8 | uint32_t{levels[3 * i + 2]} << blue;
}
