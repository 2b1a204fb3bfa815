/*
 * Checks how paths that lead into packed archives are looked up, listed and shortened, and where
 * the product name comes from. The archive tests write small archives from JSON into a fresh
 * folder and then address their contents as if the archive were a folder named without its
 * extension: Lib/Sounds lies in Lib.db. Outputs are given odd values beforehand, so that a result
 * left alone can be told from one written. The product test registers a provider of its own and
 * has to take it out again.
 */
#include "PackedArchive.h"
#include "ProductInfo.h"
#include "SimpleString.h"
#include "StringList.h"

#include "ArchiveFixtures.h"
#include "FoundationTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace brastel::test;
using namespace archivetest;
using namespace foundationtest;

TEST(PackedArchive, LookupFillsOnlyWhatItFound)
{
    std::string root = makeTempDir("pa");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db", R"({"Sounds": {"Bass": {"c3.wav": "12345"}}})"));
    // The expected offset is taken from this separate listing, so the test does not depend on a
    // fixed archive layout.
    auto entries = listArchiveWithScript(root + "/Lib.db");

    // None of these values is a right answer for c3.wav. The string named resolved must keep its
    // text, while offset, size and folder must change.
    SimpleString resolved("untouched"), archive;
    uint64_t offset = 99;
    int32_t size = -7;
    uint32_t folder = 9;
    EXPECT_EQ(lookupArchiveEntry((root + "/Lib/Sounds/Bass/c3.wav").c_str(), &resolved, &archive, nullptr, 0,
                                 &offset, &size, &folder),
              1);
    EXPECT_STREQ(resolved.text(), "untouched");
    EXPECT_STREQ(archive.text(), (root + "/Lib.db").c_str());
    EXPECT_EQ(offset, findScriptEntry(entries, "Sounds/Bass/c3.wav").offset);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(folder, 0u);

    // The lookup before set it to 5; back at -7 it can show that a folder does not touch it.
    size = -7;
    EXPECT_EQ(lookupArchiveEntry((root + "/Lib/Sounds").c_str(), nullptr, nullptr, nullptr, 0, &offset, &size,
                                 &folder),
              1);
    EXPECT_EQ(size, -7); // a folder leaves the size alone
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(folder, 1u);
    EXPECT_EQ(archiveEntryKind((root + "/Lib/Sounds/Bass").c_str(), &folder), 1);
    EXPECT_EQ(folder, 1u);
    EXPECT_EQ(archiveEntryExists((root + "/Lib/Sounds/Bass/c4.wav").c_str()), 0);
    EXPECT_EQ(isInsideArchive((root + "/Lib/Sounds/Bass/c3.wav").c_str(), &archive, &offset, &size), 1);
    EXPECT_EQ(isInsideArchive((root + "/Other/x.wav").c_str(), nullptr, nullptr, nullptr), 0);

    // Through the given archive, without searching.
    StringList names;
    listArchiveFolder((root + "/Lib/Sounds").c_str(), &names, 0, (root + "/Lib.db").c_str());
    EXPECT_EQ(listTexts(names), std::vector<std::string>{"Bass"});
    // Gives 0 although Lib.db beside it holds the folder: with an archive named, no search steps
    // in.
    EXPECT_EQ(lookupInArchiveFile((root + "/Lib/Sounds").c_str(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                  nullptr, (root + "/Lib.txt").c_str()),
              0);
    // The result is the length of the extension without its dot, 7 for "brastel". A companion's
    // "db2" does not count as an archive extension.
    EXPECT_EQ(hasArchiveExtension("/x/Lib.brastel"), 7);
    EXPECT_EQ(hasArchiveExtension("/x/Lib.db2"), 0);
}

TEST(PackedArchive, CompanionListingIsTheSortedUnion)
{
    std::string root = makeTempDir("union");
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db",
                                     R"({"Kit": {"snare.wav": "s", "Kick.wav": "k", "hat.wav": "h"}})"));
    ASSERT_TRUE(writeArchiveFromJson(root + "/Lib.db2", R"({"Kit": {"kick.wav": "K2", "Hat.wav": "H", "tom.wav": "t", "snare.wav": "S2"}})"));
    StringList names;
    // The listing adds to the list instead of replacing it. The one old name, three from Lib.db
    // and four from Lib.db2, less the repeated "snare.wav", make seven.
    names.addCString("already");
    listArchiveFolder((root + "/Lib/Kit").c_str(), &names, 0, nullptr);
    // Sorted ignoring case (names equal but for case may come in either order),
    // the exact duplicate "snare.wav" once.
    std::vector<std::string> got = listTexts(names);
    // The order is checked on a lower-case copy, because "Hat.wav" and "hat.wav" may change
    // places. The exact spellings are checked after a sort of their own.
    std::vector<std::string> folded;
    for (std::string t : got) {
        // The cast to unsigned char is needed: tolower is undefined for negative values other than
        // EOF.
        for (char& c : t)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        folded.push_back(t);
    }
    EXPECT_EQ(folded, (std::vector<std::string>{"already", "hat.wav", "hat.wav", "kick.wav", "kick.wav",
                                                "snare.wav", "tom.wav"}));
    // Sorts by byte value, so capitals come before "already".
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Hat.wav", "Kick.wav", "already", "hat.wav", "kick.wav",
                                             "snare.wav", "tom.wav"}));
    SimpleString archive;
    int32_t size = 0;
    // Both archives hold this name and the companion wins: "S2" has 2 bytes, the "s" in Lib.db
    // just one.
    ASSERT_EQ(isInsideArchive((root + "/Lib/Kit/snare.wav").c_str(), &archive, nullptr, &size), 1);
    EXPECT_STREQ(archive.text(), (root + "/Lib.db2").c_str());
    EXPECT_EQ(size, 2);
}

TEST(PackedArchive, ResolveArchivePathClimbsOutRepeatedly)
{
    std::string root = makeTempDir("resolve");
    ASSERT_EQ(runCommand("mkdir -p '" + root + "/A'"), 0);
    ASSERT_TRUE(writeArchiveFromJson(root + "/A/Lib.db", R"({"In": {"f": "1"}})"));
    ASSERT_TRUE(writeArchiveFromJson(root + "/Two.db", R"({"g": "2"})"));
    // The first ".." cancels In, the second leaves Lib.db and the third goes up from A. Only what
    // remains then leads to Two, so one climb is not enough.
    SimpleString path((root + "/A/Lib/In/../../../Two/../Out/y.wav").c_str());
    resolveArchivePath(path);
    // Out of Lib.db to A, through A/../Two.db and out of it again; the real
    // folder A keeps its "..", which the file system resolves.
    EXPECT_STREQ(path.text(), (root + "/A/../Out/y.wav").c_str());
    // Without ".." the path stays as it is, even though it leads into an archive.
    SimpleString plain((root + "/A/Lib/In/f").c_str());
    resolveArchivePath(plain);
    EXPECT_STREQ(plain.text(), (root + "/A/Lib/In/f").c_str());
}

TEST(PackedArchive, LowercaseProductNameAsksTheProduct)
{
    SimpleString name;
    // With no provider passed and none registered, the built-in product answers.
    lowercaseProductName(nullptr, name);
    EXPECT_STREQ(name.text(), "brastel");

    // A caller may pass null for what it does not want, as the last call of this test does, hence
    // the checks before each write.
    struct OtherProduct : ProductInfoProvider {
        void getProductInfo(SimpleString* n, SimpleString*, SimpleString* s, SimpleString*, int* flag) override
        {
            if (n)
                n->append("Lumiver");
            if (s)
                s->append("lmv");
            if (flag)
                *flag = 0;
        }
    } other;
    SimpleString mixed;
    // A provider passed in is asked directly and needs no registration.
    lowercaseProductName(&other, mixed);
    EXPECT_STREQ(mixed.text(), "lumiver");
    registerProductInfoProvider(&other);
    SimpleString registered;
    lowercaseProductName(nullptr, registered);
    EXPECT_STREQ(registered.text(), "lumiver");
    // The provider is a local object, so its registration must end before it does; otherwise later
    // lookups would reach a dead object. The calls below also show that the built-in product is
    // back.
    registerProductInfoProvider(nullptr);

    SimpleString shortForm, folder;
    int flag = 5;
    productInfoProvider().getProductInfo(nullptr, nullptr, &shortForm, &folder, &flag);
    EXPECT_STREQ(shortForm.text(), "brs");
    EXPECT_STREQ(folder.text(), (sandboxDir() + "/data/Quillmont/MORVA/Brastel").c_str());
    EXPECT_EQ(flag, 0);
}
