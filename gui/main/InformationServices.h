#pragma once
// The texts of the information page's lists, and the factory inventory they show.
#include <cstdint>

struct LibraryVersionRecord;
class SimpleString;

// A library's two lines: the patches line, always (its name and a space, then
// "Patches v" when the patches version begins with a digit, then that version),
// and the sound-sources line, empty unless the library has a sound-sources version
// (its name, " Soundsources v" and that version).
void libraryVersionLines(const LibraryVersionRecord& record, SimpleString& patchesLine,
                         SimpleString& soundSourcesLine);

// The factory data of a product data folder: the sound sources ("zmap" files) and
// the sizes of the packed archives (names ending in "db") below its
// "Soundsources/Factory", the patches ("prt_" + suffix) and archive sizes below its
// "Settings Library/Patches/Factory". Missing folders count 0.
struct FactoryInventory {
    std::uint64_t soundSources = 0;
    std::uint64_t soundSourceBytes = 0;
    std::uint64_t patches = 0;
    std::uint64_t patchBytes = 0;
};
FactoryInventory takeFactoryInventory(const char* dataFolder, const char* suffix);

// The inventory list's rows 0 to 5 (row 4 empty), the figures with thousands
// separators; sampleFolder is where the data-folder link leads.
constexpr int kInventoryRows = 6;
void inventoryRows(const FactoryInventory& inventory, const char* sampleFolder, SimpleString (&rows)[kInventoryRows]);
