/*
 * Builds groove suites on disk in a fresh temporary folder and checks what a library makes of
 * them: reading, sorting, renaming, importing, copying, combining, deleting and unpacking. A suite
 * is a folder with a data.xml and one subfolder per recording, each holding a file called audio.
 * The tests reach a library through the list, then a suite through getLoopSuite. They check the
 * objects in memory and also the files below the library, because edits are expected to reach
 * both.
 */
#include "ArchivePacking.h"
#include "FileReader.h"
#include "GrooveFixtures.h"
#include "GrooveLibrary.h"
#include "GrooveLibraryList.h"
#include "Loop.h"
#include "LoopSuite.h"
#include "MemoryAudioFile.h"
#include "StringList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <memory>
#include <string>

using namespace grooves_test;
using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::systemPython;

namespace {

// Drums stands before bass, so file order and name order differ. The tests that use this text
// create recordings for Drums and bass only, which leaves Lost without audio. There are three
// SLICE elements in all, two in Drums and one in Lost.
const char kThreeLoops[] =
    "<LOOP NAME=\"Drums\" AUDIOFILENAME=\"Drums\" START=\"0\" STOP=\"1000\"><SLICE BEGIN=\"0\" END=\"499\"/>"
    "<SLICE BEGIN=\"500\" END=\"999\"/></LOOP>\n"
    "<LOOP NAME=\"bass\" AUDIOFILENAME=\"bass\" START=\"0\" STOP=\"1000\"/>\n"
    "<LOOP NAME=\"Lost\" AUDIOFILENAME=\"Lost\" START=\"0\" STOP=\"1000\"><SLICE BEGIN=\"1\" END=\"2\"/></LOOP>\n";

// A library folder below a standard list, with the list that hands it out.
class GrooveLibraries : public ::testing::Test {
protected:
    // The library folder exists before the list is built over the root. It sits two levels down,
    // because the list's root holds groups such as Core Library and the libraries lie inside
    // those.
    void SetUp() override
    {
        root = makeTempDir("grooves") + "/Root";
        library = root + "/Core Library/Grooves";
        makeFolders(library);
        list.reset(new GrooveLibraryList(root.c_str()));
    }
    void TearDown() override { list.reset(); }

    // Looks the library up by its folder name. The tests use the returned pointer but never delete
    // it.
    GrooveLibrary* grooves() { return GrooveLibrary::findOrCreate(list.get(), "Grooves", 1); }

    std::string root, library;
    std::unique_ptr<GrooveLibraryList> list;
};

} // namespace

TEST_F(GrooveLibraries, ASuiteIsReadOnceAndSortedByNameUnlessAsked)
{
    makeSuite(library + "/Sorted", "AUTHORINFO=\"me\"", kThreeLoops, {"Drums", "bass"});
    // NDSSRT 0 turns sorting by name off, so this suite keeps the order of its file.
    makeSuite(library + "/Ordered", "NDSSRT=\"0\"", kThreeLoops, {"Drums", "bass"});
    GrooveLibrary* lib = grooves();
    ASSERT_TRUE(lib);
    LoopSuite* sorted = lib->getLoopSuite("Sorted");
    ASSERT_TRUE(sorted);
    // Spoiling the file shows whether it is read again: the second lookup must return the same
    // object with its loops intact.
    writeText(library + "/Sorted/data.xml", "garbage");
    EXPECT_EQ(lib->getLoopSuite("Sorted"), sorted);
    // Three loops are in the file but only two have recordings. Lost is left out of loopCount and
    // counted as unmatched instead.
    ASSERT_EQ(sorted->loopCount(), 2);
    // Sorting ignores case. A plain byte comparison would put the capital D of Drums before the
    // small b of bass.
    EXPECT_STREQ(sorted->loopAt(0)->name.text(), "bass");
    EXPECT_STREQ(sorted->authorInfo.text(), "me");
    EXPECT_EQ(sorted->unmatchedLoopCount(), 1);
    LoopSuite* ordered = lib->getLoopSuite("Ordered");
    ASSERT_TRUE(ordered);
    EXPECT_STREQ(ordered->loopAt(0)->name.text(), "Drums");
    EXPECT_EQ(ordered->loopAt(0)->audio->frameCount, 1000);
    EXPECT_EQ(lib->getLoopSuite("Nothing"), nullptr);
    // The library's index runs by name, with Ordered at 0 and Sorted at 1. The failed lookup of
    // Nothing has added no entry, so index 2 is already past the end.
    EXPECT_EQ(lib->findSuiteIndex("Sorted"), 1);
    EXPECT_EQ(lib->getSuiteAt(0), ordered);
    EXPECT_EQ(lib->getSuiteAt(2), nullptr);
}

TEST_F(GrooveLibraries, SuitesWithoutLoopSuiteElementOrFileGiveNull)
{
    // A folder with no data.xml at all, as opposed to Other, whose file is well formed but has the
    // wrong element.
    makeFolders(library + "/Empty");
    makeFolders(library + "/Other");
    writeText(library + "/Other/data.xml", "<OTHER/>");
    makeFolders(library + "/Later");
    // Two elements at the top level: the reader has to look past the first one to find LOOPSUITE.
    writeText(library + "/Later/data.xml", "<OTHER/><LOOPSUITE NDSSRT=\"0\"/>");
    GrooveLibrary* lib = grooves();
    EXPECT_EQ(lib->getLoopSuite("Empty"), nullptr);
    EXPECT_EQ(lib->getLoopSuite("Other"), nullptr);
    ASSERT_TRUE(lib->getLoopSuite("Later"));
    EXPECT_EQ(lib->getLoopSuite("Later")->sortByName, 0);
}

TEST_F(GrooveLibraries, ACapitalAudioFileIsRenamed)
{
    // The loop wants Snare, but only Kick gets a normal recording here. Snare's folder is made by
    // hand below, with its file spelled Audio.
    makeSuite(library + "/Kit", "", "<LOOP NAME=\"Snare\" AUDIOFILENAME=\"Snare\"/>", {"Kick"});
    makeFolders(library + "/Kit/Snare");
    writeStereoWav(library + "/Kit/Snare/Audio", 300);
    LoopSuite* suite = grooves()->getLoopSuite("Kit");
    ASSERT_TRUE(suite);
    // Reading the suite has renamed the file on disk. The two checks can only differ on a file
    // system that tells upper from lower case.
    EXPECT_FALSE(std::ifstream(library + "/Kit/Snare/Audio").good());
    EXPECT_TRUE(std::ifstream(library + "/Kit/Snare/audio").good());
    // Kick has a recording but no LOOP element, and a recording alone does not make a loop.
    ASSERT_EQ(suite->loopCount(), 1);
    EXPECT_EQ(suite->loopAt(0)->audio->frameCount, 300);
}

TEST_F(GrooveLibraries, LoopsWithMissingAudioSurviveARewrite)
{
    makeSuite(library + "/Kit", "NDSSRT=\"0\"", kThreeLoops, {"Drums", "bass"});
    LoopSuite* suite = grooves()->getLoopSuite("Kit");
    ASSERT_TRUE(suite);
    // Moves Drums from index 0 to 1. No save is called before the file is read below, so the move
    // itself must rewrite data.xml.
    ASSERT_EQ(suite->moveLoopDown(suite->loopAt(0)), 1);
    const std::string path = library + "/Kit/data.xml";
    // The result is read with TinyXML rather than the library's own reader, so a mistake shared by
    // that reader and the writer would still show.
    TiXmlDocument doc(path.c_str());
    ASSERT_TRUE(doc.LoadFile()) << doc.ErrorDesc();
    const TiXmlElement* top = doc.FirstChildElement("LOOPSUITE");
    ASSERT_TRUE(top);
    EXPECT_STREQ(top->Attribute("NAME"), "Kit");
    std::string names;
    for (const TiXmlElement* loop = top->FirstChildElement("LOOP"); loop; loop = loop->NextSiblingElement("LOOP"))
        names += std::string(loop->Attribute("NAME")) + ",";
    // The matched loops come in their new order, and Lost follows them although loopCount leaves
    // it out. Dropping it would lose the user's loop as soon as anything else in the suite was
    // edited.
    EXPECT_EQ(names, "bass,Drums,Lost,");
    // Runs only where xmllint is installed. With --noout it prints no document, and its exit
    // status is 0 if the file is well formed.
    if (haveTool("xmllint")) {
        EXPECT_EQ(runCommand("xmllint --noout '" + path + "' 2>/dev/null"), 0);
    }
    std::string count;
    // Counts the SLICE elements below the LOOP elements with a third parser: two from Drums and
    // one from Lost, so the unmatched loop keeps its content and not just its name.
    ASSERT_EQ(runCommand(systemPython() + " -c \"import xml.etree.ElementTree as E;"
                                          "print(len(E.parse('" + path + "').getroot().findall('LOOP/SLICE')))\"",
                         &count),
              0);
    EXPECT_EQ(count, "3\n");
    // The first loop has nowhere to go, so the move reports 0.
    EXPECT_EQ(suite->moveLoopUp(suite->loopAt(0)), 0);
}

TEST_F(GrooveLibraries, NewSuitesAreFourLinesWithTheNameEscaped)
{
    GrooveLibrary* lib = grooves();
    ASSERT_EQ(lib->createSuite("Suite 1"), 1);
    // Compared as exact text, including the doubled blanks between attributes and the six decimals
    // of the tempo. A change to the writer's spacing fails here even if the XML means the same.
    EXPECT_EQ(readText(library + "/Suite 1/data.xml"),
              "<?xml version=\"1.0\" standalone=\"no\"?>\n"
              "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n"
              "<LOOPSUITE  ID=\"Suite 1\"  TEMPO=\"140.000000\" >\n"
              "</LOOPSUITE>\n");
    ASSERT_TRUE(lib->getLoopSuite("Suite 1"));
    SimpleString unique;
    // Suite 1 is taken, so the next free number is used.
    EXPECT_EQ(lib->makeUniqueSuiteName("Suite", unique), 1);
    EXPECT_STREQ(unique.text(), "Suite 2");
    // A base name of 200 characters is refused with 0 rather than shortened.
    EXPECT_EQ(lib->makeUniqueSuiteName(std::string(200, 'x').c_str(), unique), 0);

    // The quotes, ampersand and angle brackets go into the folder name as they are but must be
    // escaped in the attribute. TinyXML undoes the escapes, so the ID has to come back equal to
    // the original name.
    ASSERT_EQ(lib->createSuite("A \"q\" & <b>"), 1);
    TiXmlDocument doc((library + "/A \"q\" & <b>/data.xml").c_str());
    ASSERT_TRUE(doc.LoadFile()) << doc.ErrorDesc();
    EXPECT_STREQ(doc.FirstChildElement("LOOPSUITE")->Attribute("ID"), "A \"q\" & <b>");
    ASSERT_TRUE(lib->getLoopSuite("A \"q\" & <b>"));
}

TEST_F(GrooveLibraries, RenamingCleansTheNameAndMovesTheFolder)
{
    makeSuite(library + "/Old", "", "<LOOP NAME=\"Kick\" AUDIOFILENAME=\"Kick\"/>", {"Kick"});
    GrooveLibrary* lib = grooves();
    LoopSuite* suite = lib->getLoopSuite("Old");
    ASSERT_TRUE(suite);
    lib->getSuiteAt(0);
    // The name is passed by reference and comes back cleaned. Here the exclamation mark becomes a
    // blank, which stays at the end and is part of the folder name; below, the # of #1 becomes an
    // underscore.
    SimpleString name("My Suite!");
    EXPECT_EQ(lib->renameSuite(suite, name), 1);
    EXPECT_STREQ(name.text(), "My Suite ");
    // The suite object survives the rename, so pointers to it stay good and it is found under the
    // new name.
    EXPECT_EQ(lib->getLoopSuite("My Suite "), suite);
    EXPECT_TRUE(std::ifstream(library + "/My Suite /Kick/audio").good());
    // The recordings must follow the folder. If they kept their old paths, samples that are loaded
    // later could not be found.
    EXPECT_STREQ(suite->getAudioFile(0)->pathText(), (library + "/My Suite /Kick/audio").c_str());
    SimpleString other("#1");
    EXPECT_EQ(lib->renameSuite(suite, other), 1);
    EXPECT_STREQ(other.text(), "_1");
    // After two moves the samples can still be fetched, which needs the current path if they were
    // not loaded before.
    EXPECT_EQ(suite->loopAt(0)->audio->frameCount, 1000);
    EXPECT_NE(suite->loopAt(0)->audio->getChannel(0), nullptr);

    // Deleted suites wait for the next flush, which frees them.
    EXPECT_EQ(lib->deleteSuite(suite), 1);
    EXPECT_EQ(lib->releasedSuiteCount(), 1);
    // The suite pointer must not be used after this call.
    flushGrooveLibraries();
    EXPECT_EQ(lib->releasedSuiteCount(), 0);
    EXPECT_EQ(lib->getLoopSuite("_1"), nullptr);
}

TEST_F(GrooveLibraries, CopiesGetUniqueNamesAndSlicesBecomeLoops)
{
    // The slice ends at 5000, far past the 1000 frames of the recording. Beat_1 is already taken,
    // so a copy of Beat has to skip to Beat_2.
    makeSuite(library + "/Kit", "",
              "<LOOP NAME=\"Beat\" AUDIOFILENAME=\"Beat\" STOP=\"1000\"><SLICE BEGIN=\"200\" END=\"5000\" CLASS=\"3\"/></LOOP>"
              "<LOOP NAME=\"Beat_1\" AUDIOFILENAME=\"Beat_1\"/>",
              {"Beat", "Beat_1"});
    LoopSuite* suite = grooves()->getLoopSuite("Kit");
    ASSERT_TRUE(suite);
    Loop* beat = suite->findLoop("Beat");
    ASSERT_TRUE(beat);
    // With no name given, the copy's name is built from the source loop's name, and the last
    // argument asks for a unique one.
    Loop* copy = suite->addLoopCopy(*beat, nullptr, 0, 1);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->name.text(), "Beat_2");
    EXPECT_STREQ(suite->loopAt(2)->name.text(), "Beat_2");
    // The copy has a recording of its own and does not share Beat's, so two recordings become
    // three.
    EXPECT_EQ(suite->audioCount(), 3);
    // Without unique names the copy would overwrite Beat's own recording: refused.
    EXPECT_EQ(suite->addLoopCopy(*beat, "Beat_1", 0, 0), nullptr);

    // Cuts the slice out into a recording of its own. It runs from 200 to the end of the 1000
    // frames, which gives 1000 - 200 = 800. The new loop's slice then starts at 0, since its
    // positions count from the new recording, and it keeps class 3.
    Loop* single = suite->addSliceAsLoop(*beat, 0, "Hit", 1, 0, 1);
    ASSERT_TRUE(single);
    EXPECT_EQ(suite->audioCount(), 4);
    EXPECT_EQ(suite->findAudioFile("Hit"), single->audio);
    EXPECT_EQ(single->audio->frameCount, 800); // the slice held to the recording
    EXPECT_EQ(single->getSlice(0)->begin, 0);
    EXPECT_EQ(single->getSliceClass(0), 3);
    // Where sox is installed, a separate program confirms the length from the file on disk, not
    // just from the object in memory.
    if (haveTool("sox")) {
        std::string info;
        ASSERT_EQ(runCommand("sox --i '" + library + "/Kit/Hit/audio'", &info), 0);
        EXPECT_NE(info.find("800 samples"), std::string::npos) << info;
    }
    // Beat has a single slice, so index 5 gives null.
    EXPECT_EQ(suite->addSliceAsLoop(*beat, 5, "Nope", 1, 0, 1), nullptr);

    // Files a suite holds are not released; others are.
    EXPECT_EQ(releaseGrooveAudioFile(single->audio), 0);
    // Has the same path as the suite's recording but is a different object. It can be released, so
    // being held depends on the object and not on the path.
    MemoryAudioFile* stray = new MemoryAudioFile((library + "/Kit/Hit/audio").c_str(), "stray");
    EXPECT_EQ(releaseGrooveAudioFile(stray), 1);
    EXPECT_GT(totalGrooveAudioMemory(), 0);
}

TEST_F(GrooveLibraries, ImportingLinksAndRemovingAudio)
{
    makeSuite(library + "/Kit", "", "", {});
    // The leading 120 matters: parts.tempo is 0 below, and the tempo is then taken from the file
    // name.
    const std::string source = makeTempDir("import") + "/120 groove.wav";
    writeStereoWav(source, 2000);
    LoopSuite* suite = grooves()->getLoopSuite("Kit");
    ASSERT_TRUE(suite);
    const LoopSlice slices[1] = {LoopSlice::make(0, 1999)};
    // The begins have one entry more than the steps. The extra one, 3920, closes the sequence
    // where the only step ends.
    const int begins[2] = {0, 3920}, ends[1] = {3920}, which[1] = {0};
    LoopParts parts;
    parts.slices = slices;
    parts.sliceCount = 1;
    parts.stepCount = 1;
    parts.tempo = 0.0f;
    parts.stepBegins = begins;
    parts.stepEnds = ends;
    parts.stepSlices = which;
    MemoryAudioFile* imported = suite->importAudioNamed(source.c_str(), &parts);
    ASSERT_TRUE(imported);
    EXPECT_STREQ(imported->nameText(), "120 groove");
    ASSERT_EQ(suite->loopCount(), 1);
    EXPECT_EQ(suite->loopAt(0)->sequence->tempo, 120.0f);
    EXPECT_EQ(suite->loopAt(0)->stop, 2000);

    // Links instead of copying: the audio file in the suite is a link file that readLinkFile
    // accepts, while frameCount still reports the 2000 frames of the source.
    MemoryAudioFile* linked = suite->importAudio(source.c_str(), "Linked", nullptr, 1, 0);
    ASSERT_TRUE(linked);
    SimpleString target;
    EXPECT_EQ(readLinkFile((library + "/Kit/Linked/audio").c_str(), target, nullptr), 1);
    EXPECT_EQ(linked->frameCount, 2000);
    // Importing the same name again with a last argument of 1 returns the recording that is
    // already there instead of adding another.
    EXPECT_EQ(suite->importAudio(source.c_str(), "Linked", nullptr, 1, 1), linked);
    // A failed import returns null and must leave no folder behind.
    EXPECT_EQ(suite->importAudio((source + ".missing").c_str(), "Broken", nullptr, 0, 0), nullptr);
    EXPECT_FALSE(std::ifstream(library + "/Kit/Broken").good());

    // Takes the loop that used the recording and the suite's own copy of the file with it. Linked
    // stays as the one remaining recording, and the file that was imported is untouched.
    suite->removeAudioFile(imported);
    EXPECT_EQ(suite->loopCount(), 0);
    EXPECT_EQ(suite->audioCount(), 1);
    EXPECT_FALSE(std::ifstream(library + "/Kit/120 groove/audio").good());
    EXPECT_TRUE(std::ifstream(source).good());
}

TEST_F(GrooveLibraries, SuitesReadFromPackedArchives)
{
    const std::string packed = root + "/Core Library/Packed";
    makeSuite(packed + "/Kit", "", "<LOOP NAME=\"Kick\" AUDIOFILENAME=\"Kick\"/>", {"Kick"});
    SimpleString messages;
    ASSERT_EQ(packFolder(packed.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 0),
              0)
        << messages.text();
    // With the plain folder gone, the archive is the only place the suite can still come from.
    ASSERT_EQ(runCommand("rm -r '" + packed + "'"), 0);
    // Reset on its own first, so the old list is destroyed before the new one is built. The next
    // line alone would construct the new list while the old one still existed.
    list.reset();
    list.reset(new GrooveLibraryList(root.c_str())); // the list sees the packed library
    GrooveLibrary* lib = GrooveLibrary::findOrCreate(list.get(), "Packed", 1);
    ASSERT_TRUE(lib);
    LoopSuite* suite = lib->getLoopSuite("Kit");
    ASSERT_TRUE(suite);
    ASSERT_EQ(suite->loopCount(), 1);
    EXPECT_EQ(suite->loopAt(0)->audio->frameCount, 1000);
    EXPECT_NE(suite->loopAt(0)->audio->getChannel(1), nullptr);
}

TEST_F(GrooveLibraries, CombiningRenamingAndLoadingLoops)
{
    // Two steps of 480 ticks fill half of a four-quarter sequence. The last step has slice index
    // -1 and no END: it plays nothing and only marks the length, 1920.
    const std::string seq = "<SLICESEQ TICKSPERQUARTER=\"480\"><SLICESEQSTEP BEGIN=\"0\" END=\"480\" SLICEINDEX=\"0\"/>"
                            "<SLICESEQSTEP BEGIN=\"480\" END=\"960\" SLICEINDEX=\"1\"/>"
                            "<SLICESEQSTEP BEGIN=\"1920\" SLICEINDEX=\"-1\"/></SLICESEQ>";
    makeSuite(library + "/Kit", "NDSSRT=\"0\"",
              "<LOOP NAME=\"A\" AUDIOFILENAME=\"A\" STOP=\"1000\"><SLICE BEGIN=\"0\" END=\"499\"/>"
              "<SLICE BEGIN=\"500\" END=\"999\"/>" + seq + "</LOOP>"
              "<LOOP NAME=\"B\" AUDIOFILENAME=\"B\" STOP=\"1000\"><SLICE BEGIN=\"0\" END=\"499\"/>"
              "<SLICE BEGIN=\"500\" END=\"999\"/>" + seq + "</LOOP>",
              {"A", "B"});
    LoopSuite* suite = grooves()->getLoopSuite("Kit");
    ASSERT_TRUE(suite);
    Loop* pair[2] = {suite->findLoop("A"), suite->findLoop("B")};
    // Puts B after A. The recordings join to 2000 frames, so B's second slice moves from 500 to
    // 1500. B's steps move on by 1920 ticks and their slice indices by two, so its second step
    // plays slice 3. Two playing steps from each loop and one closing step make five.
    Loop* chained = suite->chainLoops("AB", pair, 2);
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->audio->frameCount, 2000);
    EXPECT_EQ(chained->stop, 2000);
    ASSERT_EQ(chained->sliceCount(), 4);
    EXPECT_EQ(chained->getSlice(3)->begin, 1500);
    ASSERT_EQ(chained->sequence->count(), 5);
    EXPECT_EQ(chained->sequence->stepAt(2)->begin, 1920);
    EXPECT_EQ(chained->sequence->stepAt(3)->sliceIndex, 3);
    EXPECT_EQ(pair[0]->audio->frameCount, 1000); // the sources keep their recordings
    // Here both sequences start at tick 0. There are again five steps, but the length stays at
    // 1920 where chaining placed the second loop after the first.
    Loop* layered = suite->layerLoops("Both", pair, 2);
    ASSERT_TRUE(layered);
    EXPECT_EQ(layered->sequence->count(), 5);
    EXPECT_EQ(layered->sequence->lengthInTicks(), 1920);
    EXPECT_EQ(suite->layerLoops("None", pair, 0), nullptr);

    // B belongs to another loop and is refused. A loop's own name is accepted, as the next line
    // shows.
    EXPECT_EQ(suite->renameLoop(pair[0], "B", 1), 0);
    EXPECT_EQ(suite->renameLoop(pair[0], "A", 0), 1);
    // The recording and its folder are renamed with the loop, so the old name no longer finds a
    // recording.
    EXPECT_EQ(suite->renameLoop(pair[0], "Alpha", 1), 1);
    EXPECT_STREQ(pair[0]->audio->nameText(), "Alpha");
    EXPECT_TRUE(std::ifstream(library + "/Kit/Alpha/audio").good());
    EXPECT_EQ(suite->findAudioFile("A"), nullptr);

    EXPECT_EQ(suite->countLoopsUsingAudio(pair[1]->audio), 1);
    EXPECT_EQ(suite->getNthLoopUsingAudio(pair[1]->audio, 0), pair[1]);
    // Only one loop uses this recording, so asking for a second gives null.
    EXPECT_EQ(suite->getNthLoopUsingAudio(pair[1]->audio, 1), nullptr);
    suite->loadAllAudio();
    EXPECT_TRUE(pair[1]->audio->isLoaded());
    EXPECT_GT(suite->getAudioMemorySize(), 0);
    EXPECT_EQ(suite->unloadAllAudio(), 1);
    EXPECT_FALSE(pair[1]->audio->isLoaded());
    EXPECT_EQ(suite->getLoopKey(0), 0);
    EXPECT_EQ(suite->getLoopKey(40), 129);
    // Alpha, B, AB and Both. The two getFirstKey results below are expected for a suite of this
    // size.
    ASSERT_EQ(suite->loopCount(), 4);
    EXPECT_EQ(suite->getFirstKey(5), 60);
    EXPECT_EQ(suite->getFirstKey(4), 36);

    // B's recording goes with the loop, both from the suite and from disk. The checks go by name
    // and path and do not touch pair[1] again.
    suite->removeLoop(pair[1], 1);
    EXPECT_EQ(suite->findLoop("B"), nullptr);
    EXPECT_EQ(suite->findAudioFile("B"), nullptr);
    EXPECT_FALSE(std::ifstream(library + "/Kit/B/audio").good());
}
