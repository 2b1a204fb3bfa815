#pragma once
// The versions of the sound libraries that lie in a product's data folder:
// for each library its name, folder, patches and sound-source versions, the
// minimum instrument version it needs, its size and short name. Read from
//   <data>/<N>/Settings Library/Patches/Factory/<N> Library/prop.xml
//       (root "xpander": instr, minInstrMajorVers, minInstrMinorVers,
//        minMasterMajorVers, minMasterMinorVers, size, vers, abbr)
//   <data>/<N>/Soundsources/Factory/<N> Library/version.txt (first line)
// and the expansion folders beside the library's own patches folder.
#include "GrowableArray.h"

#include <cstdint>

struct ProductRecord;

struct LibraryVersionRecord {
    int32_t major;
    int32_t minor;
    char name[32];
    char folder[8192];
    char patchesVersion[32];
    char soundSourceVersion[32];
    int32_t size;
    char abbreviation[4];

    void clear();
};

// A growable array of whole LibraryVersionRecord values.
class LibraryVersionList : public GrowableArray {
public:
    LibraryVersionList() : GrowableArray(static_cast<int>(sizeof(LibraryVersionRecord))) {}
    const LibraryVersionRecord& recordAt(int i) const
    {
        return *static_cast<const LibraryVersionRecord*>(itemRef(i));
    }
    void addRecord(const LibraryVersionRecord& record) { add(&record); }
    // Frees the storage and leaves the list empty.
    void release() { freeAll(); }
};

// Fills list with the product's libraries; mode 1 and 3 scan the other
// instruments' libraries (3 also the expansion folder "Cobalune"), 0 and 2
// the product's own. The result of the last scan; 0 when no data folder.
int collectLibraryVersions(LibraryVersionList& list, const ProductRecord& product, int mode);

// Scan mode 2 visits only the folder named productName, mode 1 every other
// one. 1 in mode 1; in mode 2, 1 when the product's own library was found.
int scanLibraryFolders(LibraryVersionList& list, const char* dataFolder, const char* patchesSubpath,
                       const char* soundSourceSubpath, const char* productName, int scanMode, bool append);
