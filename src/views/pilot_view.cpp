// Placeholder until this part lands.
#include "views/pilot_view.h"
#include "display/planar_screen.h"
void render_pilot_view() { clear_back_page(0); }
