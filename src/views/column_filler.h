// Paints the strips between the previous and the current column buffer.
#pragma once

void fill_column_spans();

// Where the machine offers a vector path for sorting the strips, this turns it off so
// that the portable one can be checked against it (it is on by default).
void set_column_filler_vector_path(bool enabled);
