// Placeholder until this part lands.
#include "views/column_filler.h"
void fill_column_spans() {}
