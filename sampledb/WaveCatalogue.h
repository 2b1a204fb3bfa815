#pragma once
// WaveCatalogue: wave-bank libraries, each a SoundFont 2 bank file, with the
// names of their instruments numbered across all libraries in one table. The
// tables live in the cache file "sfcache.bin" (in the groove data folder's
// "Feltharn"); the four banks loaded last are kept, newest first.
//
// The cache file is outside input: counts beyond the tables are cut to them,
// library indices outside the library table and name ranges outside the name
// table are treated as absent, and every name is cut to its field.
#include "SimpleString.h"

#include <cstdint>
#include <memory>

class WaveBank;
struct WaveHeader;

struct CatalogueName {
    int32_t libraryIndex;
    char name[20];
};

struct CatalogueLibrary {
    char name[1024];
    char path[1024];
    float key;             // the bank's sample word count + 0.5
    int32_t lastName;      // name-table index of the library's last instrument
    int32_t firstName;     // ... and of its first; -1 when the bank did not load
    int32_t nextLibrary;   // the following library of the chain; -1 ends it
    int32_t chainLength;
};

class WaveCatalogue {
public:
    static constexpr int kNames = 1024;
    static constexpr int kLibraries = 256;
    static constexpr int kRecent = 4;
    static constexpr long kCacheFileBytes = 553992;

    // Reads the cache file, or writes an empty one when there is none.
    WaveCatalogue();
    virtual ~WaveCatalogue();
    WaveCatalogue(const WaveCatalogue&) = delete;
    WaveCatalogue& operator=(const WaveCatalogue&) = delete;

    void loadLibrary(int library, int tapMode);
    void loadBankOfName(int name, int tapMode);
    WaveHeader* getWaveObj(int name, unsigned key, unsigned velocity) const;
    WaveBank* bankForName(int name, int* instrument) const;
    int nameCount() const { return nameCount_; }
    int libraryCount() const { return libraryCount_; }
    const char* chainedLibraryName(int name, int steps, int* library) const;
    // Copies the instrument's name (20 bytes) and the name of the library
    // reached along the chain (cut to 19 characters); answers out name.
    char* describeName(int name, int offset, char* outName, int* chainLength, char* libraryName,
                       int* library) const;
    float libraryKeyOfName(int name) const;
    float offsetInLibrary(int name) const;
    // 1 with out set when a library of that key holds the offset; 0 when the
    // answer would be the current name itself, or when no library matched.
    int findNameByKey(int current, int* out, float key, float offset) const;
    void dump() const;

    const SimpleString& cachePath() const { return cachePath_; }
    int recentLibrary(int slot) const { return slot >= 0 && slot < kRecent ? recentLibraries_[slot] : -1; }
    WaveBank* recentBank(int slot) const { return slot >= 0 && slot < kRecent ? recentBanks_[slot] : nullptr; }
    const CatalogueLibrary* libraryAt(int index) const;

private:
    void readCache();
    void writeEmptyCache();
    const CatalogueLibrary* libraryOfName(int name) const;
    int libraryIndexOfName(int name) const;

    int32_t trace_ = 0;
    int32_t nameCount_ = 0;
    int32_t libraryCount_ = 0;
    std::unique_ptr<CatalogueName[]> names_;
    std::unique_ptr<CatalogueLibrary[]> libraries_;
    WaveBank* recentBanks_[kRecent] = {};
    int32_t recentLibraries_[kRecent] = {-1, -1, -1, -1};
    SimpleString cachePath_;
};
