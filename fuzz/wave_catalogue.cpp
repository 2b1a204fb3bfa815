// The wave catalogue's cache file "sfcache.bin": the input is read as the
// cache, then every name is described, keyed and looked up again.
//
// The library table starts 24580 bytes into the file, beyond any input the
// fuzzer makes, so an input is laid out in two parts: its first two bytes
// tell how many of the following bytes go to the start of the file (name
// count and name table); the rest goes to the library table's place (library
// count and records), with zeros between. An input without a second part
// makes a file that ends early, as a damaged cache does.
#include "FuzzSupport.h"
#include "SimpleString.h"
#include "WaveCatalogue.h"
#include "WellKnownFolders.h"

#include <cstdio>
#include <vector>

namespace {

const size_t kLibraryTableOffset = 24580;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t body = size - 2;
    const size_t head = static_cast<size_t>(data[0] | (data[1] << 8)) % (body + 1);
    std::vector<uint8_t> file(data + 2, data + 2 + head);
    if (head < body) {
        file.resize(kLibraryTableOffset, 0);
        file.insert(file.end(), data + 2 + head, data + size);
    }

    SimpleString folder;
    applicationSupportPath(folder, "Quillmont/KIVO/Feltharn", 1);
    folder.append("/sfcache.bin");
    if (!brastel::fuzz::writeInputTo(folder.text(), file.data(), file.size()))
        return 0;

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
