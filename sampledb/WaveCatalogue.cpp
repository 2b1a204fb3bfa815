/*
 * Turns an instrument number that runs across all libraries (a "name") into a wave: the name gives
 * a library, the library a loaded bank, and the bank a wave for a key and velocity. The
 * constructor fills the tables from the cache file, and the lookups only read them. Lookups do not
 * load banks, so loadLibrary or loadBankOfName has to run before getWaveObj can find a wave. An
 * instrument can also be identified by its library's key and its offset there: libraryKeyOfName
 * and offsetInLibrary give that pair, and findNameByKey turns it back into a name.
 */
#include "WaveCatalogue.h"

#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "PathTexts.h"
#include "WaveBank.h"
#include "WellKnownFolders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// The tables are read and written as raw memory, so these sizes are the file layout: 4 + 1024 * 24
// + 4 + 256 * 2068 = 553992 bytes, the value of kCacheFileBytes.
static_assert(sizeof(CatalogueName) == 24, "a name entry is 24 bytes in the cache file");
static_assert(sizeof(CatalogueLibrary) == 2068, "a library record is 2068 bytes in the cache file");

namespace {

// A key or offset truncated to an integer, as stored sound sources carry
// them. Keys come from cache files and patch files: a value that is not a
// number or lies outside the int range has no integer form and matches no
// library (converting it would be undefined).
bool truncatedToInt(float value, long long& out)
{
    // The range test is negated because a NaN fails every comparison and is then rejected here
    // too.
    if (!(value > -2147483649.0f && value < 2147483648.0f))
        return false;
    // The cast drops the fraction, so a key stored as 1000.5 compares as 1000.
    out = static_cast<long long>(value);
    return true;
}

// A name index computed from table values, when it is an int at all.
bool fitsInt(long long value)
{
    return value >= INT_MIN && value <= INT_MAX;
}

} // namespace

// Both tables start zeroed, because writeEmptyCache writes them out as they stand.
WaveCatalogue::WaveCatalogue()
    : names_(new CatalogueName[kNames]())
    , libraries_(new CatalogueLibrary[kLibraries]())
    , cachePath_(nullptr, SimpleString::zeroed)
{
    SimpleString folder(nullptr, SimpleString::zeroed);
    applicationSupportPath(folder, "Quillmont", 1);
    SimpleString groove(nullptr, SimpleString::zeroed);
    makeSubfolder(folder.text(), groove, "KIVO");
    resolveSymbolicLink(groove);
    SimpleString cacheFolder(nullptr, SimpleString::zeroed);
    makeSubfolder(groove.text(), cacheFolder, "Feltharn");
    setPathByAppending(cacheFolder.text(), cachePath_, "sfcache.bin");
    if (pathExists(cachePath_.text()))
        readCache();
    else
        writeEmptyCache();
}

WaveCatalogue::~WaveCatalogue()
{
    for (WaveBank*& bank : recentBanks_) {
        delete bank;
        bank = nullptr;
    }
}

// Reads in the order writeEmptyCache writes: name count, names, library count, libraries. A count
// that cannot be read in full stays 0, and lookups in that table then find nothing.
void WaveCatalogue::readCache()
{
    FileReader reader(cachePath_.text());
    if (!reader.isOpen())
        return;
    int32_t count = 0;
    if (reader.read(&count, 4) == 4)
        nameCount_ = std::min(std::max(count, 0), kNames);
    reader.read(names_.get(), static_cast<int>(sizeof(CatalogueName) * kNames));
    if (reader.read(&count, 4) == 4)
        libraryCount_ = std::min(std::max(count, 0), kLibraries);
    reader.read(libraries_.get(), static_cast<int>(sizeof(CatalogueLibrary) * kLibraries));
    // Every text is cut to its field, whatever the file held.
    for (int i = 0; i < kNames; ++i)
        names_[i].name[sizeof names_[i].name - 1] = '\0';
    for (int i = 0; i < kLibraries; ++i) {
        libraries_[i].name[sizeof libraries_[i].name - 1] = '\0';
        libraries_[i].path[sizeof libraries_[i].path - 1] = '\0';
    }
}

// Writes both tables at full size although both counts are 0, so the library count sits at a fixed
// offset, 4 + 24576 = 24580. When the file cannot be opened, the catalogue simply stays empty in
// memory.
void WaveCatalogue::writeEmptyCache()
{
    FileWriter writer(cachePath_.text());
    std::FILE* out = writer.open("wb");
    if (!out)
        return;
    const int32_t zero = 0;
    std::fwrite(&zero, 4, 1, out);
    std::fwrite(names_.get(), sizeof(CatalogueName), kNames, out);
    std::fwrite(&zero, 4, 1, out);
    std::fwrite(libraries_.get(), sizeof(CatalogueLibrary), kLibraries, out);
    std::fflush(nullptr);
    writer.close();
}

const CatalogueLibrary* WaveCatalogue::libraryAt(int index) const
{
    return index >= 0 && index < libraryCount_ ? &libraries_[index] : nullptr;
}

int WaveCatalogue::libraryIndexOfName(int name) const
{
    if (name < 0 || name >= nameCount_)
        return -1;
    const int library = names_[name].libraryIndex;
    return library >= 0 && library < libraryCount_ ? library : -1;
}

const CatalogueLibrary* WaveCatalogue::libraryOfName(int name) const
{
    return libraryAt(libraryIndexOfName(name));
}

// The bank is loaded completely before any slot changes, so a failed load leaves the recent banks
// as they were. A successful one deletes the bank in the last slot, and with it every WaveHeader
// handed out from that bank.
void WaveCatalogue::loadLibrary(int library, int tapMode)
{
    if (library < 0 || library >= libraryCount_)
        return;
    WaveBank* bank = new WaveBank;
    if (!bank->loadBank(libraries_[library].path, tapMode)) {
        delete bank;
        return;
    }
    WaveBank* oldest = recentBanks_[kRecent - 1];
    // Runs from the last slot down so that each entry is copied before it is overwritten: 2 to 3,
    // 1 to 2, 0 to 1.
    for (int slot = kRecent - 1; slot > 0; --slot) {
        recentBanks_[slot] = recentBanks_[slot - 1];
        recentLibraries_[slot] = recentLibraries_[slot - 1];
    }
    recentBanks_[0] = bank;
    recentLibraries_[0] = library;
    delete oldest;
}

// A bank that is already loaded stays in its slot, so the slots are ordered by loading and not by
// use. loadLibrary itself makes no such check and would load the same library into a second slot.
void WaveCatalogue::loadBankOfName(int name, int tapMode)
{
    if (name < 0 || name >= nameCount_)
        return;
    const int library = names_[name].libraryIndex;
    for (int slot = 0; slot < kRecent; ++slot) {
        if (recentBanks_[slot] && recentLibraries_[slot] == library)
            return;
    }
    loadLibrary(library, tapMode);
}

// Searches only the loaded banks, newest first, by the library's inclusive name range. With
// firstName 40, name 43 is instrument 3 of that bank. The instrument argument is left untouched
// when nothing matches.
WaveBank* WaveCatalogue::bankForName(int name, int* instrument) const
{
    for (int slot = 0; slot < kRecent; ++slot) {
        const CatalogueLibrary* library = libraryAt(recentLibraries_[slot]);
        if (!recentBanks_[slot] || !library)
            continue;
        if (library->firstName <= name && name <= library->lastName) {
            if (instrument)
                *instrument = static_cast<int>(
                    std::min<long long>(static_cast<long long>(name) - library->firstName, INT_MAX));
            return recentBanks_[slot];
        }
    }
    return nullptr;
}

// The wave belongs to its bank and is valid only until later loads push that bank out of the
// recent slots.
WaveHeader* WaveCatalogue::getWaveObj(int name, unsigned key, unsigned velocity) const
{
    int instrument = 0;
    WaveBank* bank = bankForName(name, &instrument);
    if (!bank) {
        if (trace_)
            std::printf("Returning NULL from getWaveObj %d\n", name);
        return nullptr;
    }
    return bank->findWave(instrument, key, velocity);
}

// Takes at least one hop, so steps of 0 and 1 both give the library after the name's own. In a
// chain 2, 5, end, a name in library 2 reaches 5 with one step, and "" with index -1 with two. The
// text returned points into the library table.
const char* WaveCatalogue::chainedLibraryName(int name, int steps, int* library) const
{
    int current = libraryIndexOfName(name);
    // A chain without a cycle ends within one hop per library; the bound
    // keeps a cyclic chain from a damaged file from walking for ever.
    const int hops = std::min(std::max(steps, 1), kLibraries + 1);
    for (int i = 0; i < hops && current >= 0; ++i) {
        const int next = libraries_[current].nextLibrary;
        current = next >= 0 && next < libraryCount_ ? next : -1;
    }
    if (library)
        *library = current;
    return current >= 0 ? libraries_[current].name : "";
}

// The hops are the chain length less the offset: length 3 and offset 1 make 2 hops, and a
// difference of 0 or less still makes one. The outName and libraryName buffers need 20 bytes each
// when given.
char* WaveCatalogue::describeName(int name, int offset, char* outName, int* chainLength, char* libraryName,
                                  int* library) const
{
    const CatalogueLibrary* own = libraryOfName(name);
    if (outName) {
        if (name >= 0 && name < nameCount_)
            std::memcpy(outName, names_[name].name, sizeof names_[name].name);
        else
            outName[0] = '\0';
    }
    const int length = own ? own->chainLength : 0;
    if (chainLength)
        *chainLength = length;
    int reached = -1;
    // Chain lengths come from the file: the difference is taken in 64 bits.
    const long long steps = static_cast<long long>(length) - offset;
    const char* reachedName = chainedLibraryName(
        name, static_cast<int>(std::min<long long>(std::max<long long>(steps, 0), INT_MAX)), &reached);
    if (libraryName) {
        // strncpy writes no terminator when the library name has 19 characters or more, hence the
        // explicit one.
        std::strncpy(libraryName, reachedName, 19);
        libraryName[19] = '\0';
    }
    if (library)
        *library = reached;
    return outName;
}

float WaveCatalogue::libraryKeyOfName(int name) const
{
    const CatalogueLibrary* library = libraryOfName(name);
    return library ? library->key : 0.0f;
}

// The added 0.5 keeps the value clear of the whole number, so that truncation in findNameByKey
// gives the offset back: offset 3 is stored as 3.5 and read as 3.
float WaveCatalogue::offsetInLibrary(int name) const
{
    const CatalogueLibrary* library = libraryOfName(name);
    if (!library || name < library->firstName || name > library->lastName)
        return 0.0f;
    return static_cast<float>(static_cast<long long>(name) - library->firstName) + 0.5f;
}

// Tries the current name's own library first, then all libraries in table order, so of several
// libraries with the same key the current one wins. Key 1000.5 and offset 3.5 match a library of
// key 1000.5 whose firstName is 40, and give name 43.
int WaveCatalogue::findNameByKey(int current, int* out, float key, float offset) const
{
    long long wantedKey = 0;
    long long wantedOffset = 0;
    const bool keyUsable = truncatedToInt(key, wantedKey) && truncatedToInt(offset, wantedOffset);
    long long libraryKey = 0;
    if (const CatalogueLibrary* library = libraryOfName(current)) {
        if (keyUsable && truncatedToInt(library->key, libraryKey) && libraryKey == wantedKey) {
            const long long candidate = wantedOffset + library->firstName;
            // Here out keeps its old value, while a search without a match sets it to 0; callers
            // have to go by the return value.
            if (candidate == current)
                return 0;
            if (fitsInt(candidate)) {
                if (out)
                    *out = static_cast<int>(candidate);
                return 1;
            }
        }
    }
    if (out)
        *out = 0;
    if (!keyUsable)
        return 0;
    for (int i = 0; i < libraryCount_; ++i) {
        const CatalogueLibrary& library = libraries_[i];
        // The sums and differences are 64-bit because firstName and lastName come from the cache
        // file and could overflow an int.
        const long long candidate = wantedOffset + library.firstName;
        if (truncatedToInt(library.key, libraryKey) && libraryKey == wantedKey
            && static_cast<long long>(library.lastName) - library.firstName >= wantedOffset && fitsInt(candidate)) {
            if (out)
                *out = static_cast<int>(candidate);
            return 1;
        }
    }
    return 0;
}

void WaveCatalogue::dump() const
{
    std::printf("Library:\n");
    for (int slot = 0; slot < kRecent; ++slot) {
        if (recentBanks_[slot])
            recentBanks_[slot]->dump(stdout);
    }
    for (int i = 0; i < libraryCount_; ++i) {
        const CatalogueLibrary& library = libraries_[i];
        std::printf("  %s %d %d %d %d\n", library.name, library.nextLibrary, library.chainLength,
                    library.firstName, library.lastName);
    }
}
