// Paints the strips between the previous and the current column buffer.
#pragma once

void fill_column_spans();
