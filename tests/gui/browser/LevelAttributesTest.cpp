// The level attributes a library keeps in its "Preferences.xml": which names a scope
// yields, the fallbacks of the sharing, factory and core libraries, and what a save
// leaves in the file, read back by python3's XML reader and xmllint.
#include "BrowserTestSupport.h"
#include "LevelAttributes.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace levelattributestest {

using brastel::test::runCommand;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;
using browsertest::makeFolders;
using browsertest::writeItem;

// Copies the list in index order into a type gtest can compare and print, so one EXPECT_EQ checks
// count, order and content together.
std::vector<std::string> texts(const StringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.textAt(i));
    return out;
}

// Keys and values pair up by index, so values must be at least as long as keys. The texts go into
// the markup unescaped: a quote, ampersand or angle bracket in them would make the file malformed.
std::string scopeText(const std::string& scope, const std::vector<std::string>& keys,
                      const std::vector<std::string>& values)
{
    std::string out = " <PROPERTIES_SCOPE  NAME=\"" + scope + "\" >\n";
    for (size_t i = 0; i < keys.size(); ++i)
        out += "  <NVP  NAME=\"" + keys[i] + "\"  VALUE=\"" + values[i] + "\" >\n  </NVP>\n";
    return out + " </PROPERTIES_SCOPE>\n";
}

// Takes the joined results of scopeText; their order in the string is the order of the scopes in
// the file.
std::string fileText(const std::string& scopes)
{
    return "<QuillmontPreferences >\n" + scopes + "</QuillmontPreferences>\n";
}

// Libraries "Alpha", "Factory" and "Core Library" (one item each) and a library index
// over them.
class LevelAttributes : public ::testing::Test {
protected:
    // The folders and items have to exist before the index is built over them. No preference file
    // is written here: the tests add theirs after the index exists, so a load has to find the file
    // at the time of the call.
    void SetUp() override
    {
        root = brastel::test::makeTempDir("levels");
        for (const char* library : {"Alpha", "Factory", "Core Library"})
            writeItem(root + "/Libs/" + library + "/one.zmap", "one.wav", "Type=Pad;");
        PointerArray list;
        addLibraryIndexesForFolder(list, SimpleString((root + "/Libs").c_str()), nullptr, nullptr, "zmap", 0, 1, 1,
                                   0, nullptr, nullptr, 0, 0, nullptr, nullptr);
        index = std::make_unique<Index>(list, -1);
    }
    // Gives the path without creating anything, so it also serves the tests that need the file to
    // be absent.
    std::string prefs(const char* library) const { return root + "/Libs/" + library + "/Preferences.xml"; }
    // python3's reading of one scope: "key=value" lines in file order.
    std::string pythonScope(const char* library, const char* scope) const
    {
        std::string out;
        // Every scope with the wanted name is printed, so a save that left a second scope of that
        // name would show up as extra lines. A missing scope and a scope without keys both give an
        // empty string.
        const std::string script =
            "import sys, xml.etree.ElementTree as E\n"
            "r = E.parse(sys.argv[1]).getroot()\n"
            "for s in r.iter('PROPERTIES_SCOPE'):\n"
            "    if s.get('NAME') == sys.argv[2]:\n"
            "        for p in s.iter('NVP'): print(p.get('NAME') + '=' + p.get('VALUE'))\n";
        writeFileBytes(root + "/scope.py", script);
        // An EXPECT, because gtest's ASSERT macros need a function returning void. The single
        // quotes keep a path with a space, such as that of "Core Library", one argument; a scope
        // name holding a single quote would break the command.
        EXPECT_EQ(runCommand(systemPython() + " '" + root + "/scope.py' '" + prefs(library) + "' '" + scope + "'", &out),
                  0);
        return out;
    }

    std::string root;
    std::unique_ptr<Index> index;
};

// ATTR1 is missing, so reading stops after ATTR0 and "Mood" under ATTR2 is not reached. The "old"
// entry put in first has to be gone afterwards: names read from a file replace the list.
TEST_F(LevelAttributes, TheFirstMissingKeyEndsTheList)
{
    writeFileBytes(prefs("Alpha"), fileText(scopeText("All", {"ATTR0", "ATTR2"}, {"Type", "Mood"})));
    StringList names;
    names.addCString("old");
    EXPECT_TRUE(loadLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("All"), names));
    EXPECT_EQ(texts(names), std::vector<std::string>({"Type"}));
}

// One row of the fallback table: result is the expected return value, names the expected list
// after a call that started with "old" in it.
struct FallbackCase {
    const char* what;
    const char* library;
    const char* coreFile;  // the core library's ATTR0, or null for no file
    bool result;
    std::vector<std::string> names;
};

TEST_F(LevelAttributes, LibrariesWithoutAListFallBack)
{
    // No row gives "Alpha" or "Factory" a file, so each answer comes from the core library's file
    // or from no file at all. The sharing row keeps "old" in front of its three names, unlike the
    // rows answered from a file, where the list is replaced.
    const std::vector<FallbackCase> cases = {
        {"sharing without a file", "Sharing", nullptr, true, {"old", "Author", "Type", "Genre"}},
        {"all without factory and core files", "All", nullptr, false, {"old"}},
        {"factory by an empty name, no files", "", nullptr, false, {"old"}},
        {"core library without a file", "core library", nullptr, false, {"old"}},
        {"another library asks the core library", "Alpha", "Genre", true, {"Genre"}},
        {"an unknown library asks the core library", "Nowhere", "Genre", true, {"Genre"}},
        {"all asks the core library after the factory", "ALL QUILLMONT", "Genre", true, {"Genre"}},
    };
    for (const FallbackCase& c : cases) {
        // Without this a file from an earlier row would answer for a later row that wants none.
        // The result is ignored because the file may not exist yet.
        std::remove(prefs("Core Library").c_str());
        if (c.coreFile)
            writeFileBytes(prefs("Core Library"), fileText(scopeText("Pads", {"ATTR0"}, {c.coreFile})));
        StringList names;
        // The seed tells three outcomes apart: still alone when nothing was found, followed by the
        // defaults when they were appended, gone when a file was read.
        names.addCString("old");
        EXPECT_EQ(loadLevelAttributes(index.get(), SimpleString(c.library), SimpleString("Pads"), names), c.result)
            << c.what;
        EXPECT_EQ(texts(names), c.names) << c.what;
    }
}

// "Factory" is the one library with a file here, so both names can come from nowhere else. The
// library name "all" picks the file, while the scope name "All" is looked up inside it.
TEST_F(LevelAttributes, TheFactoryLibraryAnswersForAll)
{
    writeFileBytes(prefs("Factory"), fileText(scopeText("All", {"ATTR0", "ATTR1"}, {"Mood", "Type"})));
    StringList names;
    EXPECT_TRUE(loadLevelAttributes(index.get(), SimpleString("all"), SimpleString("All"), names));
    EXPECT_EQ(texts(names), std::vector<std::string>({"Mood", "Type"}));
}

// The text ends inside an NVP tag. The core library has no file in this test either, so no
// fallback can fill the list and the seed must survive.
TEST_F(LevelAttributes, ABrokenFileLeavesTheListUntouched)
{
    writeFileBytes(prefs("Alpha"), "<QuillmontPreferences >\n <PROPERTIES_SCOPE  NAME=\"All\" >\n  <NVP NAME=");
    StringList names;
    names.addCString("kept");
    EXPECT_FALSE(loadLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("All"), names));
    EXPECT_EQ(texts(names), std::vector<std::string>({"kept"}));
}

TEST_F(LevelAttributes, AtMostAThousandKeysAreRead)
{
    std::vector<std::string> keys, values;
    // Five keys more than the limit: ATTR0 to ATTR1004 are written, ATTR0 to ATTR999 are read, and
    // the last name is therefore "N999".
    for (int i = 0; i < 1005; ++i) {
        keys.push_back("ATTR" + std::to_string(i));
        values.push_back("N" + std::to_string(i));
    }
    writeFileBytes(prefs("Alpha"), fileText(scopeText("All", keys, values)));
    StringList names;
    EXPECT_TRUE(loadLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("All"), names));
    // An ASSERT, since position 999 is read next and must exist.
    ASSERT_EQ(names.count(), 1000);
    EXPECT_STREQ(names.textAt(999), "N999");
}

TEST_F(LevelAttributes, AFileWrittenByPythonIsRead)
{
    // Attributes in another order, an extra scope first, ISO-8859-1 text with a declaration.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.Element('QuillmontPreferences')\n"
        "o = E.SubElement(r, 'PROPERTIES_SCOPE', NAME='Other')\n"
        "E.SubElement(o, 'NVP', VALUE='Caract\\u00e8re', NAME='ATTR0')\n"
        "s = E.SubElement(r, 'PROPERTIES_SCOPE', NAME='Pads')\n"
        "E.SubElement(s, 'NVP', VALUE='Ambiance \\u00e9t\\u00e9', NAME='ATTR0')\n"
        "E.SubElement(s, 'NVP', VALUE='Type', NAME='ATTR1')\n"
        "E.ElementTree(r).write(sys.argv[1], encoding='ISO-8859-1', xml_declaration=True)\n";
    writeFileBytes(root + "/write.py", script);
    // Stops the test if the file was not written; the load would otherwise be answered by the
    // fallback and fail for a misleading reason.
    ASSERT_EQ(runCommand(systemPython() + " '" + root + "/write.py' '" + prefs("Alpha") + "'"), 0);
    StringList names;
    EXPECT_TRUE(loadLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("Pads"), names));
    // The accented letter is expected as the single byte E9, its ISO-8859-1 form, not as the UTF-8
    // pair C3 A9. Scope "Other" has an ATTR0 as well, so this also shows that the scope is chosen
    // by name and not by position.
    EXPECT_EQ(texts(names), std::vector<std::string>({"Ambiance \xe9t\xe9", "Type"}));
}

TEST_F(LevelAttributes, SavingKeepsTheOtherScopesOfAFileWrittenByPython)
{
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.Element('QuillmontPreferences')\n"
        "o = E.SubElement(r, 'PROPERTIES_SCOPE', NAME='Other')\n"
        "E.SubElement(o, 'NVP', VALUE='Caract\\u00e8re', NAME='ATTR0')\n"
        "E.SubElement(o, 'NVP', VALUE='x', NAME='Extra')\n"
        "s = E.SubElement(r, 'PROPERTIES_SCOPE', NAME='Pads')\n"
        "E.SubElement(s, 'NVP', VALUE='Old', NAME='ATTR0')\n"
        "E.ElementTree(r).write(sys.argv[1], encoding='ISO-8859-1', xml_declaration=True)\n";
    writeFileBytes(root + "/write.py", script);
    ASSERT_EQ(runCommand(systemPython() + " '" + root + "/write.py' '" + prefs("Alpha") + "'"), 0);
    StringList names;
    names.addCString("Genre");
    saveLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("Pads"), names);
    // xmllint with --noout exits with 0 only if the file is still well-formed.
    EXPECT_EQ(runCommand("xmllint --noout '" + prefs("Alpha") + "' 2>&1"), 0);
    // The script prints UTF-8, hence C3 A8 for the letter that is E8 in ISO-8859-1. A save that
    // wrote bytes not matching the declared encoding would fail here. "Extra" shows that keys
    // outside the ATTR series survive too.
    EXPECT_EQ(pythonScope("Alpha", "Other"), "ATTR0=Caract\xc3\xa8re\nExtra=x\n");
    EXPECT_EQ(pythonScope("Alpha", "Pads"), "ATTR0=Genre\n");
}

// Five keys are replaced by three, in a scope that lies between two others. ATTR3 and ATTR4 must
// go: left behind, they would continue the unbroken series and a later load would return "D" and
// "E" after the new names.
TEST_F(LevelAttributes, SavingReplacesOnlyTheScopesKeys)
{
    writeFileBytes(prefs("Alpha"),
                   fileText(scopeText("Other", {"ATTR0", "Keep"}, {"Mood", "yes"})
                            + scopeText("Pads", {"ATTR0", "ATTR1", "ATTR2", "ATTR3", "ATTR4"},
                                        {"A", "B", "C", "D", "E"})
                            + scopeText("Last", {"ATTR0"}, {"Genre"})));
    StringList three;
    for (const char* name : {"Type", "Mood", "Genre"})
        three.addCString(name);
    saveLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("Pads"), three);

    EXPECT_EQ(runCommand("xmllint --noout '" + prefs("Alpha") + "' 2>&1"), 0);
    EXPECT_EQ(pythonScope("Alpha", "Pads"), "ATTR0=Type\nATTR1=Mood\nATTR2=Genre\n");
    EXPECT_EQ(pythonScope("Alpha", "Other"), "ATTR0=Mood\nKeep=yes\n");
    EXPECT_EQ(pythonScope("Alpha", "Last"), "ATTR0=Genre\n");
    // Reads the saved file back through the loader, so that both directions agree on key names and
    // order as well as with Python.
    StringList back;
    EXPECT_TRUE(loadLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("Pads"), back));
    EXPECT_EQ(texts(back), texts(three));
}

// "Alpha" has a folder but no preference file yet, so the first save has to produce a complete
// document.
TEST_F(LevelAttributes, SavingCreatesTheFileAndAnUnknownLibraryWritesNothing)
{
    StringList two;
    two.addCString("Type");
    two.addCString("Author");
    saveLevelAttributes(index.get(), SimpleString("Alpha"), SimpleString("All"), two);
    EXPECT_EQ(runCommand("xmllint --noout '" + prefs("Alpha") + "' 2>&1"), 0);
    EXPECT_EQ(pythonScope("Alpha", "All"), "ATTR0=Type\nATTR1=Author\n");

    // "All" is not mapped when saving: no library of that name, no file anywhere new.
    saveLevelAttributes(index.get(), SimpleString("All"), SimpleString("All"), two);
    // The factory file is the one a load for "all" reads, so it is where a mapped save would have
    // ended up. The shell's test -e gives 0 for an existing file, so a nonzero code means nothing
    // was created.
    EXPECT_NE(runCommand("test -e '" + prefs("Factory") + "'"), 0);
}

} // namespace levelattributestest
