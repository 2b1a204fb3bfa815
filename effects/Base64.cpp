/*
 * Turns bytes into Base64 text by packing three at a time into a 24-bit group and emitting four
 * 6-bit digits.
 */
#include "Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

int base64Encode(char* out, const unsigned char* data, int length)
{
    int written = 0;
    for (int i = 0; data && i < length; i += 3) {
        const int left = length - i;
        // Absent bytes count as zero bits: the single byte 0x4D gives the group 0x4D0000 and the
        // text "TQ==".
        const unsigned group = unsigned(data[i]) << 16 | (left > 1 ? unsigned(data[i + 1]) << 8 : 0u) |
                               (left > 2 ? unsigned(data[i + 2]) : 0u);
        out[written++] = kAlphabet[group >> 18 & 63];
        out[written++] = kAlphabet[group >> 12 & 63];
        out[written++] = left > 1 ? kAlphabet[group >> 6 & 63] : '=';
        out[written++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    out[written++] = '\0';
    return written;
}
