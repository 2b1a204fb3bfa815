// The wave catalogue's cache file "sfcache.bin": the input is read as the
// cache, then every name is described, keyed and looked up again.
#include "FuzzSupport.h"
#include "SimpleString.h"
#include "WaveCatalogue.h"
#include "WellKnownFolders.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString folder;
    applicationSupportPath(folder, "Quillmont/KIVO/Feltharn", 1);
    folder.append("/sfcache.bin");
    if (!brastel::fuzz::writeInputTo(folder.text(), data, size))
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
        catalogue.getWaveObj(n, 60, 100);
    }
    return 0;
}
