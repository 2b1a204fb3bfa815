// The wave catalogue's cache file "sfcache.bin": the input is read as the
// cache, then every name is described, keyed and looked up again.
//
// The library table starts 24580 bytes into the file, beyond any input the
// fuzzer makes, so an input is laid out in two parts: its first two bytes
// tell how many of the following bytes go to the start of the file (name
// count and name table); the rest goes to the library table's place, with
// zeros between: the library count, then per record its five numbers (key,
// last and first name, next library, chain length), 16 bytes of its name and
// 16 of its path, each put where the 2068-byte record holds it. An input
// without a second part makes a file that ends early, as a damaged cache does.
#include "FuzzSupport.h"
#include "WaveCatalogue.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const size_t kLibraryTableOffset = 24580;
const size_t kRecordBytes = 2068;
const size_t kNumbersOffset = 2048;
const size_t kPathOffset = 1024;
const size_t kNumberBytes = 20;
const size_t kTextBytes = 16;

// Copies up to `count` bytes of the input at `from` to the file at `at`,
// growing the file as needed; answers how many were copied.
size_t place(std::vector<uint8_t>& file, size_t at, const uint8_t* from, const uint8_t* end, size_t count)
{
    const size_t copied = std::min(count, static_cast<size_t>(end - from));
    if (copied == 0)
        return 0;
    if (file.size() < at + copied)
        file.resize(at + copied, 0);
    std::copy(from, from + copied, file.begin() + static_cast<std::ptrdiff_t>(at));
    return copied;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t body = size - 2;
    const size_t head = static_cast<size_t>(data[0] | (data[1] << 8)) % (body + 1);
    std::vector<uint8_t> file(data + 2, data + 2 + head);
    const uint8_t* next = data + 2 + head;
    const uint8_t* end = data + size;
    if (next < end) {
        file.resize(kLibraryTableOffset, 0);
        next += place(file, kLibraryTableOffset, next, end, 4);
        for (size_t record = 0; next < end && record < 256; ++record) {
            const size_t at = kLibraryTableOffset + 4 + record * kRecordBytes;
            next += place(file, at + kNumbersOffset, next, end, kNumberBytes);
            next += place(file, at, next, end, kTextBytes);
            next += place(file, at + kPathOffset, next, end, kTextBytes);
        }
    }

    // The first catalogue makes the folders of the cache file and tells its path.
    static const std::string cachePath = [] {
        WaveCatalogue first;
        return std::string(first.cachePath().text());
    }();
    if (!brastel::fuzz::writeInputTo(cachePath, file.data(), file.size()))
        __builtin_trap();  // a target that cannot place its input tests nothing

    WaveCatalogue catalogue;
    char name[20];
    char library[20];
    for (int n = -1; n <= catalogue.nameCount() && n < 64; ++n) {
        int chain = 0;
        int index = 0;
        catalogue.describeName(n, 1, name, &chain, library, &index);
        catalogue.chainedLibraryName(n, 3, &index);
        int found = 0;
        catalogue.findNameByKey(n, &found, catalogue.libraryKeyOfName(n), catalogue.offsetInLibrary(n));
        catalogue.findNameByKey(-1, &found, catalogue.libraryKeyOfName(n), 0.5f);
        int instrument = 0;
        catalogue.bankForName(n, &instrument);
        catalogue.getWaveObj(n, 60, 100);
    }
    return 0;
}
