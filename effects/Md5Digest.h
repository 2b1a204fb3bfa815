#pragma once
// The MD5 message digest of a byte run.
#include <cstddef>
#include <cstdint>

// The four state words in the standard's order; their 16 bytes in memory
// order (little-endian words) are the usual digest.
struct Md5Digest {
    uint32_t words[4];
};

// Digests length bytes into out and returns it. The bit length is counted in
// 64 bits, so runs of any size give the standard digest.
Md5Digest& md5Digest(Md5Digest& out, const void* data, size_t length);
