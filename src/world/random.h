// The program's two generators: the 15-bit linear congruential Rand15 and the
// R250 shift register of the terrain synthesis. Exact sequences decide worlds.
#pragma once

#include <cstdint>

extern uint32_t rand15_seed; // Rand15's state, 1 at start

void srand15(uint32_t seed);
uint32_t rand15(); // 0..32767
inline uint32_t rand15_below(uint32_t n) {
    return (rand15() * n) >> 15;
} // draw(n): 0..n-1

constexpr int R250_WORDS = 250;
struct R250State {
    uint32_t word[R250_WORDS];
    uint32_t index; // next word to replace
};
extern R250State r250_state;

void r250_init(uint32_t seed);
uint32_t r250_next();               // 0..65535
uint32_t r250_next_mod(uint32_t n); // r250_next() % n

// Back to the start state (Rand15 seed 1, R250 zero).
void reset_random();
