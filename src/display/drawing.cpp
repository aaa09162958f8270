// Placeholder until this part lands.
#include "display/drawing.h"
const ClipRect SCREEN_CLIP = {0, 0, 320, 200};
void put_pixel(const ClipRect&, int32_t, int32_t, uint8_t) {}
void draw_line(const ClipRect&, int32_t, int32_t, int32_t, int32_t, uint8_t) {}
