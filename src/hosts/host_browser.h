// The browser host (WebAssembly): the page's canvas, text panel, keys and pointer.
#pragma once

#include "machine/host.h"

void browser_host_install();
// While the start-up runs, console writes and delays hand control back to the page
// (the start-up is the one path built to be suspended); passes never do.
void browser_host_set_starting(bool starting);
// The page latched at the last retrace, as RGBA bytes for the canvas.
const uint8_t* browser_host_screen_rgba();
// Whether a retrace latched a page since the last call.
bool browser_host_take_new_frame();
