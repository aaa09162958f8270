// The two generators. Both follow their recurrences bit for bit: a world is
// only reproducible from its seed if every draw matches.
#include "world/random.h"

uint32_t rand15_seed = 1; // Rand15's state
R250State r250_state;     // R250's 250 words and the index of the next one to replace

void srand15(uint32_t seed) {
    rand15_seed = seed;
}

uint32_t rand15() {
    rand15_seed = rand15_seed * 1103515245u + 12345u;
    return (rand15_seed >> 16) & 0x7FFF;
}

void r250_init(uint32_t seed) {
    srand15(seed);
    r250_state.index = 0;
    for (int i = 0; i < R250_WORDS; ++i)
        r250_state.word[i] = rand15();
    // Rand15 gives only 15 bits: the top bit of each word comes from a second draw.
    for (int i = 0; i < R250_WORDS; ++i)
        if (rand15() > 0x4000)
            r250_state.word[i] |= 0x8000;
    // Sixteen words with a staircase of leading bits keep the register's
    // words linearly independent, whatever the seed.
    for (int k = 0; k < 16; ++k) {
        const int j = 3 + 11 * k;
        r250_state.word[j] = (r250_state.word[j] & (0xFFFFu >> k)) | (0x8000u >> k);
    }
}

uint32_t r250_next() {
    const uint32_t i = r250_state.index;
    const uint32_t j = i < 147 ? i + 103 : i - 147;
    const uint32_t value = r250_state.word[i] ^ r250_state.word[j];
    r250_state.word[i] = value;
    r250_state.index = i < 249 ? i + 1 : 0;
    return value;
}

uint32_t r250_next_mod(uint32_t n) {
    return r250_next() % n;
}

void reset_random() {
    rand15_seed = 1;
    r250_state = R250State{};
}
