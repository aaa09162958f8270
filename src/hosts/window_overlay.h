// What the window itself has to say, drawn over the picture at the window's own size
// after the picture is scaled: never in the program's page, so screenshots,
// recordings and the flight state do not see it. The help panel (F1), a hint for the
// first seconds of a flight, short notices (what the console would have told a person
// launched from a desktop), badges (recording, replay) and "PAUSED".
//
// The text is the machine's 8 x 8 character set drawn at a whole multiple of its size
// chosen for the window, so it stays crisp at any window size.
#pragma once

#include <cstdint>
#include <string>

// Shows or hides the help panel.
void overlay_toggle_help();
bool overlay_help_shown();
// A notice for a few seconds (long ones are wrapped); safe from any thread.
void overlay_notice(const std::string& text);
// The "F1 help" hint, shown for the first seconds from now.
void overlay_show_hint();
// The line at the top left (for example "REC" or "REPLAY 40%"), "" for none; asked at
// every presentation.
void overlay_set_badge(std::string (*badge)());
void overlay_set_paused(bool paused);
// The pointer is free (Ctrl+F10): the help panel's pointer line says how to take it back.
void overlay_set_pointer_free(bool free);

// Whether anything is to be drawn now (the picture can be sent as it is otherwise).
bool overlay_visible(int64_t now_ns);
// Draws over an area of w x h pixels (0xAARRGGBB, rows `pitch` pixels apart).
void overlay_draw(uint32_t* pixels, int pitch, int w, int h, int64_t now_ns);
// The whole multiple of the 8 x 8 characters for an area of w x h.
int overlay_text_scale(int w, int h);
