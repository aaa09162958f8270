// Placeholder until this part lands.
#include "world/random.h"
uint32_t rand15_seed = 1;
R250State r250_state;
void srand15(uint32_t seed) { rand15_seed = seed; }
uint32_t rand15() { rand15_seed = rand15_seed * 1103515245u + 12345u; return (rand15_seed >> 16) & 0x7FFF; }
void r250_init(uint32_t seed) { srand15(seed); }
uint32_t r250_next() { return 0; }
uint32_t r250_next_mod(uint32_t n) { return r250_next() % n; }
void reset_random() { rand15_seed = 1; r250_state = R250State{}; }
