// The perspective view, marched far to near over the terrain.
#pragma once

void render_pilot_view();
