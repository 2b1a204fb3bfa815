/*
 * Builds small patch and sound source libraries on disk, writes the tag report and the sound
 * source use report from them, and compares the text with what the files contain. Authoring mode
 * is global state that the reports can leave changed, so each test holds a guard that puts it
 * back. The last part checks the collector of sound source names directly on a small XML document.
 */
#include "Index.h"

#include "IndexFixtures.h"
#include "LibraryIndex.h"
#include "MasterSwitches.h"
#include "StringList.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <string>

using namespace indexfixtures;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::writeFileBytes;

namespace {

// A patch file referencing sound sources through OSC and MS_IM_ elements.
void writePatch(const std::string& path, const std::string& tags, const std::string& body)
{
    // The path must contain a slash, since everything before the last one is created as the
    // folder. Tags and body go into the file without escaping, so they must already be valid XML
    // text.
    makeFolders(path.substr(0, path.rfind('/')));
    writeFileBytes(path, indexHeader() + "<PATCH  ATTRIB_VALUE_DATA=\"" + tags + "\" >\n" + body
                             + "</PATCH>\n");
}

// Restores the mode in its destructor, so it is put back even when a failed ASSERT leaves the test
// early.
class AuthoringRestore {
public:
    AuthoringRestore() : saved(authoringMode.load()) {}
    ~AuthoringRestore() { setAuthoringMode(saved); }
    int saved;
};

} // namespace

TEST(IndexReports, TagReportFlagsForbiddenTagsOnlyWithAFolderFilter)
{
    AuthoringRestore restore;
    const std::string root = makeTempDir("tags");
    const std::string lib = root + "/Patches";
    // Keys gets 14 patches: these twelve, "rated" and "odd". The patch "nocat" has no category and
    // so adds nothing to the Keys numbers.
    for (int i = 0; i < 12; ++i)
        writePatch(lib + "/Keys/p" + std::to_string(i) + ".pch",
                   "Category=Keys;Mood=Warm;URL=u;Description=d;Keywords=k;", "");
    writePatch(lib + "/Keys/rated.pch", "Category=Keys;Rtng=5;", "");
    writePatch(lib + "/Keys/odd.pch", "Category=Keys;Mood=Odd;Rare=1;URL=u;Description=d;Keywords=k;", "");
    writePatch(lib + "/nocat.pch", "Mood=Warm;", "");
    PointerArray list;
    list.addPointer(makeLibrary(lib, "Patches", nullptr, 0, "pch"));
    Index index(list, -1);

    const std::string report = root + "/report.txt";
    SimpleString filter(lib.c_str());
    // With the filter the result is 0 and the forbidden tag is named. The same library without a
    // filter gives 1 and no such line.
    EXPECT_EQ(index.writeTagReport(SimpleString(report.c_str()), &filter), 0);
    std::string text = readFileBytes(report);
    EXPECT_NE(text.find("Patch rated has forbidden tag \"Rtng\"\n"), std::string::npos);
    EXPECT_EQ(authoringMode.load(), 1);

    EXPECT_EQ(index.writeTagReport(SimpleString(report.c_str()), nullptr), 1);
    text = readFileBytes(report);
    EXPECT_EQ(text.find("forbidden"), std::string::npos);
    // Mood is carried by 13 of the Keys patches, so "rated" misses it, and
    // the three standard tags as well.
    char line[256];
    // The name is padded to 30 columns, and the newline ends the last missing tag, so the match
    // covers the whole line and no further tag can follow.
    std::snprintf(line, sizeof line, "\t%-30s\t[%s]\t\t%s", "rated", "Keys", "Mood, \tURL, \tDescription, \tKeywords\n");
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find(" Missing Types Report:"), std::string::npos);
    EXPECT_NE(text.find(" Rare types in Category Keys:\n"), std::string::npos);
    EXPECT_NE(text.find("         1   Rare\n"), std::string::npos);
    EXPECT_NE(text.find("         1  Odd\n"), std::string::npos);
    EXPECT_NE(text.find(" Summary Statistics for Category Keys: "), std::string::npos);
    // Twelve patches plus "odd" carry Mood, which makes 13. Warm stays at 12 because "odd" has
    // another mood and "nocat" is outside the category.
    EXPECT_NE(text.find("         13    Mood\n"), std::string::npos) << text;
    EXPECT_NE(text.find("         12    Warm\n"), std::string::npos);
    // Location tags are not user tags: they have no summary line.
    EXPECT_EQ(text.find("    Category\n"), std::string::npos);
    // A path in a folder that does not exist also returns 1.
    EXPECT_EQ(index.writeTagReport(SimpleString((root + "/no/such/folder/r.txt").c_str()), &filter), 1);
}

TEST(IndexReports, SoundSourceUseReportCountsFactoryPatches)
{
    AuthoringRestore restore;
    const std::string root = makeTempDir("use");
    const std::string sources = root + "/Factory/Sounds";
    writeItem(sources + "/Piano.zmap", "Mood=x;");
    writeItem(sources + "/Organ.zmap", "Mood=x;");
    writeItem(sources + "/Flute.zmap", "Mood=x;");
    // The mode is on while both indexes are built and off again before the report is written.
    setFactoryEditMode(true);
    PointerArray sourceList;
    sourceList.addPointer(makeLibrary(sources, "Sounds"));
    Index sourceIndex(sourceList, -1);

    writePatch(root + "/Factory/Patches/A/one.pch", "Mood=a;",
               "<LAYER>\n<OSC  library=\"Sounds\"  name=\"Piano\" >\n</OSC>\n"
               "<MS_IM_1  library=\"Sounds\"  name=\"Organ\" >\n</MS_IM_1>\n</LAYER>\n");
    // The second OSC names Organ but has an empty library, so it does not count as a use of Organ.
    writePatch(root + "/Factory/Patches/A/two.pch", "Mood=a;",
               "<OSC  library=\"Sounds\"  name=\"Piano\" >\n</OSC>\n<OSC  library=\"\"  name=\"Organ\" >\n</OSC>\n");
    writePatch(root + "/User/Patches/three.pch", "Mood=a;",
               "<OSC  library=\"Sounds\"  name=\"Flute\" >\n</OSC>\n");
    PointerArray patchList;
    patchList.addPointer(makeLibrary(root + "/Factory/Patches", "Patches", nullptr, 0, "pch"));
    patchList.addPointer(makeLibrary(root + "/User/Patches", "Mine", nullptr, 0, "pch"));
    Index patchIndex(patchList, -1);
    setFactoryEditMode(false);

    const std::string report = root + "/use.txt";
    sourceIndex.writeSoundSourceUseReport(SimpleString("Sounds"), patchIndex, SimpleString(report.c_str()),
                                          nullptr);
    const std::string text = readFileBytes(report);
    // The whole text is compared, so spacing and order matter too. Piano has 2 from both factory
    // patches, and Organ has 1 from the nested MS_IM_1 element. Flute stays at 0 because "three",
    // the patch under User, is not listed.
    EXPECT_EQ(text,
              " \n\n*****  Patches *****\n\n"
              "\"one\" uses SSs:     Piano,   Organ,\n"
              "\"two\" uses SSs:     Piano,\n"
              "\n\n\n\n******* Count of how many patches use each soundsource ********\n\n"
              " 2 \"Piano\"\n"
              " 1 \"Organ\"\n"
              " 0 \"Flute\"\n");
    EXPECT_EQ(authoringMode.load(), 1);

    int found = 0;
    StringList names;
    SimpleString xml("<P><OSC library=\"L\" name=\"n1\"/><X><MS_IM_9 library=\"L\" name=\"n2\"/>"
                     "<OSC library=\"L\" name=\"n1\"/><OSCX library=\"L\" name=\"n3\"/></X></P>");
    XmlDocument document(&xml);
    XmlElement top;
    ASSERT_TRUE(document.load(top));
    Index::collectSoundSourceNames(top, found, names);
    // A flag, not a count: three elements match and it is still 1. The repeated n1 is kept once,
    // and OSCX is skipped although its name begins with OSC.
    EXPECT_EQ(found, 1);
    ASSERT_EQ(names.count(), 2);
    EXPECT_STREQ(names.textAt(1), "n2");
}
