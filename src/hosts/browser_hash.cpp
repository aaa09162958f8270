// SHA-256 of flights in the page: the page's kept hash library, called synchronously
// (the browser's own crypto.subtle is asynchronous and missing outside secure
// contexts, so it cannot serve a pass).
#include "outputs/flight_hash.h"

#include <emscripten/emscripten.h>

namespace {

// clang-format off
// Writes the 64 hex digits of the digest of bytes[0, size) to out.
EM_JS(void, page_sha256_hex, (const void* bytes, size_t size, char* out), {
    const hex = Module["corvantaSha256"](HEAPU8.subarray(bytes, bytes + size));
    for (let i = 0; i < 64; i += 1) HEAPU8[out + i] = hex.charCodeAt(i);
});
// clang-format on

} // namespace

std::string sha256_hex(const void* data, size_t size) {
    std::string out(64, '0');
    page_sha256_hex(data, size, out.data());
    return out;
}
