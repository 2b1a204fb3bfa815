#pragma once
// Picture files for the tests of file bitmaps and patch pictures, made by outside
// tools: JPEGs by ImageMagick with IPTC credits written by exiv2, PNGs by ImageMagick
// and by python3's own zlib (so that every pixel value is known exactly).
#include "TestSupport.h"

#include <string>

namespace pictest {

inline bool convert(const std::string& arguments, const std::string& path)
{
    return brastel::test::runCommand("/usr/bin/convert " + arguments + " '" + path + "' 2>/dev/null") == 0;
}

// A JPEG of one colour (an ImageMagick colour name).
inline bool solidJpeg(const std::string& path, int width, int height, const std::string& color)
{
    return convert("-size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" + color +
                       " -type TrueColor -quality 95",
                   path);
}

// A JPEG whose left half is one colour and right half another.
inline bool splitJpeg(const std::string& path, int width, int height, const std::string& left,
                      const std::string& right)
{
    return convert("-size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" + left + " -fill " +
                       right + " -draw 'rectangle " + std::to_string(width / 2) + ",0 " +
                       std::to_string(width - 1) + "," + std::to_string(height - 1) + "' -type TrueColor -quality 95",
                   path);
}

// Writes the IPTC byline and caption into a JPEG with exiv2.
inline bool setCredits(const std::string& path, const std::string& byline, const std::string& caption)
{
    return brastel::test::runCommand("exiv2 -M'set Iptc.Application2.Byline String " + byline +
                                     "' -M'set Iptc.Application2.Caption String " + caption + "' '" + path +
                                     "' >/dev/null 2>&1") == 0;
}

// A PNG written by python3 with zlib alone: `kind` "grey" (8-bit, value
// (7x + 13y) mod 256), "grey16" (16-bit, value 257 x that), or "rgba" (8-bit,
// red x mod 256, green y mod 256, blue 99, alpha 255).
inline bool pythonPng(const std::string& path, int width, int height, const std::string& kind)
{
    const std::string script = R"PY(
import struct, sys, zlib
path, w, h, kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def chunk(t, d):
    c = t + d
    return struct.pack('>I', len(d)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)
rows = []
for y in range(h):
    row = bytearray([0])
    for x in range(w):
        g = (7 * x + 13 * y) % 256
        if kind == 'grey':
            row.append(g)
        elif kind == 'grey16':
            row += struct.pack('>H', g * 257)
        else:
            row += bytes([x % 256, y % 256, 99, 255])
    rows.append(bytes(row))
depth, colour = {'grey': (8, 0), 'grey16': (16, 0), 'rgba': (8, 6)}[kind]
ihdr = struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 0)
data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b'')
open(path, 'wb').write(data)
)PY";
    const std::string scriptPath = path + ".py";
    if (!brastel::test::writeFileBytes(scriptPath, script))
        return false;
    return brastel::test::runCommand(brastel::test::systemPython() + " '" + scriptPath + "' '" + path + "' " +
                                     std::to_string(width) + " " + std::to_string(height) + " " + kind) == 0;
}

// The grey value of the python3 pictures at (x, y).
inline int greyAt(int x, int y) { return (7 * x + 13 * y) % 256; }

// The first `keep` bytes of a file in a new file.
inline bool truncatedCopy(const std::string& from, const std::string& to, std::size_t keep)
{
    std::string bytes = brastel::test::readFileBytes(from);
    if (bytes.size() < keep)
        return false;
    return brastel::test::writeFileBytes(to, bytes.substr(0, keep));
}

} // namespace pictest
