/*
 * Checks how LibraryIndex and SupplementIndex build, open, search, change and save an index of
 * library items. The tests work in folders made by makeTempDir, with real item files or a
 * hand-written zmap.index, and call open() before any lookup or store. Results are checked from
 * two sides: through findEntry and the other methods on the document in memory, and through the
 * file on disk, read back as raw bytes or as tab-separated lines from pythonLines. The helpers at
 * the top take those lines apart. Read-only behaviour also depends on a process-wide factory edit
 * mode, which a scope guard switches on for single steps.
 */
#include "LibraryIndex.h"

#include "IndexFixtures.h"
#include "MasterSwitches.h"
#include "StringList.h"
#include "SupplementIndex.h"
#include "WellKnownFolders.h"
#include "DiskQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

using namespace indexfixtures;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::writeFileBytes;

namespace {

// The tags of the first entry of that name, as name=value|... in order.
std::string entryTags(const std::vector<std::string>& lines, const std::string& name)
{
    for (const std::string& line : lines) {
        // The tab is part of the comparison, so the whole name has to match: looking for "soft"
        // passes over a line that starts with "softer". The tags are what follows the last tab.
        if (line.compare(0, name.size() + 1, name + "\t") == 0)
            return line.substr(line.rfind('\t') + 1);
    }
    return "<missing>";
}

// Gives the text between the first and second tab of the matching line. An item directly in the
// library folder yields an empty string, which stays distinct from "<missing>" for a name that is
// not listed.
std::string entryPath(const std::vector<std::string>& lines, const std::string& name)
{
    for (const std::string& line : lines) {
        if (line.compare(0, name.size() + 1, name + "\t") == 0) {
            size_t first = line.find('\t');
            return line.substr(first + 1, line.find('\t', first + 1) - first - 1);
        }
    }
    return "<missing>";
}

// Sets the global edit mode for one scope, so a failed ASSERT that leaves the test early still
// switches it off for the tests that follow. The destructor sets it to off and does not restore an
// earlier value, so guards must not be nested.
class FactoryEditModeGuard {
public:
    explicit FactoryEditModeGuard(bool on) { setFactoryEditMode(on); }
    ~FactoryEditModeGuard() { setFactoryEditMode(false); }
};

} // namespace

TEST(LibraryIndexBuild, IndexesItsOwnExtensionWithFoldersAsCategories)
{
    const std::string root = makeTempDir("build");
    const std::string lib = root + "/Lib";
    writeItem(lib + "/x.zmap", "Mood=Dark;Mood=Warm;Genre=Ambient;");
    // Neither this file nor z.zmap.bak may show up in the names below: the extension is compared
    // with its case, and it has to be the last one.
    writeItem(lib + "/y.ZMAP", "Mood=Dark;");
    writeItem(lib + "/z.zmap.bak", "Mood=Dark;");
    writeItem(lib + "/Drums/Acoustic/kick.zmap", "Mood=Punchy;");
    // The last argument marks a limit: written with 5, the Mood tag does not reach the index,
    // while "fourth", written with 4, keeps its tag. Both items are indexed either way.
    writeItem(lib + "/deep.zmap", "Mood=Lost;", 5);
    writeItem(lib + "/fourth.zmap", "Mood=Found;", 4);
    // The elements are never closed, so the file does not parse. It must still get an entry, with
    // the library tag but without Mood=X.
    writeFileBytes(lib + "/broken.zmap", "<SampleInstrument ATTRIB_VALUE_DATA=\"Mood=X;\" ><open>");

    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "Lib"));
    EXPECT_EQ(library->indexPath.text(), lib + "/zmap.index");
    // There is no index file yet, so this open scans the folder and writes one.
    ASSERT_EQ(library->open(-1), 1);
    const std::string indexFile = lib + "/zmap.index";
    EXPECT_TRUE(wellFormed(indexFile));

    const auto lines = pythonLines("entries '" + indexFile + "'");
    std::set<std::string> names;
    for (const std::string& line : lines)
        names.insert(line.substr(0, line.find('\t')));
    // Comparing sets keeps the order in which the folder was scanned out of the result.
    EXPECT_EQ(names, (std::set<std::string>{"x", "kick", "deep", "fourth", "broken"}));
    EXPECT_EQ(entryPath(lines, "x"), "");
    // The stored path is relative to the library folder, with no leading slash and without the
    // file name.
    EXPECT_EQ(entryPath(lines, "kick"), "Drums/Acoustic");
    // Own tags grouped by name, then the library, then the folder levels.
    EXPECT_EQ(entryTags(lines, "x"), "Mood=Dark|Mood=Warm|Genre=Ambient|Library=Lib");
    // Each folder below the library adds one tag: Drums becomes the Category and Acoustic the
    // SubCategory, both after the item's own tags and the Library tag.
    EXPECT_EQ(entryTags(lines, "kick"),
              "Mood=Punchy|Library=Lib|Category=Drums|SubCategory=Acoustic");
    EXPECT_EQ(entryTags(lines, "fourth"), "Mood=Found|Library=Lib");
    EXPECT_EQ(entryTags(lines, "deep"), "Library=Lib");
    EXPECT_EQ(entryTags(lines, "broken"), "Library=Lib");
    // The search is for exact bytes, including the two spaces a fresh build writes after INDEX.
    // The file gets another layout once save() has written it.
    EXPECT_NE(readFileBytes(indexFile).find("<INDEX  VERSION=\"2\" >"), std::string::npos);
}

TEST(LibraryIndexBuild, ItemInTheLibraryFolderIsFoundBeforeAndAfterASave)
{
    const std::string lib = makeTempDir("paths") + "/Lib";
    writeItem(lib + "/x.zmap", "Mood=Dark;");
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "Lib"));
    ASSERT_EQ(library->open(-1), 1);
    // A fresh build writes an empty PATH for an item in the library folder, while save() turns it
    // into "./" as checked below. Lookups have to treat both forms as the library folder itself.
    EXPECT_NE(readFileBytes(lib + "/zmap.index").find("PATH=\"\""), std::string::npos);

    // Looks the item up once by name alone and once with its folder given. The first lookup must
    // also fill in the item's path with the full library folder, although the index stores none.
    auto findBothWays = [&](LibraryIndex& index) {
        LibraryItemRef item;
        fillItem(item, "x", "Lib", "");
        XmlElement entry, indexElement;
        EXPECT_EQ(index.findEntry(item, entry, indexElement, nullptr, 0, nullptr), 1);
        EXPECT_EQ(std::string(item.path.text()), lib);
        LibraryItemRef byFolder;
        fillItem(byFolder, "x", "Lib", lib);
        EXPECT_EQ(index.findEntry(byFolder, entry, indexElement, nullptr, 1, nullptr), 1);
    };
    findBothWays(*library);
    ASSERT_EQ(library->save(), 1);
    EXPECT_TRUE(wellFormed(lib + "/zmap.index"));
    const std::string saved = readFileBytes(lib + "/zmap.index");
    EXPECT_NE(saved.find("PATH=\"./\""), std::string::npos);
    // The parser's layout: one ATTR element per line.
    EXPECT_NE(saved.find("<ATTR NAME=\"Mood\" VALUE=\"Dark\" />\n"), std::string::npos);

    // The first object still holds the document it built. A second one has to read the saved file,
    // so it is the one that meets the "./" form.
    std::unique_ptr<LibraryIndex> reopened(makeLibrary(lib, "Lib"));
    ASSERT_EQ(reopened->open(-1), 1);
    findBothWays(*reopened);
}

TEST(LibraryIndexFind, NameAndPathRules)
{
    const std::string lib = makeTempDir("find") + "/L";
    makeFolders(lib);
    // The file is written by hand because the cases depend on attribute order and on a foreign
    // library tag. Since it exists and can be read, open() loads it and does not scan the empty
    // folder, and version 1 stays as it is.
    writeFileBytes(lib + "/zmap.index",
                   indexHeader() + "<INDEX VERSION=\"1\">"
                   "<ENTRY NAME=\"Kick 2\" PATH=\"Drums\"><ATTR NAME=\"Library\" VALUE=\"L\"/></ENTRY>"
                   "<ENTRY PATH=\"Perc\" NAME=\"Snare\"><ATTR NAME=\"Library\" VALUE=\"L\"/></ENTRY>"
                   "<ENTRY A=\"1\" B=\"2\" PATH=\"Perc\" NAME=\"Clap\"><ATTR NAME=\"Library\" VALUE=\"L\"/></ENTRY>"
                   "<ENTRY NAME=\"Tom\" PATH=\"Perc\"><ATTR NAME=\"Library\" VALUE=\"Other\"/></ENTRY>"
                   "</INDEX>");
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "L"));
    ASSERT_EQ(library->open(-1), 1);
    EXPECT_EQ(library->getVersion(), 1);

    // The substring field goes to findEntry as its fifth argument. The path is absolute here
    // although the index holds "Drums" or "Perc", so the lookup has to relate it to the library
    // folder first.
    struct Case {
        const char* name;
        std::string path;
        int substring;
        int found;
    } cases[] = {
        {"Kick", lib + "/Drums", 0, 0},  // exact: "Kick" is not "Kick 2"
        {"Kick", lib + "/Drums", 1, 1},  // substring, folder matches
        {"Kick", lib + "/Perc", 1, 0},   // substring, folder differs
        {"Kick 2", "", 0, 1},            // exact without a folder
        {"Snare", "", 0, 1},             // PATH before NAME
        {"Clap", "", 0, 0},              // NAME is the fourth attribute
        {"Tom", "", 0, 0},               // another library's entry
    };
    for (const Case& c : cases) {
        LibraryItemRef item;
        fillItem(item, c.name, "L", c.path);
        XmlElement entry, indexElement;
        SimpleString path(nullptr, SimpleString::zeroed), extension(nullptr, SimpleString::zeroed);
        EXPECT_EQ(library->findEntry(item, entry, indexElement, &path, c.substring, &extension), c.found)
            << c.name << " " << c.path << " " << c.substring;
        // The extension is checked for the failing cases too: findEntry fills it in whether or not
        // an entry is found.
        EXPECT_STREQ(extension.text(), "zmap");
    }
    SimpleString path(nullptr, SimpleString::zeroed);
    // This lookup takes nothing but a name, and answers with the absolute folder: "Perc" in the
    // index comes back as the library folder plus "/Perc".
    ASSERT_EQ(library->findEntryPath(SimpleString("Snare"), path), 1);
    EXPECT_EQ(std::string(path.text()), lib + "/Perc");
}

TEST(LibraryIndexFind, SameNamedEntriesAnswerInDocumentOrderAndAnEditIsSeen)
{
    const std::string lib = makeTempDir("find") + "/L";
    makeFolders(lib);
    writeFileBytes(lib + "/zmap.index",
                   indexHeader() + "<INDEX VERSION=\"1\">"
                   "<ENTRY NAME=\"Pad\" PATH=\"B\"><ATTR NAME=\"Library\" VALUE=\"L\"/></ENTRY>"
                   "<ENTRY NAME=\"Pad\" PATH=\"C\"><ATTR NAME=\"Library\" VALUE=\"L\"/></ENTRY>"
                   "<ENTRY NAME=\"Pa\" PATH=\"D\"><ATTR NAME=\"Library\" VALUE=\"L\"/></ENTRY>"
                   "</INDEX>");
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "L"));
    ASSERT_EQ(library->open(-1), 1);
    struct Case {
        const char* name;
        const char* library;
        std::string path;
        int found;
        std::string foundPath;
    };
    const Case cases[] = {
        {"Pad", "L", "", 1, "B"},            // the first of the same name in the document
        {"Pad", "None", "", 0, ""},          // another library's item
        {"Pa", "L", "", 1, "D"},             // a shorter name is another name
        {"P", "L", "", 0, ""},
        {"", "L", "", 0, ""},
    };
    for (const Case& c : cases) {
        LibraryItemRef item;
        fillItem(item, c.name, c.library, c.path);
        XmlElement entry, indexElement;
        SimpleString path(nullptr, SimpleString::zeroed);
        EXPECT_EQ(library->findEntry(item, entry, indexElement, &path, 0, nullptr), c.found) << c.name << c.library;
        // The path is compared just for hits; what it holds after a failed lookup is not part of
        // the contract tested here.
        if (c.found)
            EXPECT_EQ(std::string(path.text()), lib + "/" + c.foundPath) << c.name << c.library;
    }
    // An entry stored after the first lookups is found by the next one.
    makeFolders(lib + "/E");
    // The lookups above have to come first. Anything findEntry may have remembered from them must
    // not hide an entry that storeEntry adds afterwards.
    LibraryItemRef fresh;
    fillItem(fresh, "Fresh", "L", lib + "/E", "Mood=New;");
    ASSERT_EQ(library->storeEntry(&fresh), 1);
    LibraryItemRef again;
    fillItem(again, "Fresh", "L", "");
    XmlElement entry, indexElement;
    EXPECT_EQ(library->findEntry(again, entry, indexElement, nullptr, 0, nullptr), 1);
}

TEST(LibraryIndexOpen, LibraryTagNamingAnotherLibraryFailsTheOpen)
{
    const std::string lib = makeTempDir("name") + "/L";
    makeFolders(lib);
    // The Library tag is the second ATTR on purpose: the check has to go past Mood to find that
    // "Else" is not "L".
    writeFileBytes(lib + "/zmap.index",
                   indexHeader() + "<INDEX><ENTRY NAME=\"a\" PATH=\"\"><ATTR NAME=\"Mood\" VALUE=\"x\"/>"
                   "<ATTR NAME=\"Library\" VALUE=\"Else\"/></ENTRY></INDEX>");
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "L"));
    EXPECT_EQ(library->open(-1), 0);
    // A wrong library name fails the open but leaves the parsed document loaded, so the version
    // can still be asked for. The truncated file below also answers 0, but leaves no document.
    EXPECT_TRUE(library->hasDocument());
    EXPECT_EQ(library->getVersion(), 1);  // VERSION missing

    writeFileBytes(lib + "/zmap.index", indexHeader() + "<INDEX VERSION=\"2\"><ENTRY NAME=");
    std::unique_ptr<LibraryIndex> corrupt(makeLibrary(lib, "L"));
    EXPECT_EQ(corrupt->open(-1), 0);
    EXPECT_FALSE(corrupt->hasDocument());
}

TEST(LibraryIndexOpen, OldVersionIsRebuiltOnlyWithASupplement)
{
    const std::string root = makeTempDir("version");
    const std::string lib = root + "/L";
    writeItem(lib + "/fresh.zmap", "Mood=New;");
    // No file called "stale" exists on disk, while fresh.zmap does. The name found in the index
    // therefore tells whether the old file was kept or the folder was scanned again.
    const std::string old = indexHeader() + "<INDEX VERSION=\"1\"><ENTRY NAME=\"stale\" PATH=\"\">"
                                            "<ATTR NAME=\"Library\" VALUE=\"L\"/></ENTRY></INDEX>";
    writeFileBytes(lib + "/zmap.index", old);
    std::unique_ptr<LibraryIndex> plain(makeLibrary(lib, "L"));
    // The index has version 1 and 2 is asked for. Without a supplement the open still succeeds,
    // and the file must stay the same byte for byte.
    ASSERT_EQ(plain->open(2), 1);
    EXPECT_EQ(readFileBytes(lib + "/zmap.index"), old);

    const std::string tags = root + "/Tags";
    // The supplement folder is the one difference from the library above, and it is what makes the
    // same open(2) rebuild the index as version 2.
    std::unique_ptr<LibraryIndex> withSupplement(makeLibrary(lib, "L", &tags));
    ASSERT_EQ(withSupplement->open(2), 1);
    EXPECT_EQ(withSupplement->getVersion(), 2);
    EXPECT_NE(readFileBytes(lib + "/zmap.index").find("fresh"), std::string::npos);
}

TEST(LibraryIndexKinds, FolderAndNameDecideTheKind)
{
    const std::string root = makeTempDir("kinds");
    // Names are matched exactly: "User 2" is a user library but "user" falls under other, and
    // "Factoryish" is not a Factory folder. "Sharing" belongs to none of the four kinds. Edit mode
    // changes readOnly alone; a library in Factory stays a factory library.
    struct Case {
        std::string folder;
        const char* name;
        bool factoryEdit;
        int readOnly, factory, expansion, user, other;
    } cases[] = {
        {root + "/Factory/Drums", "Drums", false, 1, 1, 0, 0, 0},
        {root + "/Factory/Drums", "Drums", true, 0, 1, 0, 0, 0},
        {root + "/Cobalune/Factory/Set", "Set", false, 1, 0, 1, 0, 0},
        {root + "/Mine/User 2", "User 2", false, 0, 0, 0, 1, 0},
        {root + "/Mine/user", "user", false, 0, 0, 0, 0, 1},
        {root + "/Mine/Sharing", "Sharing", false, 0, 0, 0, 0, 0},
        {root + "/Factoryish/Lib", "Lib", false, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The guard has to exist before the library is made and while it is queried. It ends with
        // each pass, so one row's edit mode does not reach the next.
        FactoryEditModeGuard edit(c.factoryEdit);
        std::unique_ptr<LibraryIndex> library(makeLibrary(c.folder, c.name));
        EXPECT_EQ(library->readOnly, c.readOnly) << c.folder;
        EXPECT_EQ(library->isFactoryLibrary(), c.factory) << c.folder;
        EXPECT_EQ(library->isExpansionLibrary(), c.expansion) << c.folder;
        EXPECT_EQ(library->isUserLibrary(), c.user) << c.name;
        EXPECT_EQ(library->isOtherLibrary(), c.other) << c.folder;
    }
    std::unique_ptr<LibraryIndex> product(makeLibrary(root + "/Factory/Brastel/Brastel Library", "B"));
    EXPECT_EQ(product->isProductLibrary(), 1);
    EXPECT_EQ(product->isProductFactoryLibrary(), 1);
    std::unique_ptr<LibraryIndex> foreign(makeLibrary(root + "/Cobalune/Other/Set", "S"));
    EXPECT_EQ(foreign->isOtherProductExpansion(), 1);
    EXPECT_EQ(foreign->isProductLibrary(), 0);

    SimpleString nickname("T");
    LibraryIndex temporary(SimpleString((root + "/Temp").c_str()), &nickname, "zmap", 1, 1, 1, 0, nullptr,
                           nullptr, 0, 0, nullptr, 0, 0, nullptr);
    EXPECT_EQ(temporary.temporary, 1);
    EXPECT_EQ(temporary.readOnly, 1);  // not writable outside Factory folders
    // The index path must lie outside the library's own folder but keep the usual file name.
    EXPECT_EQ(std::string(temporary.indexPath.text()).find(root + "/Temp"), std::string::npos);
    EXPECT_NE(std::string(temporary.indexPath.text()).find("zmap.index"), std::string::npos);
}

// A temporary index is built in the temporary folder, read like any other,
// and removed with its index: nothing is left behind there.
TEST(LibraryIndexBuild, ATemporaryIndexIsBuiltInTheTemporaryFolderAndGoesWithItsIndex)
{
    const std::string lib = makeTempDir("temporary") + "/Lib";
    writeItem(lib + "/x.zmap", "Mood=Dark;");
    SimpleString nickname("Lib");
    // Declared outside the inner block because the path is needed after the index object is gone,
    // to check that its file went too.
    std::string indexFile;
    {
        LibraryIndex temporary(SimpleString(lib.c_str()), &nickname, "zmap", 1, 1, 1, 0, nullptr, nullptr, 0, 0,
                               nullptr, 0, 0, nullptr);
        ASSERT_EQ(temporary.temporary, 1);
        indexFile = temporary.indexPath.text();
        SimpleString folder;
        temporaryPath(folder, nullptr);
        // The slash is included in the compared prefix, so a sibling folder whose name merely
        // begins like the temporary folder would not pass.
        EXPECT_EQ(indexFile.compare(0, std::strlen(folder.text()) + 1, std::string(folder.text()) + "/"), 0)
            << indexFile;
        ASSERT_EQ(temporary.open(-1), 1);
        EXPECT_TRUE(wellFormed(indexFile));
        EXPECT_EQ(entryTags(pythonLines("entries '" + indexFile + "'"), "x"), "Mood=Dark|Library=Lib");
        EXPECT_FALSE(pathExists((lib + "/zmap.index").c_str())) << "nothing written into the library";
    }
    EXPECT_FALSE(pathExists(indexFile.c_str())) << indexFile;
}

TEST(LibraryIndexFolders, FolderCategoriesNameEachLevel)
{
    const std::string lib = makeTempDir("levels") + "/L";
    makeFolders(lib + "/A/B/C");
    StringList values, names;
    const std::string file = lib + "/A/B/C/item.zmap";
    // The start depth is one less than the library's own, so that the library folder counts as the
    // first level and gives the Library tag. With A, B and C below it that makes 4; the file name
    // adds nothing.
    EXPECT_EQ(LibraryIndex::folderCategories(file.c_str(), pathDepth(lib.c_str()) - 1, values, names), 4);
    std::string joined;
    for (int i = 0; i < values.count(); ++i)
        joined += std::string(names.textAt(i)) + "=" + values.textAt(i) + ";";
    EXPECT_EQ(joined, "Library=L;Category=A;SubCategory=B;SubSubCategory=C;");
}

TEST(LibraryIndexStore, WritableLibraryRewritesTheEntryAndSaves)
{
    const std::string lib = makeTempDir("store") + "/L";
    writeItem(lib + "/Pads/soft.zmap", "Mood=Calm;");
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "L"));
    ASSERT_EQ(library->open(-1), 1);

    LibraryItemRef item;
    // The given Category must lose against the folder: the entry is in Pads, so Category=Pads is
    // stored and "Ignored" is dropped. Mood=Bright replaces the old Mood=Calm.
    fillItem(item, "soft", "L", lib + "/Pads", "Mood=Bright;Category=Ignored;Genre=Pop;");
    EXPECT_EQ(library->storeEntry(&item), 1);
    const auto lines = pythonLines("entries '" + lib + "/zmap.index'");
    // A stored entry has another tag order than a built one: Library and folder levels come first,
    // then the item's own tags.
    EXPECT_EQ(entryTags(lines, "soft"), "Library=L|Category=Pads|Mood=Bright|Genre=Pop");
    EXPECT_EQ(entryPath(lines, "soft"), "Pads");

    LibraryItemRef fresh;
    fillItem(fresh, "new", "L", lib + "/Pads", "Mood=Odd;");
    EXPECT_EQ(library->storeEntry(&fresh), 1);
    LibraryItemRef other;
    fillItem(other, "new", "Elsewhere", lib + "/Pads", "Mood=Odd;");
    EXPECT_EQ(library->storeEntry(&other), 0);  // restricted to its own library
    // The refused store must leave the entry of the same name as it was, with one Library tag that
    // still says L.
    EXPECT_EQ(entryTags(pythonLines("entries '" + lib + "/zmap.index'"), "new"),
              "Library=L|Category=Pads|Mood=Odd");

    LibraryItemRef gone;
    fillItem(gone, "soft", "L", "");
    // The item carries no folder, so the name is enough to remove it. The file is read right
    // after, which shows that the removal was also saved. A second removal finds nothing and
    // answers 0.
    EXPECT_EQ(library->removeEntry(gone, 1), 1);
    EXPECT_EQ(entryTags(pythonLines("entries '" + lib + "/zmap.index'"), "soft"), "<missing>");
    EXPECT_EQ(library->removeEntry(gone, 1), 0);
}

TEST(LibraryIndexStore, SaveFailureAnswersZeroAndKeepsTheFile)
{
    const std::string lib = makeTempDir("savefail") + "/L";
    writeItem(lib + "/a.zmap", "Mood=Calm;");
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "L"));
    ASSERT_EQ(library->open(-1), 1);
    const std::string before = readFileBytes(lib + "/zmap.index");
    // The index path becomes a folder: no file can replace it.
    const std::string blocked = lib + "/blocked.index";
    // The inner folder keeps blocked.index from being empty. The C remove() can delete an empty
    // folder, which would clear the way for the save.
    makeFolders(blocked + "/inner");
    // Changed after open(), so the document is already in memory and save() alone meets the
    // blocked path.
    library->indexPath.assign(blocked.c_str());
    EXPECT_EQ(library->save(), 0);
    EXPECT_EQ(readFileBytes(lib + "/zmap.index"), before);
}

TEST(LibraryIndexStore, ReadOnlyLibraryKeepsUserTagsInTheSupplement)
{
    const std::string root = makeTempDir("supplement");
    const std::string lib = root + "/Factory/Lib";
    const std::string tagsFolder = root + "/User Tags";
    writeItem(lib + "/Keys/grand.zmap", "Mood=Warm;");
    {
        // A library below Factory is read-only, so edit mode is needed to build its index. The
        // block ends before the next library is made, which is therefore read-only again.
        FactoryEditModeGuard edit(true);
        std::unique_ptr<LibraryIndex> builder(makeLibrary(lib, "Lib", &tagsFolder));
        ASSERT_EQ(builder->readOnly, 0);
        ASSERT_EQ(builder->open(-1), 1);
    }
    const std::string supplementFile = tagsFolder + "/zmap.index";
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "Lib", &tagsFolder));
    ASSERT_EQ(library->readOnly, 1);
    ASSERT_EQ(library->open(-1), 1);
    const std::string indexBefore = readFileBytes(lib + "/zmap.index");

    // A new item: only in memory, answer 0, nothing written anywhere.
    LibraryItemRef fresh;
    fillItem(fresh, "upright", "Lib", lib + "/Keys", "Mood=Soft;");
    EXPECT_EQ(library->storeEntry(&fresh), 0);
    // The supplement file must not even be created, since an item without an index entry has
    // nothing to supplement.
    EXPECT_FALSE(brastel::test::runCommand("test -e '" + supplementFile + "'") == 0);

    // An added tag goes to the supplement; the in-memory entry marks it "Yes".
    LibraryItemRef item;
    // Mood=Warm is already in the index, so just Rtng=5 is a difference. The supplement entry
    // holds that tag and the Library tag, not a copy of the full list.
    fillItem(item, "grand", "Lib", lib + "/Keys", "Mood=Warm;Rtng=5;");
    EXPECT_EQ(library->storeEntry(&item), 1);
    const auto supplement = pythonLines("entries '" + supplementFile + "'");
    EXPECT_EQ(entryTags(supplement, "grand"), "Library=Lib|Rtng=5");
    EXPECT_EQ(entryPath(supplement, "grand"), "Keys");
    LibraryItemRef check;
    fillItem(check, "grand", "Lib", "");
    XmlElement entry, indexElement;
    ASSERT_EQ(library->findEntry(check, entry, indexElement, nullptr, 0, nullptr), 1);
    int marked = 0;
    XmlElement attr;
    // Walks the ATTR children of the entry in memory. Tags from the index have no SUPL attribute,
    // so the count of 1 stands for Rtng alone.
    while (entry.nextChild(attr)) {
        const char* supl = nullptr;
        if (attr.getAttributeText("SUPL", &supl)) {
            EXPECT_STREQ(supl, "Yes");
            ++marked;
        }
    }
    EXPECT_EQ(marked, 1);
    // The mark and the new tag live in memory and in the supplement; the library's own index file
    // must not change by a byte.
    EXPECT_EQ(readFileBytes(lib + "/zmap.index"), indexBefore);

    // Tags equal to the stored ones remove the supplement entry.
    LibraryItemRef same;
    fillItem(same, "grand", "Lib", lib + "/Keys", "Mood=Warm;");
    EXPECT_EQ(library->storeEntry(&same), 1);
    EXPECT_EQ(entryTags(pythonLines("entries '" + supplementFile + "'"), "grand"), "<missing>");
    EXPECT_TRUE(wellFormed(supplementFile));
}

TEST(LibraryIndexStore, MergedSupplementTagsAreMarkedYes)
{
    const std::string root = makeTempDir("merge");
    const std::string lib = root + "/L";
    writeItem(lib + "/a.zmap", "Mood=Warm;");
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "L"));
    ASSERT_EQ(library->open(-1), 1);
    LibraryItemRef item;
    fillItem(item, "a", "L", "", "Rtng=3;");
    // Adds the tags to the entry in memory, without a supplement file being involved.
    library->mergeSupplement(item);
    LibraryItemRef read;
    fillItem(read, "a", "L", "");
    ASSERT_EQ(library->loadItemAttributes(read, 0), 1);
    EXPECT_EQ(tagsOf(read), "Mood=Warm;Library=L;");
    // The second argument decides whether merged tags are included. The same item is loaded twice,
    // so the load has to replace its tags: appending would list Mood and Library two times.
    ASSERT_EQ(library->loadItemAttributes(read, 1), 1);
    EXPECT_EQ(tagsOf(read), "Mood=Warm;Library=L;Rtng=3;");
    XmlElement entry, indexElement;
    ASSERT_EQ(library->findEntry(read, entry, indexElement, nullptr, 0, nullptr), 1);
    XmlElement attr;
    std::string marks;
    while (entry.nextChild(attr)) {
        const char* supl = nullptr;
        if (attr.getAttributeText("SUPL", &supl))
            marks += supl;
    }
    // The marks are joined, so a second marked tag would give "yesyes". Merged tags carry a
    // lower-case "yes", unlike the "Yes" that storeEntry writes.
    EXPECT_EQ(marks, "yes");
}

TEST(LibraryIndexBuild, PythonTreeWithLatin1NamesMatchesAnIndependentReader)
{
    const std::string root = makeTempDir("tree");
    const auto expected = pythonLines("make '" + root + "' 2000 7");
    ASSERT_EQ(expected.size(), 2000u);
    const std::string lib = root + "/Lib";
    std::unique_ptr<LibraryIndex> library(makeLibrary(lib, "Lib"));
    ASSERT_EQ(library->open(-1), 1);
    ASSERT_TRUE(wellFormed(lib + "/zmap.index"));
    auto built = pythonLines("entries '" + lib + "/zmap.index'");
    std::set<std::string> got, want;
    // The index lines start with the name and the expected ones with the path, so the first two
    // columns are swapped here before the sets are compared.
    for (const std::string& line : built) {
        size_t first = line.find('\t');
        size_t second = line.find('\t', first + 1);
        got.insert(line.substr(first + 1, second - first - 1) + "\t" + line.substr(0, first));
    }
    for (const std::string& line : expected)
        want.insert(line);
    EXPECT_EQ(got, want);

    // Tags survive the trip, quotes, ampersands and Latin-1 included.
    const std::string latin = "Item 0007 \xe9t\xe9";
    const std::string tags = entryTags(built, latin);
    EXPECT_NE(tags.find("Comment=A & B \"quoted\" <7>"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Library=Lib"), std::string::npos);
    // Files that do not parse are indexed without their own tags.
    EXPECT_EQ(entryTags(built, "Item 0005"), "Library=Lib|Category=Caf\xe9 Sounds");

    // A save in the parser's layout keeps every entry and stays well-formed.
    ASSERT_EQ(library->save(), 1);
    EXPECT_TRUE(wellFormed(lib + "/zmap.index"));
    EXPECT_EQ(pythonLines("entries '" + lib + "/zmap.index'").size(), built.size());
}

TEST(SupplementIndex, OpensWithoutNameCheckAndStoresRelativeToTheLibrary)
{
    const std::string root = makeTempDir("suppl");
    const std::string folder = root + "/Tags";
    makeFolders(folder);
    writeFileBytes(folder + "/zmap.index",
                   indexHeader() + "<INDEX VERSION=\"2\"><ENTRY NAME=\"a\" PATH=\"Sub\">"
                   "<ATTR NAME=\"Library\" VALUE=\"Someone\"/></ENTRY></INDEX>");
    // A supplement serves several libraries, so it is given no library name and carries a fixed
    // placeholder instead.
    SupplementIndex supplement(SimpleString(folder.c_str()), "zmap");
    EXPECT_STREQ(supplement.libraryName.text(), "noNickname");
    // The entry belongs to "Someone", which would fail the open of a LibraryIndex with another
    // name. Here it must be accepted.
    EXPECT_EQ(supplement.open(5), 1);
    // A supplement has no supplement of its own, so callers have to expect a null pointer here.
    EXPECT_EQ(supplement.openSupplementIndex(), nullptr);
    LibraryItemRef item;
    fillItem(item, "b", "Someone", root + "/Lib/Deep", "Mood=x;");
    // The supplement lies outside the library, so the caller passes the library folder. The path
    // is stored relative to that: root/Lib/Deep less root/Lib leaves "Deep".
    EXPECT_EQ(supplement.storeEntry(&item, SimpleString((root + "/Lib").c_str())), 1);
    const auto lines = pythonLines("entries '" + folder + "/zmap.index'");
    // Storing "b" must keep the entry that was already in the file.
    EXPECT_EQ(entryPath(lines, "a"), "Sub");
    EXPECT_EQ(entryPath(lines, "b"), "Deep");
    EXPECT_EQ(entryTags(lines, "b"), "Library=Someone|Mood=x");
}
