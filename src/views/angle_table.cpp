// Placeholder until this part lands.
#include "views/angle_table.h"
const SinCosTable sin_cos_table = {};
void angle_sin_cos(Heading, int32_t* c, int32_t* s) { *c = 65536; *s = 0; }
