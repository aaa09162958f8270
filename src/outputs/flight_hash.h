// The one hash of flights (checkpoints and maps): SHA-256 in lower-case hex.
// Natively it is OpenSSL's (flight_hash_openssl.cpp); the browser edition links a
// synchronous JavaScript one that works on any page, plain http included
// (hosts/browser_hash.cpp).
#pragma once

#include <cstddef>
#include <string>

std::string sha256_hex(const void* data, size_t size);
