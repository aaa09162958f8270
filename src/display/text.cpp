// Placeholder until this part lands.
#include "display/text.h"
char text_buffer[TEXT_BUFFER_SIZE];
void draw_text(int, int, const char*, ...) {}
