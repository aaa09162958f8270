// Placeholder until this part lands.
#include "views/overlay.h"
void draw_overlay(const OverlayValues&) {}
void draw_minimap(int32_t, int32_t) {}
