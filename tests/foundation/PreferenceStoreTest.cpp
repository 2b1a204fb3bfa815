/*
 * Exercises the preference store from memory to disk and back: scopes hold name and value pairs,
 * load fills them from an XML file and save writes them out. A load, even a failed one, gives the
 * store the path that later saves use, so the tests call it before saving, often on a file that
 * does not exist yet. Most checks read the result through a second store or as raw bytes, so that
 * they see the file and not the memory of the first store. The last test covers the shared
 * instance behind the static methods and the free read and write functions, including writers on
 * several threads.
 */
#include "PreferenceStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace brastel::test;

namespace {

SimpleString S(const char* text)
{
    return SimpleString(text);
}

std::string valueOf(const PreferenceStore& store, const char* scope, const char* name)
{
    // The marker survives a failed lookup because get leaves its output alone when there is no
    // default, so a missing pair can be told from an empty value.
    SimpleString out("<none>");
    store.get(S(scope), S(name), out, nullptr);
    return out.text();
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        // Skipping names that start with a dot removes "." and ".." from the list. A folder that
        // cannot be opened gives an empty list.
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

TEST(PreferenceStore, SavesTheExactTextAndXmllintParsesIt)
{
    std::string dir = makeTempDir("prefs");
    std::string file = dir + "/preferences.xml";
    PreferenceStore store;
    EXPECT_FALSE(store.load(S(file.c_str())));  // missing: empty, but the path is kept
    store.set(S("General"), S("window"), S("1"));
    // The value holds characters that XML reserves and a line feed, so it comes back intact only
    // if save escapes them and load decodes them.
    store.set(S("General"), S("quote"), S("say \"hi\"\nbye & <go>"));
    store.set(S("RhEngine"), S("level"), S("0.75"));
    ASSERT_TRUE(store.save());
    // The layout is compared byte for byte. Each closing tag is followed by a line feed and one
    // space, which indents whatever comes next and also leaves a single space at the end of the
    // file.
    const std::string expected =
        "<QuillmontPreferences >\n"
        "<PROPERTIES_SCOPE  NAME=\"General\" >\n"
        "<NVP  NAME=\"window\"  VALUE=\"1\" >\n"
        "</NVP>\n"
        " <NVP  NAME=\"quote\"  VALUE=\"say &#34;hi&#34;&#10;bye &#38; &#60;go&#62;\" >\n"
        "</NVP>\n"
        " </PROPERTIES_SCOPE>\n"
        " <PROPERTIES_SCOPE  NAME=\"RhEngine\" >\n"
        "<NVP  NAME=\"level\"  VALUE=\"0.75\" >\n"
        "</NVP>\n"
        " </PROPERTIES_SCOPE>\n"
        " </QuillmontPreferences>\n"
        " ";
    EXPECT_EQ(readFileBytes(file), expected);
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"preferences.xml"});  // no temporary left

    if (haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout '" + file + "' 2>&1", &out), 0) << out;
        // An independent parser must read the same value. The line feed has to be written as &#10;
        // for this, since XML parsers turn a raw line feed inside an attribute into a space.
        EXPECT_EQ(runCommand("xmllint --xpath 'string(//NVP[@NAME=\"quote\"]/@VALUE)' '" + file + "'", &out), 0);
        if (!out.empty() && out.back() == '\n')
            out.pop_back();  // xmllint ends its answer with a line feed
        EXPECT_EQ(out, "say \"hi\"\nbye & <go>");
    }

    PreferenceStore again;
    ASSERT_TRUE(again.load(S(file.c_str())));
    EXPECT_EQ(valueOf(again, "General", "quote"), "say \"hi\"\nbye & <go>");
    EXPECT_EQ(valueOf(again, "RhEngine", "level"), "0.75");
    ASSERT_TRUE(again.save());
    EXPECT_EQ(readFileBytes(file), expected);  // a load and a save change nothing
}

TEST(PreferenceStore, EmptyStoreSavesTheRootOnly)
{
    std::string file = makeTempDir("prefs") + "/p.xml";
    PreferenceStore store;
    // The result is ignored on purpose: the file is missing, so load returns false, but save needs
    // the path it sets.
    store.load(S(file.c_str()));
    ASSERT_TRUE(store.save());
    EXPECT_EQ(readFileBytes(file), "<QuillmontPreferences >\n</QuillmontPreferences>\n ");
}

TEST(PreferenceStore, OldRootLoadsAndFileOrderAndDuplicatesAreKept)
{
    std::string file = makeTempDir("prefs") + "/old.xml";
    // The older root name is accepted on load. Of the six children in the first scope three count
    // as pairs: one lacks a value, one lacks a name and one has a foreign tag. The unnamed scope
    // and the second "Zeta" are kept as scopes of their own, which makes four.
    writeFileBytes(file,
                   "<TolvaneQDXProperties>\n"
                   " <PROPERTIES_SCOPE NAME=\"Zeta\">\n"
                   "  <NVP NAME=\"z\" VALUE=\"1\"/>\n"
                   "  <NVP NAME=\"a\" VALUE=\"2\"/>\n"
                   "  <NVP NAME=\"a\" VALUE=\"3\"/>\n"
                   "  <NVP NAME=\"noValue\"/>\n"
                   "  <NVP VALUE=\"noName\"/>\n"
                   "  <OTHER NAME=\"x\" VALUE=\"y\"/>\n"
                   " </PROPERTIES_SCOPE>\n"
                   " <SOMETHING/>\n"
                   " <PROPERTIES_SCOPE>\n"
                   "  <NVP NAME=\"k\" VALUE=\"unnamed scope\"/>\n"
                   " </PROPERTIES_SCOPE>\n"
                   " <PROPERTIES_SCOPE NAME=\"Alpha\"/>\n"
                   " <PROPERTIES_SCOPE NAME=\"Zeta\">\n"
                   "  <NVP NAME=\"late\" VALUE=\"never found\"/>\n"
                   " </PROPERTIES_SCOPE>\n"
                   "</TolvaneQDXProperties>\n");
    PreferenceStore store;
    ASSERT_TRUE(store.load(S(file.c_str())));
    ASSERT_EQ(store.scopeCountOfStore(), 4);
    EXPECT_STREQ(store.scopeAt(0)->name.text(), "Zeta");
    EXPECT_STREQ(store.scopeAt(1)->name.text(), "");
    EXPECT_STREQ(store.scopeAt(2)->name.text(), "Alpha");
    ASSERT_EQ(store.scopeAt(0)->pairCount(), 3);  // the incomplete pairs are dropped
    EXPECT_STREQ(store.scopeAt(0)->pairAt(0)->name.text(), "z");
    EXPECT_EQ(valueOf(store, "Zeta", "a"), "2");  // the first of duplicates
    EXPECT_EQ(valueOf(store, "Zeta", "late"), "<none>");  // only the first scope is searched
    EXPECT_EQ(valueOf(store, "", "k"), "unnamed scope");

    ASSERT_TRUE(store.save());
    std::string text = readFileBytes(file);
    // Calling rfind with position 0 can match only at the very start, so this is a prefix test.
    // The file now begins with the current root name although it was loaded with the old one.
    EXPECT_EQ(text.rfind("<QuillmontPreferences >\n<PROPERTIES_SCOPE  NAME=\"Zeta\" >\n<NVP  NAME=\"z\"", 0), 0u);
    EXPECT_EQ(text.find("noValue"), std::string::npos);
    EXPECT_EQ(text.find("Tolvane"), std::string::npos);
    // Offsets in the saved text show the order: "z" first, then value 2, then value 3, as in the
    // file that was loaded.
    size_t z = text.find("NAME=\"z\""), a2 = text.find("VALUE=\"2\""), a3 = text.find("VALUE=\"3\"");
    EXPECT_LT(z, a2);
    EXPECT_LT(a2, a3);
}

TEST(PreferenceStore, BadFilesLeaveTheScopesAsTheyWere)
{
    std::string dir = makeTempDir("prefs");
    // Three ways for a load to fail: no content at all, an element that is never closed, and
    // well-formed XML under an unknown root.
    const std::pair<const char*, const char*> files[] = {
        {"empty.xml", ""},
        {"broken.xml", "<QuillmontPreferences><PROPERTIES_SCOPE NAME=\"x\">"},
        {"other.xml", "<SomethingElse><PROPERTIES_SCOPE NAME=\"x\"/></SomethingElse>"},
    };
    for (const auto& f : files) {
        std::string path = dir + "/" + f.first;
        writeFileBytes(path, f.second);
        PreferenceStore store;
        // Set before the load, so that the check below can tell a failed load that keeps the
        // scopes from one that clears them first.
        store.set(S("General"), S("kept"), S("yes"));
        EXPECT_FALSE(store.load(S(path.c_str()))) << f.first;
        EXPECT_EQ(store.scopeCountOfStore(), 1) << f.first;
        EXPECT_EQ(valueOf(store, "General", "kept"), "yes") << f.first;
        EXPECT_STREQ(store.storePath().text(), path.c_str());  // later saves go there
    }
}

TEST(PreferenceStore, LookupDefaultsSettingOrderAndCase)
{
    PreferenceStore store;
    SimpleString out("unchanged");
    SimpleString yes("yes");
    // Without a default a miss returns false and leaves the output as it was. With one, the
    // default is copied out and the call returns true, so true does not prove that the pair
    // exists.
    EXPECT_FALSE(store.get(S("General"), S("missing"), out, nullptr));
    EXPECT_STREQ(out.text(), "unchanged");
    EXPECT_TRUE(store.get(S("General"), S("missing"), out, &yes));
    EXPECT_STREQ(out.text(), "yes");

    store.set(S("General"), S("a"), S("1"));
    store.set(S("General"), S("b"), S("2"));
    store.set(S("Other"), S("c"), S("3"));
    store.set(S("General"), S("a"), S("changed"));
    store.set(S("General"), S("A"), S("upper"));
    // After five calls "General" holds three pairs, "a", "b" and "A": setting "a" again replaced
    // its value in place, and names differ by case. The pointer is not used after the scope is
    // removed below.
    PreferenceScope* general = store.scopeAt(0);
    ASSERT_EQ(general->pairCount(), 3);
    EXPECT_STREQ(general->pairAt(0)->value.text(), "changed");  // kept its place
    EXPECT_STREQ(general->pairAt(2)->name.text(), "A");         // a new name goes last
    EXPECT_STREQ(store.scopeAt(1)->name.text(), "Other");
    EXPECT_EQ(valueOf(store, "General", "a"), "changed");
    EXPECT_EQ(valueOf(store, "General", "A"), "upper");
    EXPECT_EQ(valueOf(store, "general", "a"), "<none>");

    store.removeScope(S("General"));
    EXPECT_EQ(store.scopeCountOfStore(), 1);
    EXPECT_EQ(valueOf(store, "General", "a"), "<none>");
}

TEST(PreferenceStore, FailedSaveLeavesTheOldFileAndNoLeftovers)
{
    std::string dir = makeTempDir("prefs");
    // The target is a folder: the finished temporary file cannot replace it.
    std::string target = dir + "/settings.xml";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    PreferenceStore store;
    store.load(S(target.c_str()));
    store.set(S("General"), S("a"), S("1"));
    EXPECT_FALSE(store.save());
    // The folder in the target's place is still there and nothing lies beside it, so a failed save
    // also removes its temporary file.
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"settings.xml"});

    PreferenceStore nowhere;
    // Neither folder in this path exists and save does not create them, so it returns false while
    // the store stays usable.
    nowhere.load(S((dir + "/missing/folder/p.xml").c_str()));
    nowhere.set(S("General"), S("a"), S("1"));
    EXPECT_FALSE(nowhere.save());  // skipped; the setting stays in memory
    EXPECT_EQ(valueOf(nowhere, "General", "a"), "1");

    // A good save replaces the file whole.
    std::string file = dir + "/good.xml";
    writeFileBytes(file, "<QuillmontPreferences><PROPERTIES_SCOPE NAME=\"G\"><NVP NAME=\"x\" VALUE=\"old\"/>"
                         "</PROPERTIES_SCOPE></QuillmontPreferences>");
    PreferenceStore good;
    ASSERT_TRUE(good.load(S(file.c_str())));
    // With true as the last argument the change is on disk when the call returns, with no separate
    // save; the second store reads it from there.
    good.setAndSave(S("G"), S("x"), S("new"), true);
    PreferenceStore check;
    ASSERT_TRUE(check.load(S(file.c_str())));
    EXPECT_EQ(valueOf(check, "G", "x"), "new");
}

TEST(PreferenceStore, SaveKeepsTheFileModeAndWritesThroughLinks)
{
    std::string dir = makeTempDir("prefs");
    const std::string seed = "<QuillmontPreferences><PROPERTIES_SCOPE NAME=\"G\"><NVP NAME=\"x\" VALUE=\"old\"/>"
                             "</PROPERTIES_SCOPE></QuillmontPreferences>";
    // Gives the permission bits without the file type, or -1 if the file cannot be examined. Since
    // stat follows links, a link would report the mode of its target.
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };

    // The file's own permissions survive the replacement.
    for (int mode : {0644, 0640, 0604}) {
        // The trace and failed comparisons print the mode in decimal: 0644 appears as 420, 0640 as
        // 416 and 0604 as 388.
        SCOPED_TRACE(mode);
        std::string file = dir + "/mode.xml";
        writeFileBytes(file, seed);
        ASSERT_EQ(chmod(file.c_str(), static_cast<mode_t>(mode)), 0);
        PreferenceStore store;
        ASSERT_TRUE(store.load(S(file.c_str())));
        ASSERT_TRUE(store.setAndSave(S("G"), S("x"), S("new"), true));
        EXPECT_EQ(modeOf(file), mode);
        unlink(file.c_str());
    }

    // A new file gets what the creation mask gives any new file.
    const mode_t mask = umask(022);
    std::string fresh = dir + "/fresh.xml";
    PreferenceStore created;
    created.load(S(fresh.c_str()));
    ASSERT_TRUE(created.setAndSave(S("G"), S("x"), S("1"), true));
    umask(mask);
    EXPECT_EQ(modeOf(fresh), 0644);

    // Through a relative symbolic link: the link stays, its target gets the settings.
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0700), 0);
    std::string real = dir + "/real/prefs.xml";
    writeFileBytes(real, seed);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    std::string link = dir + "/prefs.xml";
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory, so it means the file in "real" created above.
    ASSERT_EQ(symlink("real/prefs.xml", link.c_str()), 0);
    PreferenceStore linked;
    ASSERT_TRUE(linked.load(S(link.c_str())));
    ASSERT_TRUE(linked.setAndSave(S("G"), S("x"), S("through"), true));
    struct stat st;
    // Uses lstat to examine the link itself; stat would follow it and could not show whether a
    // plain file had taken its place.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(modeOf(real), 0640);
    PreferenceStore check;
    ASSERT_TRUE(check.load(S(real.c_str())));
    EXPECT_EQ(valueOf(check, "G", "x"), "through");
    EXPECT_EQ(folderEntries(dir + "/real"), std::vector<std::string>{"prefs.xml"});
}

TEST(PreferenceStore, SharedInstanceDefaultFileAndConcurrentWriters)
{
    // Drops any shared instance that earlier code left behind, so that the next write has to
    // create one with the default file.
    PreferenceStore::releaseShared();
    // Touched before any initialize: "preferences.xml" in the maker's folder.
    EXPECT_TRUE(writePreferenceString("General", "first", "1", true));
    // XDG_DATA_HOME must be set by now: getenv returns null otherwise, and a std::string cannot be
    // built from null.
    std::string makerFile = std::string(std::getenv("XDG_DATA_HOME")) + "/Quillmont/preferences.xml";
    EXPECT_NE(readFileBytes(makerFile).find("NAME=\"first\"  VALUE=\"1\""), std::string::npos);

    std::string file = makeTempDir("prefs") + "/User Settings.xml";
    writeFileBytes(file, "<QuillmontPreferences><PROPERTIES_SCOPE NAME=\"RhEngine\"><NVP NAME=\"k\" VALUE=\"v\"/>"
                         "</PROPERTIES_SCOPE></QuillmontPreferences>");
    SimpleString path(file.c_str());
    // Points the shared instance at another file. The count of 1 below shows that "General",
    // written to the default file, is not carried over.
    EXPECT_TRUE(PreferenceStore::initialize(&path));
    EXPECT_EQ(PreferenceStore::scopeCount(), 1);
    SimpleString name;
    PreferenceStore::scopeNameAt(0, name);
    EXPECT_STREQ(name.text(), "RhEngine");
    // Index 1 is one past the last scope. The name still holds "RhEngine" here, so the empty
    // result shows that an index out of range clears the output.
    PreferenceStore::scopeNameAt(1, name);
    EXPECT_STREQ(name.text(), "");
    PreferenceStore::scopeNameAt(-1, name);
    EXPECT_STREQ(name.text(), "");

    SimpleString out;
    EXPECT_TRUE(readPreferenceString("RhEngine", "k", out, nullptr));
    EXPECT_STREQ(out.text(), "v");
    EXPECT_TRUE(readPreferenceString("RhEngine", "missing", out, "yes"));
    EXPECT_STREQ(out.text(), "yes");
    out.assign("same");
    EXPECT_FALSE(readPreferenceString("RhEngine", "missing", out, nullptr));
    EXPECT_STREQ(out.text(), "same");

    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                // Keys are unique to thread and round, so 4 * 25 = 100 pairs must result. Every
                // fifth write saves at once; a thread's last such round is 20, so the flush after
                // the join makes sure that rounds 21 to 24 reach the file too.
                writePreferenceString("Threads", key.c_str(), "x", i % 5 == 0);
            }
        });
    for (auto& w : writers)
        w.join();
    PreferenceStore::flush();
    PreferenceStore check;
    ASSERT_TRUE(check.load(path));
    ASSERT_EQ(check.scopeCountOfStore(), 2);
    EXPECT_EQ(check.scopeAt(1)->pairCount(), 100);

    PreferenceStore::removeSharedScope(S("Threads"));
    EXPECT_EQ(PreferenceStore::scopeCount(), 1);
    PreferenceStore::releaseShared();
    // The count is 0 although the settings were saved to disk, so asking for it after a release
    // does not load them again.
    EXPECT_EQ(PreferenceStore::scopeCount(), 0);
}
