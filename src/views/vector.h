// The compiler's portable vector types for the views' hot loops: GCC and Clang turn
// them into SSE2 or AVX2 on x86, NEON on ARM and SIMD128 in WebAssembly. Loops that
// shuffle lanes use 16 bytes, the width that every one of these has: GCC takes apart a
// shuffle of a wider vector on a narrower target lane by lane, through memory. A wider
// vector that is only added, multiplied, divided and converted (the projection's) is
// split well, and fills AVX2's registers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The loops take column entries and strip words apart as little-endian lanes.
static_assert(std::endian::native == std::endian::little);

typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef int32_t i32x4 __attribute__((vector_size(16)));
typedef uint32_t u32x4 __attribute__((vector_size(16)));
typedef uint64_t u64x2 __attribute__((vector_size(16)));
typedef float f32x4 __attribute__((vector_size(16)));
typedef double f64x4 __attribute__((vector_size(32)));

// The one processor switch. On x86-64 each hot loop is built twice, for AVX2 and for
// the baseline, and the loader picks the one the processor runs (AVX2 gives the same
// vectors three-operand forms, blends, byte shuffles and 32-bit minima and products); a
// portable build and every other target build it once for what the compiler targets.
// Where a hand-written AVX2 form is kept beside a portable loop (only where it measured
// well over 15% faster), the two are overloads by target, and a call from their own
// file goes to the one the processor runs.
#if defined(__x86_64__) && !defined(CORVANTA_PORTABLE)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define X86_AVX2_FORMS 1
#define AVX2_FORM __attribute__((target("avx2")))
#define PORTABLE_FORM __attribute__((target("default")))
#else
#define VECTOR_CLONES
#define PORTABLE_FORM
#endif
// Every helper of such a loop is inlined into it, and so built for each clone too.
#define VECTOR_INLINE [[gnu::always_inline]] inline

// Unaligned loads and stores of whole vectors.
template <typename V> VECTOR_INLINE void load_vector(V& v, const void* from) {
    std::memcpy(&v, from, sizeof v);
}
template <typename V> VECTOR_INLINE void store_vector(void* to, const V& v) {
    std::memcpy(to, &v, sizeof v);
}

// One bit per byte of a mask of 0 and 0xFF bytes, byte i giving bit i: each 8-byte
// half keeps a different bit of each byte, and a multiplication sums them into its
// top byte.
VECTOR_INLINE uint32_t byte_mask_bits(const u8x16& mask) {
    const u8x16 bit = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const u64x2 kept = reinterpret_cast<u64x2>(mask & bit);
    constexpr uint64_t SUM = 0x0101010101010101;
    return static_cast<uint32_t>((kept[0] * SUM) >> 56 | ((kept[1] * SUM) >> 56) << 8);
}
