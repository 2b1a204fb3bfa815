/*
 * Writes cache files by hand, lets a catalogue read them, and checks how names, libraries and
 * loaded banks are found from them. A name leads to its library through an index, the library
 * gives the range of names it owns, and the position within that range selects the instrument in
 * the library's bank. The tests share one cache path, so each must put its own file there, or
 * remove the old one, before it constructs a catalogue. Several files hold damaged counts, ranges
 * and links, which must give empty answers.
 */
#include "WaveCatalogue.h"

#include "SimpleString.h"
#include "TestSupport.h"
#include "WaveBank.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

std::string cacheFile()
{
    SimpleString folder(nullptr, SimpleString::zeroed);
    applicationSupportPath(folder, "Quillmont/KIVO/Feltharn", 0);
    // The catalogue makes these folders itself; a test that writes the cache
    // first makes them here.
    EXPECT_EQ(runCommand("mkdir -p '" + std::string(folder.text()) + "'"), 0);
    return std::string(folder.text()) + "/sfcache.bin";
}

// Mirrors the cache file: a name count, 1024 names, a library count and 256 libraries. The tables
// are written at full size whatever the counts say, so a count can be made wrong without moving
// the data.
struct CacheTables {
    int32_t nameCount = 0;
    std::vector<CatalogueName> names = std::vector<CatalogueName>(1024);
    int32_t libraryCount = 0;
    std::vector<CatalogueLibrary> libraries = std::vector<CatalogueLibrary>(256);

    CacheTables()
    {
        // Rows go to the file as raw bytes, so they are cleared as raw bytes too. An unused name
        // therefore points at library 0 while lying outside its range.
        std::memset(names.data(), 0, names.size() * sizeof(CatalogueName));
        std::memset(libraries.data(), 0, libraries.size() * sizeof(CatalogueLibrary));
    }

    // Library i holds five names from 10 * i on, with key 1000 + i + 0.5.
    void addLibrary(const std::string& bankPath)
    {
        const int i = libraryCount++;
        CatalogueLibrary& library = libraries[static_cast<size_t>(i)];
        std::snprintf(library.name, sizeof library.name, "Lib%d", i);
        std::snprintf(library.path, sizeof library.path, "%s", bankPath.c_str());
        library.key = 1000.0f + static_cast<float>(i) + 0.5f;
        library.firstName = 10 * i;
        // The last name is inclusive: library 1 owns 10 to 14, and 15 to 19 belong to nobody.
        library.lastName = 10 * i + 4;
        library.nextLibrary = -1;
        library.chainLength = 1;
        for (int n = 10 * i; n < 10 * i + 5; ++n) {
            names[static_cast<size_t>(n)].libraryIndex = i;
            std::snprintf(names[static_cast<size_t>(n)].name, 20, "Name%d", n);
        }
        // The count includes the gaps, so three libraries give 25 names, not 15.
        nameCount = 10 * i + 5;
    }

    void write(const std::string& path) const
    {
        // Call this before constructing the catalogue under test, which takes its tables from the
        // file at that point.
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(&nameCount, 4, 1, out);
        std::fwrite(names.data(), sizeof(CatalogueName), names.size(), out);
        std::fwrite(&libraryCount, 4, 1, out);
        std::fwrite(libraries.data(), sizeof(CatalogueLibrary), libraries.size(), out);
        std::fclose(out);
    }
};

// What describeName gives for a name and offset.
struct Description {
    std::string name;
    int chainLength = 0;
    std::string libraryName;
    int library = 0;
};

Description describe(const WaveCatalogue& catalogue, int name, int offset)
{
    char nameText[20];
    char libraryText[20];
    Description out;
    // Both buffers start uninitialised, so describeName has to terminate them even when it has
    // nothing to report.
    catalogue.describeName(name, offset, nameText, &out.chainLength, libraryText, &out.library);
    out.name = nameText;
    out.libraryName = libraryText;
    return out;
}

std::string zonesBank()
{
    // The static makes the script run once; later calls reuse the same bank file.
    static const std::string path = [] {
        const std::string dir = makeTempDir("catalogue-banks");
        EXPECT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/soundfont.py") + " make '" + dir
                             + "'"),
                  0);
        return dir + "/zones.sf2";
    }();
    return path;
}

} // namespace

TEST(WaveCatalogue, NewCatalogueWritesAnEmptyCacheFile)
{
    std::remove(cacheFile().c_str());
    {
        WaveCatalogue catalogue;
        EXPECT_EQ(std::string(catalogue.cachePath().text()), cacheFile());
        EXPECT_EQ(catalogue.nameCount(), 0);
        EXPECT_EQ(catalogue.libraryCount(), 0);
    }
    const std::string bytes = readFileBytes(cacheFile());
    // 4 + 1024 * 24 + 4 + 256 * 2068 bytes. The library count therefore starts at 4 + 24576 =
    // 24580, which is read below.
    ASSERT_EQ(bytes.size(), 553992u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(bytes.substr(24580, 4), std::string(4, '\0'));
    WaveCatalogue again;
    EXPECT_EQ(again.nameCount(), 0);
    EXPECT_EQ(again.getWaveObj(0, 60, 100), nullptr);
}

TEST(WaveCatalogue, KeepsTheFourBanksLoadedLastNewestFirst)
{
    CacheTables tables;
    for (int i = 0; i < 5; ++i)
        tables.addLibrary(zonesBank());
    tables.write(cacheFile());
    WaveCatalogue catalogue;
    ASSERT_EQ(catalogue.libraryCount(), 5);
    for (int i = 0; i < 5; ++i)
        catalogue.loadLibrary(i, 0);
    // Five loads into four slots push out library 0 and leave 4, 3, 2, 1. All five rows name the
    // same bank file, so slots are kept by library and not by path.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(catalogue.recentLibrary(slot), 4 - slot);
    WaveBank* slot2 = catalogue.recentBank(2);
    catalogue.loadBankOfName(22, 0);  // library 2 is already there
    // Asking for a bank that is already loaded neither reloads it nor moves it to the front.
    EXPECT_EQ(catalogue.recentBank(2), slot2);
    EXPECT_EQ(catalogue.recentLibrary(0), 4);

    // Name 22 is instrument 2 of library 2's bank; library 0 is gone.
    int instrument = -1;
    EXPECT_EQ(catalogue.bankForName(22, &instrument), slot2);
    // Name 22 minus the library's first name, 20, gives 2.
    EXPECT_EQ(instrument, 2);
    WaveHeader* wave = catalogue.getWaveObj(21, 40, 100);  // instrument 1: "Lone"
    ASSERT_NE(wave, nullptr);
    EXPECT_STREQ(wave->name, "Lone");
    ASSERT_NE(catalogue.getWaveObj(22, 40, 100), nullptr);  // instrument 2: "Looper"
    EXPECT_STREQ(catalogue.getWaveObj(22, 40, 100)->name, "Fast");
    EXPECT_EQ(catalogue.getWaveObj(23, 40, 100), nullptr);  // the bank has three instruments
    EXPECT_EQ(catalogue.getWaveObj(25, 40, 100), nullptr);  // outside every library
    EXPECT_EQ(catalogue.getWaveObj(2, 40, 100), nullptr);   // library 0's bank was dropped
    catalogue.loadLibrary(7, 0);
    catalogue.loadLibrary(-1, 0);
    // With five libraries, 7 and -1 are out of range and must leave the slots untouched.
    EXPECT_EQ(catalogue.recentLibrary(0), 4);
}

TEST(WaveCatalogue, KeysAndOffsetsFindNamesAgain)
{
    CacheTables tables;
    tables.addLibrary(zonesBank());
    tables.addLibrary(zonesBank());  // names 10 .. 14
    tables.addLibrary(zonesBank());
    tables.libraries[2].key = tables.libraries[1].key;  // a later library sharing the key
    tables.libraries[0].nextLibrary = 1;
    tables.libraries[0].chainLength = 2;
    tables.write(cacheFile());
    WaveCatalogue catalogue;

    // Position 12 - 10 = 2, plus one half. The half keeps the value clear of whole numbers, and 0
    // is left to mean that no name was found, as for 99 below.
    EXPECT_FLOAT_EQ(catalogue.offsetInLibrary(12), 2.5f);
    EXPECT_FLOAT_EQ(catalogue.libraryKeyOfName(12), 1001.5f);
    EXPECT_FLOAT_EQ(catalogue.offsetInLibrary(99), 0.0f);
    int found = -1;
    EXPECT_EQ(catalogue.findNameByKey(3, &found, 1001.5f, 2.5f), 1);
    // Found as 10 + 2 in library 1. Library 2 has the same key and would give 22, so the first
    // match wins.
    EXPECT_EQ(found, 12);
    found = -1;
    // The search starts from the very name it would find, so it reports no change and leaves the
    // result alone.
    EXPECT_EQ(catalogue.findNameByKey(12, &found, 1001.5f, 2.5f), 0);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(catalogue.findNameByKey(3, &found, 5555.0f, 0.5f), 0);  // no library has that key

    int library = 7;
    EXPECT_STREQ(catalogue.chainedLibraryName(2, 0, &library), "Lib1");
    EXPECT_EQ(library, 1);
    EXPECT_STREQ(catalogue.chainedLibraryName(12, 0, &library), "");
    EXPECT_EQ(library, -1);
    const Description three = describe(catalogue, 3, 0);
    EXPECT_EQ(three.name, "Name3");
    EXPECT_EQ(three.chainLength, 2);
    EXPECT_EQ(three.libraryName, "");  // two links from library 0 end the chain
    // Offset 1 follows one link fewer than offset 0 and so stops at library 1.
    EXPECT_EQ(describe(catalogue, 3, 1).libraryName, "Lib1");
}

TEST(WaveCatalogue, HostileCacheFilesAreCutToTheirTables)
{
    CacheTables tables;
    tables.addLibrary(zonesBank());
    tables.nameCount = 1 << 30;
    tables.libraryCount = 99999;
    tables.names[3].libraryIndex = 5000;
    // Filling all the bytes removes the terminator; the lengths of 19 and 1023 below show that the
    // last byte is cleared on reading.
    std::memset(tables.names[4].name, 'x', 20);
    std::memset(tables.libraries[0].name, 'y', 1024);
    tables.write(cacheFile());
    WaveCatalogue catalogue;
    EXPECT_EQ(catalogue.nameCount(), 1024);
    EXPECT_EQ(catalogue.libraryCount(), 256);
    EXPECT_EQ(catalogue.getWaveObj(1000, 60, 100), nullptr);
    EXPECT_FLOAT_EQ(catalogue.libraryKeyOfName(3), 0.0f);
    EXPECT_FLOAT_EQ(catalogue.offsetInLibrary(3), 0.0f);
    EXPECT_EQ(describe(catalogue, 4, 0).name.size(), 19u);
    EXPECT_EQ(std::strlen(catalogue.libraryAt(0)->name), 1023u);

    // A file shorter than the tables keeps what it held.
    const std::string bytes = readFileBytes(cacheFile());
    brastel::test::writeFileBytes(cacheFile(), bytes.substr(0, 100));
    WaveCatalogue cut;
    // The 100 bytes kept hold the name count and four names, so the count is still cut to 1024.
    // The library count lay far beyond them and reads as 0.
    EXPECT_EQ(cut.nameCount(), 1024);
    EXPECT_EQ(cut.libraryCount(), 0);
}

// Keys, name ranges and chains that no catalogue writes: values from a
// damaged file or a damaged patch give no name, never undefined arithmetic
// or an endless walk.
TEST(WaveCatalogue, DamagedKeysRangesAndChainsFindNothing)
{
    CacheTables tables;
    tables.addLibrary("/no/bank.sf2");
    tables.addLibrary("/no/other.sf2");
    CatalogueLibrary& first = tables.libraries[0];
    const float notANumber = std::nanf("");
    first.key = notANumber;
    first.nextLibrary = 0;               // a chain that runs into itself
    first.chainLength = 2147483647;
    CatalogueLibrary& second = tables.libraries[1];
    second.firstName = -2147483647 - 1;  // names 10..14 point here
    second.lastName = 2147483647;
    second.key = 3.0e9f;
    tables.write(cacheFile());

    WaveCatalogue catalogue;
    int found = 77;
    // NaN equals nothing, itself included, so even the very key stored in library 0 must not
    // match.
    EXPECT_EQ(catalogue.findNameByKey(2, &found, notANumber, 0.5f), 0);
    EXPECT_EQ(catalogue.findNameByKey(2, &found, 3.0e9f, 0.5f), 0);
    EXPECT_EQ(catalogue.findNameByKey(2, &found, 1001.5f, 3.0e9f), 0);
    EXPECT_EQ(catalogue.findNameByKey(12, &found, 3.0e9f, 1.5f), 0);
    // The 77 is gone, so a failed search may overwrite the result; callers have to go by the
    // return value.
    EXPECT_EQ(found, 0);
    // Library 1's range is huge but its offsets still come out as numbers.
    EXPECT_FLOAT_EQ(catalogue.offsetInLibrary(12), 2147483660.5f);
    const Description two = describe(catalogue, 2, 0);
    EXPECT_EQ(two.name, "Name2");
    EXPECT_EQ(two.chainLength, 2147483647);
    EXPECT_EQ(two.library, 0);
    EXPECT_EQ(two.libraryName, "Lib0");
    int library = 9;
    // Library 0 links to itself, so the answer is the same after any number of links, and the walk
    // has to end without taking two billion steps.
    EXPECT_STREQ(catalogue.chainedLibraryName(3, 2147483647, &library), "Lib0");
    EXPECT_EQ(library, 0);
    EXPECT_EQ(catalogue.getWaveObj(12, 60, 100), nullptr);
}

