/*
 * Exercises Index over real folders. Each test writes item files below its own temporary folder,
 * wraps the library folders in LibraryIndex objects collected in a PointerArray, and opens an
 * Index on that array. Data then runs both ways: look-ups fill a LibraryItemRef from the index,
 * while stores, removals and rebuilds change item files, the zmap.index on disk or the copy in
 * memory. Results are read back by a second query, by raw file bytes, or by pythonLines, which
 * lists the entries of an index file as text. The factory edit mode belongs to no object, so it is
 * on only while a factory library is built and off before the tested Index opens.
 */
#include "Index.h"

#include "IndexFixtures.h"
#include "IndexTextEdits.h"
#include "LibraryIndex.h"
#include "MasterSwitches.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace indexfixtures;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::writeFileBytes;

namespace {

class CountingListener : public IndexListener {
public:
    void indexChanged(Index*) override { ++calls; }
    // Runs up over the listener's whole life and is never reset, so each expectation on it is a
    // total and not a count for the last call.
    int calls = 0;
};

// Joins the names in visiting order, so one string comparison checks which entries were visited
// and in what sequence: a, b and c give "a,b,c".
class NameCollector : public EntryVisitor {
public:
    void visitEntry(const XmlElement& entry) override
    {
        // Preset to an empty text because the sum below builds a std::string from this pointer,
        // which must not be null.
        const char* name = "";
        entry.getAttributeText("NAME", &name, "");
        names += std::string(names.empty() ? "" : ",") + name;
    }
    std::string names;
};

// Counts by shell, with the error output dropped, so a missing folder gives 0. The quotes let a
// path with spaces such as "User Tags" through; a path holding a single quote would end them
// early.
int countFiles(const std::string& folder)
{
    std::string out;
    runCommand("ls -1 '" + folder + "' 2>/dev/null | wc -l", &out);
    return std::stoi(out);
}

} // namespace

// Two libraries share the name Drums, which shows that list order decides between them. The test
// also shows where letter case counts: findLibrary wants the exact name, while look-ups by item or
// by entry names accept "drums" and "PERC".
TEST(Index, SameNamedLibrariesAndNameLookups)
{
    const std::string root = makeTempDir("names");
    writeItem(root + "/A/Drums/kick.zmap", "Mood=Hard;");
    writeItem(root + "/B/Drums/kick.zmap", "Mood=Soft;");
    writeItem(root + "/C/snare.zmap", "Mood=Dry;");
    // The order of adding is the order of libraryAt() and of every search below: A is 0, B is 1
    // and C is 2.
    PointerArray list;
    list.addPointer(makeLibrary(root + "/A", "Drums"));
    list.addPointer(makeLibrary(root + "/B", "Drums"));
    list.addPointer(makeLibrary(root + "/C", "Perc"));
    Index index(list, -1);
    EXPECT_TRUE(index.failedLibraryName.isEmpty());

    SimpleString folder(nullptr, SimpleString::zeroed);
    LibraryIndex* found = nullptr;
    ASSERT_EQ(index.findLibrary(SimpleString("Drums"), &folder, &found), 1);
    EXPECT_EQ(std::string(folder.text()), root + "/A");
    EXPECT_EQ(found, index.libraryAt(0));
    // The pointer still holds library A from the call above, so the null check proves that a
    // failed search clears it.
    EXPECT_EQ(index.findLibrary(SimpleString("drums"), &folder, &found), 0);
    EXPECT_EQ(found, nullptr);

    LibraryItemRef item;
    // The lower-case library name is accepted and then replaced in the item by the stored spelling
    // "Drums".
    fillItem(item, "kick", "drums", "");
    StringList moods;
    EXPECT_EQ(index.getItemAttributeValues(item, SimpleString("Mood"), moods), 1);
    ASSERT_EQ(moods.count(), 1);
    EXPECT_STREQ(moods.textAt(0), "Hard");  // the first library of the name
    EXPECT_STREQ(item.library.text(), "Drums");

    SimpleString path(nullptr, SimpleString::zeroed);
    EXPECT_EQ(index.findEntryInLibrary(SimpleString("Drums"), SimpleString("kick"), path), 1);
    // The answer is the folder that holds the item, without the file name.
    EXPECT_EQ(std::string(path.text()), root + "/A/Drums");
    EXPECT_EQ(index.findEntryInLibrary(SimpleString("None"), SimpleString("kick"), path), 0);

    StringList entryNames;
    index.collectEntryNames(SimpleString("PERC"), entryNames);
    ASSERT_EQ(entryNames.count(), 1);
    EXPECT_STREQ(entryNames.textAt(0), "snare");

    SimpleString made(nullptr, SimpleString::zeroed);
    // No folder Extra/Sub was created: the path is put together from the folder of Perc and the
    // given sub-path, so it can name a place that does not exist.
    index.libraryFolderPath(SimpleString("Extra/Sub"), SimpleString("Perc"), made);
    EXPECT_EQ(std::string(made.text()), root + "/C/Extra/Sub");

    // Without a library the item is looked for everywhere and keeps the answer.
    LibraryItemRef anywhere;
    fillItem(anywhere, "snare", "", "");
    XmlElement entry, indexElement;
    EXPECT_EQ(index.findEntry(anywhere, entry, indexElement, nullptr, 0, nullptr), 1);
    EXPECT_STREQ(anywhere.library.text(), "Perc");
    // After a failed search the item still carries a library name, that of the last library in the
    // list. A caller must go by the return value, not by a filled library field.
    LibraryItemRef nowhere;
    fillItem(nowhere, "missing", "", "");
    EXPECT_EQ(index.findEntry(nowhere, entry, indexElement, nullptr, 0, nullptr), 0);
    EXPECT_STREQ(nowhere.library.text(), "Perc");

    LibraryItemRef lookup;
    fillItem(lookup, "snare", "Perc", "");
    EXPECT_TRUE(index.lookupItem(lookup, 1, nullptr));
    // The file holds only the Mood tag; Library is added by the index. No Category follows because
    // snare.zmap lies directly in the library folder, while an item in a subfolder Drums would get
    // Category=Drums.
    EXPECT_EQ(tagsOf(lookup), "Mood=Dry;Library=Perc;");
    EXPECT_EQ(index.minimumVersion(), 2);
    EXPECT_EQ(index.requiresPathMatch(), 0);
}

// Changes to an item of a read-only library go to a supplement index in a separate tags folder.
// The test follows one rating there and back, and compares the item file byte for byte.
TEST(Index, StoringIntoAReadOnlyLibraryNeverTouchesTheItemFile)
{
    const std::string root = makeTempDir("readonly");
    const std::string lib = root + "/Factory/Keys";
    const std::string tagsFolder = root + "/User Tags";
    writeItem(lib + "/grand.zmap", "Mood=Warm;");
    {
        // The library's own index is built in edit mode. The mode goes off again and the builder
        // is destroyed at the end of this block, before the tested Index opens the same folder.
        setFactoryEditMode(true);
        std::unique_ptr<LibraryIndex> builder(makeLibrary(lib, "Keys", &tagsFolder));
        ASSERT_EQ(builder->open(-1), 1);
        setFactoryEditMode(false);
    }
    // Taken after the build, so that the later comparison covers the store alone.
    const std::string itemBefore = readFileBytes(lib + "/grand.zmap");
    PointerArray list;
    list.addPointer(makeLibrary(lib, "Keys", &tagsFolder));
    Index index(list, -1);
    CountingListener listener;
    index.addListener(&listener);

    LibraryItemRef item;
    fillItem(item, "grand", "Keys", lib, "Mood=Warm;Rtng=4;");
    EXPECT_EQ(index.isItemReadOnly(&item), 1);
    EXPECT_EQ(index.storeItem(item, 1), 1);
    // One store notifies twice, so a listener must cope with a repeated call; changeCount below
    // still rises by only one.
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(readFileBytes(lib + "/grand.zmap"), itemBefore);
    EXPECT_EQ(index.changeCount, 1);
    // The first change backed the supplement up once; later ones make no more.
    EXPECT_EQ(countFiles(tagsFolder + "/backup"), 1);
    // A different rating makes this a real change, so the steady backup count cannot come from an
    // identical store.
    item.attributes.fromString("Mood=Warm;Rtng=5;", true);
    EXPECT_EQ(index.storeItem(item, 1), 1);
    EXPECT_EQ(countFiles(tagsFolder + "/backup"), 1);

    // The supplement is merged at the next load with SUPL "yes".
    PointerArray again;
    again.addPointer(makeLibrary(lib, "Keys", &tagsFolder));
    // A second Index on the same folders has none of the first one's memory, so the rating it
    // gives must have come from disk.
    Index reloaded(again, -1);
    LibraryItemRef read;
    fillItem(read, "grand", "Keys", "");
    ASSERT_TRUE(reloaded.lookupItem(read, 1, nullptr));
    EXPECT_EQ(tagsOf(read), "Mood=Warm;Library=Keys;Rtng=5;");
    // With 0 the same entry comes without the supplement: Rtng=5 is gone, and the tags from the
    // library's own index stay.
    ASSERT_TRUE(reloaded.lookupItem(read, 0, nullptr));
    EXPECT_EQ(tagsOf(read), "Mood=Warm;Library=Keys;");
    // The listener was declared after the index and so is destroyed before it. Removing it first
    // keeps the index from holding a dangling pointer.
    index.removeListener(&listener);
}

// In a writable library a store changes both the item file and the index, and a failed store must
// change neither the index on disk nor the one in memory.
TEST(Index, StoringIntoAWritableLibraryRewritesTheItemFile)
{
    const std::string root = makeTempDir("writable");
    writeItem(root + "/Lib/Pads/glass.zmap", "Mood=Cold;");
    PointerArray list;
    list.addPointer(makeLibrary(root + "/Lib", "Lib"));
    Index index(list, -1);
    CountingListener listener;
    index.addListener(&listener);

    LibraryItemRef item;
    // The ampersand and the quotes need escaping inside an XML attribute. Category=Pads follows
    // from the folder and is there to show that it is not written to the file.
    fillItem(item, "glass", "Lib", root + "/Lib/Pads", "Mood=Clear & \"bright\";Category=Pads;");
    EXPECT_EQ(index.storeItem(item, 1), 1);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_TRUE(wellFormed(root + "/Lib/Pads/glass.zmap"));
    SimpleString text(nullptr, SimpleString::zeroed);
    int start = 0, end = 0;
    ASSERT_EQ(readAttribValueData((root + "/Lib/Pads/glass.zmap").c_str(), text, start, end), 1);
    EXPECT_STREQ(text.text(), "Mood=Clear & \"bright\";");  // location tags stay out of the file
    const auto lines = pythonLines("entries '" + root + "/Lib/zmap.index'");
    ASSERT_FALSE(lines.empty());
    // The index keeps the location tags that the file lacks. Each line has name, path and tags
    // parted by tabs, and only the tag part is compared here.
    EXPECT_NE(lines[0].find("Library=Lib|Category=Pads|Mood=Clear & \"bright\""), std::string::npos);

    LibraryItemRef missing;
    // No ghost.zmap was written, so there is no file to take the tags and the store returns 0.
    fillItem(missing, "ghost", "Lib", root + "/Lib/Pads", "Mood=x;");
    EXPECT_EQ(index.storeItem(missing, 1), 0);

    // A file whose tag block is gone cannot take the tags: the store fails and the
    // index keeps what the file said, as the next rebuild from the files would.
    const std::string before = pythonLines("entries '" + root + "/Lib/zmap.index'")[0];
    // The new content is still well-formed XML, so the store fails for want of a tag text and not
    // because of broken markup.
    ASSERT_TRUE(brastel::test::writeFileBytes(root + "/Lib/Pads/glass.zmap", "<?xml version=\"1.0\"?><Zmap/>"));
    LibraryItemRef lost;
    fillItem(lost, "glass", "Lib", root + "/Lib/Pads", "Mood=Lost;");
    EXPECT_EQ(index.storeItem(lost, 1), 0);
    EXPECT_EQ(pythonLines("entries '" + root + "/Lib/zmap.index'")[0], before);
    LibraryItemRef read;
    fillItem(read, "glass", "Lib", "");
    // The line above checked the index on disk; this look-up checks that the copy in memory did
    // not take Mood=Lost either.
    ASSERT_TRUE(index.lookupItem(read, 1, nullptr));
    EXPECT_EQ(tagsOf(read).find("Lost"), std::string::npos) << tagsOf(read);

    EXPECT_EQ(index.removeItem(item, 1), 1);
    EXPECT_TRUE(pythonLines("entries '" + root + "/Lib/zmap.index'").empty());
    // The entry is already gone, so a repeated removal reports 0.
    EXPECT_EQ(index.removeItem(item, 1), 0);
}

TEST(Index, CollectEntriesAndVisits)
{
    const std::string root = makeTempDir("collect");
    writeItem(root + "/L/Drums/a.zmap", "Mood=x;");
    writeItem(root + "/L/Drums2/b.zmap", "Mood=y;");
    writeItem(root + "/L/Keys/c.zmap", "Mood=z;");
    writeItem(root + "/Factory/F/d.zmap", "Mood=w;");
    // F gets its index in edit mode, then the mode goes off. It is the library that the visit with
    // 0 leaves out below.
    setFactoryEditMode(true);
    { std::unique_ptr<LibraryIndex> builder(makeLibrary(root + "/Factory/F", "F")); builder->open(-1); }
    setFactoryEditMode(false);
    PointerArray list;
    list.addPointer(makeLibrary(root + "/L", "L"));
    list.addPointer(makeLibrary(root + "/Factory/F", "F"));
    Index index(list, -1);

    PointerArray entries;
    StringList tagNames;
    // The filter is a plain text prefix of the path. It has no closing slash, so ".../L/Drums"
    // also lets ".../L/Drums2" through, while Keys and F fall out.
    SimpleString filter((root + "/L/Drums").c_str());
    index.collectEntries(entries, &tagNames, &filter);
    ASSERT_EQ(entries.count(), 2);  // Drums and Drums2
    auto* first = static_cast<LibraryItemRef*>(entries.at(0));
    EXPECT_STREQ(first->name.text(), "a");
    EXPECT_STREQ(first->library.text(), "L");
    EXPECT_EQ(std::string(first->path.text()), root + "/L/Drums");
    EXPECT_EQ(tagsOf(*first), "Mood=x;Library=L;Category=Drums;");
    // Names are gathered without repeats: both entries have Mood, Library and Category, which
    // gives 3 and not 6.
    EXPECT_EQ(tagNames.count(), 3);
    // The collected refs belong to the caller. The cast back to LibraryItemRef is needed for the
    // right destructor to run.
    for (int i = 0; i < entries.count(); ++i)
        delete static_cast<LibraryItemRef*>(entries.at(i));

    NameCollector all, writable;
    index.visitAllEntries(all, 1);
    index.visitAllEntries(writable, 0);
    // Entries come library by library in list order, so d from F follows those of L.
    EXPECT_EQ(all.names, "a,b,c,d");
    EXPECT_EQ(writable.names, "a,b,c");
}

TEST(Index, FailedLibraryIsNamedAndTheOthersStillOpen)
{
    const std::string root = makeTempDir("failed");
    writeItem(root + "/Good/a.zmap", "Mood=x;");
    makeFolders(root + "/Bad");
    // The header is complete but the text stops inside an ENTRY tag, so the library fails while
    // its index is being parsed.
    writeFileBytes(root + "/Bad/zmap.index", indexHeader() + "<INDEX><ENTRY");
    PointerArray list;
    list.addPointer(makeLibrary(root + "/Good", "Good"));
    list.addPointer(makeLibrary(root + "/Bad", "Bad"));
    Index index(list, -1);
    EXPECT_STREQ(index.failedLibraryName.text(), "Bad");
    NameCollector names;
    // Only a turns up, so Good is searchable and the half-read index of Bad adds no entry.
    index.search(nullptr, nullptr, names, nullptr);
    EXPECT_EQ(names.names, "a");
}

// The supplement is written by hand with the full folder path of the item. Loading must cut that
// path down to the part below the library folder and still join the entry with the item.
TEST(Index, SupplementEntryWithAnAbsolutePathIsMadeRelativeAtLoad)
{
    const std::string root = makeTempDir("abs");
    const std::string lib = root + "/Factory/Lib";
    const std::string tagsFolder = root + "/Tags";
    writeItem(lib + "/Sub/one.zmap", "Mood=x;");
    setFactoryEditMode(true);
    { std::unique_ptr<LibraryIndex> builder(makeLibrary(lib, "Lib", &tagsFolder)); builder->open(-1); }
    setFactoryEditMode(false);
    makeFolders(tagsFolder);
    writeFileBytes(tagsFolder + "/zmap.index",
                   indexHeader() + "<INDEX VERSION=\"2\"><ENTRY NAME=\"one\" PATH=\"" + lib
                       + "/Sub\"><ATTR NAME=\"Library\" VALUE=\"Lib\"/><ATTR NAME=\"Rtng\" VALUE=\"2\"/>"
                         "</ENTRY></INDEX>");
    PointerArray list;
    list.addPointer(makeLibrary(lib, "Lib", &tagsFolder));
    Index index(list, -1);
    // This reads the file and not the Index, so the shortened path has been written back: lib +
    // "/Sub" has become "Sub".
    const auto lines = pythonLines("entries '" + tagsFolder + "/zmap.index'");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "one\tSub\tLibrary=Lib|Rtng=2");
    LibraryItemRef item;
    fillItem(item, "one", "Lib", "");
    ASSERT_TRUE(index.lookupItem(item, 1, nullptr));
    // Mood comes from the item file, Library and Category from its place, and Rtng from the
    // supplement.
    EXPECT_EQ(tagsOf(item), "Mood=x;Library=Lib;Category=Sub;Rtng=2;");
}

TEST(Index, AddedLibrariesAndLibraryLists)
{
    const std::string root = makeTempDir("lists");
    writeItem(root + "/Patches/Alpha/a.zmap", "Mood=x;");
    makeFolders(root + "/Patches/Empty");
    makeFolders(root + "/Patches/Factory/Skip");
    writeItem(root + "/Extra/Bonus/b.zmap", "Mood=y;");
    PointerArray list;
    SimpleString parent((root + "/Patches").c_str());
    SimpleString extra((root + "/Extra/Bonus").c_str());
    // The subfolders of Patches become libraries, except the one with the name given here,
    // Factory. The extra folder is appended last, which gives Alpha, Empty and Bonus.
    addLibraryIndexesForFolder(list, parent, "Factory", &extra, "zmap", 0, 1, 1, 0, nullptr, nullptr, 1, 7,
                               nullptr, nullptr);
    ASSERT_EQ(list.count(), 3);
    EXPECT_STREQ(static_cast<LibraryIndex*>(list.at(0))->libraryName.text(), "Alpha");
    EXPECT_STREQ(static_cast<LibraryIndex*>(list.at(1))->libraryName.text(), "Empty");
    EXPECT_STREQ(static_cast<LibraryIndex*>(list.at(2))->libraryName.text(), "Bonus");
    // The command's exit status is 0 when the folder exists, so "My Category" has been made inside
    // the library that had no items.
    EXPECT_EQ(runCommand("test -d '" + root + "/Patches/Empty/My Category'"), 0);
    Index index(list, -1);
    CountingListener listener;
    index.addListener(&listener);

    writeItem(root + "/New Lib/c.zmap", "Mood=z;");
    index.addLibrary(SimpleString((root + "/New Lib").c_str()));
    ASSERT_EQ(index.libraryCount(), 4);
    LibraryIndex* added = index.libraryAt(3);
    EXPECT_STREQ(added->libraryName.text(), "New Lib");
    // This is the 7 handed to addLibraryIndexesForFolder above: a library added later takes the
    // setting over from those already listed. Its name is the last part of its path.
    EXPECT_EQ(added->creatorSetting, 7);
    index.rebuildLibraryIndex(added);
    // The total is 1 after addLibrary and the rebuild together, so just one of the two has
    // notified.
    EXPECT_EQ(listener.calls, 1);
    NameCollector names;
    index.search(nullptr, nullptr, names, nullptr);
    EXPECT_EQ(names.names, "a,b,c");
    EXPECT_EQ(index.buildDiskIndexesFromLibraryData(), 1);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(index.writeMemoryIndexToDisk(), 1);
    EXPECT_TRUE(wellFormed(root + "/New Lib/zmap.index"));
    index.removeListener(&listener);

    EXPECT_STREQ(coreLibraryName().text(), "Core Library");
    // The default is checked before this call because the new name stays in force from here on.
    setCoreLibraryName("Brastel Library");
    EXPECT_STREQ(coreLibraryName().text(), "Brastel Library");
    EXPECT_STREQ(factoryLibraryName().text(), "Factory");
}

// A walk rewrites entry after entry in memory: each look-up in between still finds
// every entry by name, with its new tags; an entry added or removed meanwhile is
// seen at once.
TEST(Index, NameLookupsFollowInMemoryRewritesAdditionsAndRemovals)
{
    const std::string root = makeTempDir("rewrites");
    for (const char* name : {"amber", "birch", "cedar"})
        writeItem(root + "/Lib/" + name + ".zmap", "Mood=Soft;");
    PointerArray list;
    list.addPointer(makeLibrary(root + "/Lib", "Lib"));
    Index index(list, -1);

    for (const char* name : {"amber", "birch", "cedar"}) {
        LibraryItemRef item;
        fillItem(item, name, "Lib", "");
        ASSERT_TRUE(index.lookupItem(item, 1, nullptr)) << name;
        // Each entry gets its own name as the new value, so a look-up that landed on a
        // neighbouring entry would show the wrong mood.
        item.attributes.setAttribute("Mood", name, false);
        ASSERT_EQ(index.replaceItemInMemory(item), 1) << name;
    }
    // A second pass, after all the rewrites, also finds an entry that was damaged by the rewriting
    // of a later one.
    for (const char* name : {"amber", "birch", "cedar"}) {
        LibraryItemRef item;
        fillItem(item, name, "Lib", "");
        ASSERT_TRUE(index.lookupItem(item, 1, nullptr)) << name;
        EXPECT_TRUE(item.attributes.contains("Mood", name)) << tagsOf(item);
        EXPECT_FALSE(item.attributes.contains("Mood", "Soft")) << tagsOf(item);
    }

    // A new entry (written by the same call) and a removed one.
    LibraryItemRef added;
    fillItem(added, "dune", "Lib", root + "/Lib", "Mood=Dry;");
    ASSERT_EQ(index.replaceItemInMemory(added), 1);
    LibraryItemRef found;
    fillItem(found, "dune", "Lib", "");
    EXPECT_TRUE(index.lookupItem(found, 1, nullptr));
    LibraryItemRef gone;
    fillItem(gone, "birch", "Lib", "");
    ASSERT_EQ(index.removeItem(gone, 0), 1);
    // The ref is filled afresh, so the failing look-up starts from the bare name and library.
    fillItem(gone, "birch", "Lib", "");
    EXPECT_FALSE(index.lookupItem(gone, 1, nullptr));
    // cedar was written and listed after birch, so this checks that removing an entry does not
    // make later look-ups miss or hit the wrong one.
    fillItem(found, "cedar", "Lib", "");
    ASSERT_TRUE(index.lookupItem(found, 1, nullptr));
    EXPECT_TRUE(found.attributes.contains("Mood", "cedar")) << tagsOf(found);
}
