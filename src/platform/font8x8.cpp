// Placeholder until this part lands.
#include "platform/platform.h"
const uint8_t FONT_GLYPHS[128 * 8] = {};
