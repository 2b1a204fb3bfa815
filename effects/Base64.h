#pragma once
// Base64 text of bytes (the standard alphabet with "+" and "/", "=" padding,
// no line breaks).
#include <cstddef>

// The buffer size base64Encode needs for `length` bytes, the NUL included.
constexpr size_t base64EncodedSize(size_t length) { return (length + 2) / 3 * 4 + 1; }

// Writes the text and a terminating NUL into out (base64EncodedSize(length)
// bytes); returns the characters written including the NUL. Nothing (or a
// negative length) gives "" and 1.
int base64Encode(char* out, const unsigned char* data, int length);
