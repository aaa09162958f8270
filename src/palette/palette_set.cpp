// Placeholder until this part lands.
#include "palette/palette_set.h"
#include "platform/platform.h"
int applied_selection = NO_SELECTION;
void apply_palette(int) {}
void compute_palette(int, Palette&) {}
void write_dac(int start, int count, const uint8_t* rgb) {
    port_out8(PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(start));
    for (int i = 0; i < count * 3; ++i) port_out8(PORT_DAC_DATA, rgb[i]);
}
void read_dac(int start, int count, uint8_t* rgb) {
    port_out8(PORT_DAC_READ_INDEX, static_cast<uint8_t>(start));
    for (int i = 0; i < count * 3; ++i) rgb[i] = port_in8(PORT_DAC_DATA);
}
void reset_palette_set() { applied_selection = NO_SELECTION; }
