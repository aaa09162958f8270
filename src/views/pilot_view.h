// The perspective view, marched far to near over the terrain.
#pragma once

#include "views/view_march.h"

void render_pilot_view();
