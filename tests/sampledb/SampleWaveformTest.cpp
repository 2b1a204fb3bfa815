/*
 * Checks how a waveform's stored audio path is turned into a real file and back into text for
 * saving. Resolving a relative path tries the library folder and the group's folder, then the
 * extra sample folders; opening a file also replaces the stored path with the absolute one. The
 * order of the first two depends on a hint left behind by earlier lookups. That hint and the list
 * of extra folders are shared by the whole program, so the search tests run in a fixture that
 * resets both. The remaining tests cover writing paths relative to a folder and copying.
 */
#include "ArchivePacking.h"
#include "PathTexts.h"
#include "ObjectXmlSupport.h"
#include "SampleFile.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SoundGroup.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <memory>

using namespace objecttest;
using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

// A group that remembers its folder, as sampled instruments do.
class FolderGroup : public SoundGroup {
public:
    explicit FolderGroup(const char* groupName) : SoundGroup(groupName) {}
    // The XML methods are stubs that report success, because the search tests neither save nor
    // load the group.
    int writeXml(XmlElement&) override { return 1; }
    int readXml(XmlElement&) override { return 1; }
    SampleDbObject* createEmpty() const override { return new FolderGroup("dummyName"); }
    // Lets the search use the group as a place to look: the folder plus the name, so "/Groups" and
    // "Piano" give "/Groups/Piano".
    int keepsOwnFolder() const override { return 1; }
};

// Creates missing parent folders first, so tests can name deep paths directly. A failed ASSERT in
// this helper marks the test as failed but returns from the helper alone, and the calling test
// runs on.
void makeWav(const std::string& path, int channels = 1)
{
    ASSERT_EQ(runCommand("mkdir -p \"$(dirname " + shellQuoted(path) + ")\" && sox -D -n -r 44100 -b 16 -c "
                         + std::to_string(channels) + " " + shellQuoted(path) + " synth 0.05 sine 440 2>/dev/null"),
              0);
}

// Resets the shared search state on both sides of a test. The reset before guards against what
// other tests left; the one after also runs when an ASSERT has ended the test early.
class SampleWaveformSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLibraryPathHint(false);
        audioSearchFolders.clear();
    }
    void TearDown() override
    {
        setLibraryPathHint(false);
        audioSearchFolders.clear();
    }
};

} // namespace

// Follows the hint through a chain of lookups. The order of the steps matters, since each result
// depends on the hint left by the one before.
TEST_F(SampleWaveformSearch, ALibraryFindSetsTheHintAndAFailedTryClearsIt)
{
    std::string root = makeTempDir("wavehint");
    // The group folder and the library both hold "s.wav", with different content.
    makeWav(root + "/Lib/s.wav");
    makeWav(root + "/Lib/only.wav");
    makeWav(root + "/Groups/Piano/s.wav");
    SampleLibrary library((root + "/Lib").c_str());
    FolderGroup group("Piano");
    group.folder.assign((root + "/Groups").c_str());

    SampleWaveform onlyInLibrary;
    onlyInLibrary.audioFilePath.assign("only.wav");
    onlyInLibrary.library = &library;
    onlyInLibrary.ownerGroup = &group;
    SimpleString out;
    ASSERT_EQ(onlyInLibrary.resolveAudioFilePath(out), 1);
    EXPECT_EQ(std::string(out.text()), root + "/Lib/only.wav");
    // The hint is a side effect of finding a file in the library folder, and it steers the next
    // lookup even though that is for a different waveform.
    EXPECT_TRUE(libraryPathHintIsSet());

    // With the hint set, the library folder is tried before the group's.
    SampleWaveform both;
    both.audioFilePath.assign("s.wav");
    both.library = &library;
    both.ownerGroup = &group;
    ASSERT_EQ(both.resolveAudioFilePath(out), 1);
    EXPECT_EQ(std::string(out.text()), root + "/Lib/s.wav");

    // A waveform only in the group folder: the library try fails, the hint goes.
    makeWav(root + "/Groups/Piano/g.wav");
    SampleWaveform inGroup;
    inGroup.audioFilePath.assign("g.wav");
    inGroup.library = &library;
    inGroup.ownerGroup = &group;
    ASSERT_EQ(inGroup.resolveAudioFilePath(out), 1);
    EXPECT_EQ(std::string(out.text()), root + "/Groups/Piano/g.wav");
    EXPECT_FALSE(libraryPathHintIsSet());
    // The same waveform that gave the library's file before now gives the group's. Resolving
    // leaves the stored path alone, so the changed hint is the sole cause.
    ASSERT_EQ(both.resolveAudioFilePath(out), 1);
    EXPECT_EQ(std::string(out.text()), root + "/Groups/Piano/s.wav");

    // The extra sample folders come last.
    makeWav(root + "/Extra/e.wav");
    audioSearchFolders.addCString((root + "/Extra").c_str());
    // Has neither library nor group, which leaves the extra folders as the place to look.
    SampleWaveform extra;
    extra.audioFilePath.assign("e.wav");
    ASSERT_EQ(extra.resolveAudioFilePath(out), 1);
    EXPECT_EQ(std::string(out.text()), root + "/Extra/e.wav");
    extra.audioFilePath.assign("none.wav");
    EXPECT_EQ(extra.resolveAudioFilePath(out), 0);
    // A failed lookup still fills the output with the last path tried, so callers must go by the
    // return value and not by whether the text is empty.
    EXPECT_EQ(std::string(out.text()), root + "/Extra/none.wav");
}

TEST_F(SampleWaveformSearch, AMissingAbsolutePathFailsAtOnce)
{
    std::string root = makeTempDir("waveabs");
    // Places a file where library folder plus absolute path would lead. If the search wrongly
    // joined the two, the lookup would succeed and the test would fail.
    makeWav(root + "/Lib" + root + "/gone.wav"); // what a folder search would find
    SampleLibrary library((root + "/Lib").c_str());
    SampleWaveform w;
    w.library = &library;
    w.audioFilePath.assign((root + "/gone.wav").c_str());
    SimpleString out;
    EXPECT_EQ(w.resolveAudioFilePath(out), 0);
    EXPECT_EQ(std::string(out.text()), root + "/gone.wav");
    int error = -1;
    EXPECT_EQ(getSampleFileInfo(&w, &error), nullptr);
    // No file, yet the error is 0. The null pointer is what signals failure here; a missing
    // relative path gives 1 instead, as a later test shows.
    EXPECT_EQ(error, 0);
}

// sox-made files in a library reached through a symbolic link, and in a
// library packed into an archive.
TEST_F(SampleWaveformSearch, OpeningStoresTheAbsolutePathThroughLinksAndArchives)
{
    std::string root = makeTempDir("waveopen");
    makeWav(root + "/Real/Drums/k.wav", 2);
    ASSERT_EQ(runCommand("ln -s " + shellQuoted(root + "/Real") + " " + shellQuoted(root + "/Linked")), 0);
    SampleLibrary linked((root + "/Linked").c_str());
    SampleWaveform w;
    w.library = &linked;
    w.audioFilePath.assign("Drums/k.wav");
    int error = -1;
    // The returned object belongs to the caller, hence the unique_ptr.
    std::unique_ptr<SampleFile> file(getSampleFileInfo(&w, &error));
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(file->channelCount, 2);
    // Opening rewrites the stored path: the relative "Drums/k.wav" becomes absolute, with the link
    // replaced by its target.
    EXPECT_EQ(std::string(w.audioFilePath.text()), root + "/Real/Drums/k.wav");
    file.reset(getSampleFileInfo(&w, &error)); // the stored absolute path is taken directly
    EXPECT_TRUE(file);

    makeWav(root + "/Packed/Lib/Snares/s.wav");
    SimpleString messages;
    ASSERT_EQ(packFolder((root + "/Packed/Lib").c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2,
                         nullptr, 0, &messages, 0),
              0)
        << messages.text();
    // With the folder gone, the archive is the one source left for the file.
    ASSERT_EQ(runCommand("rm -r " + shellQuoted(root + "/Packed/Lib")), 0);
    SampleLibrary packed((root + "/Packed/Lib").c_str());
    SampleWaveform inArchive;
    inArchive.library = &packed;
    inArchive.audioFilePath.assign("Snares/s.wav");
    file.reset(getSampleFileInfo(&inArchive, &error));
    ASSERT_TRUE(file);
    // The stored path names the folder as if it still existed, so a path in this form may lead
    // into an archive and not to a file on disk.
    EXPECT_EQ(std::string(inArchive.audioFilePath.text()), root + "/Packed/Lib/Snares/s.wav");
    EXPECT_GT(file->frameCount, 0);
}

TEST_F(SampleWaveformSearch, AFailedSearchReportsTheMostTellingError)
{
    std::string root = makeTempDir("waveerr");
    makeWav(root + "/Lib/ok.wav");
    // Starts like a WAV file but has no usable content, so it is found and then fails to open.
    writeText(root + "/Lib/bad.wav", "RIFF....WAVEjunkjunkjunk");
    SampleLibrary library((root + "/Lib").c_str());
    SampleWaveform w;
    w.library = &library;
    int error = -1;
    w.audioFilePath.assign("missing.wav");
    EXPECT_EQ(getSampleFileInfo(&w, &error), nullptr);
    EXPECT_EQ(error, 1);
    // A failed open leaves the stored path unchanged, so it can be tried again later.
    EXPECT_STREQ(w.audioFilePath.text(), "missing.wav");
    w.audioFilePath.assign("bad.wav");
    EXPECT_EQ(getSampleFileInfo(&w, &error), nullptr);
    EXPECT_NE(error, 0);
    // The variable still held 1 from the call before, so this also proves that the second call
    // stored a new code. A file that is found but unreadable is told apart from one that is
    // missing.
    EXPECT_NE(error, 1);
}

TEST(SampleWaveform, WritingWithABaseFolderKeepsOnlyTappedWaveformsAndRelativePaths)
{
    SampleFileSpigot tap;
    struct Case {
        const char* stored;
        bool tapped;
        const char* written; // null: not written at all
    };
    // The base folder is "/L". It is cut off only as a whole folder name, so "/Lx/d.wav" keeps its
    // full path although it begins with the same letters. The last row repeats the first without a
    // tap and expects no output at all.
    const Case cases[] = {
        {"/L/a/b.wav", true, "a/b.wav"},
        {"/M/c.wav", true, "/M/c.wav"},
        {"/Lx/d.wav", true, "/Lx/d.wav"},
        {"rel/e.wav", true, "rel/e.wav"},
        {"/L/a/b.wav", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SampleWaveform w;
        w.audioFilePath.assign(c.stored);
        if (c.tapped)
            w.setTap(&tap);
        std::string text = writtenBy([&](XmlElement& writer) { w.writeXmlWithBase(writer, "/L"); });
        if (!c.written) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(valueOf(parseFirstElement(text), "AudioFilePath"), c.written);
    }

    // Without a base folder an absolute path is written relative to the first
    // search folder that holds it.
    std::string root = makeTempDir("wavewrite");
    makeWav(root + "/Lib/x/y.wav");
    SampleLibrary library((root + "/Lib").c_str());
    SampleWaveform w;
    w.library = &library;
    w.audioFilePath.assign((root + "/Lib/x/y.wav").c_str());
    EXPECT_EQ(valueOf(parseFirstElement(xmlOf(w)), "AudioFilePath"), "x/y.wav");
    // Outside the folder it climbs out with "../" steps, which the library
    // search resolves back to the same file.
    w.audioFilePath.assign("/elsewhere/z.wav");
    // The number of "../" steps depends on how deep the temporary folder lies, so the test checks
    // the first step and then the path that results after normalizing.
    std::string climbed = valueOf(parseFirstElement(xmlOf(w)), "AudioFilePath");
    SimpleString normalized((root + "/Lib/" + climbed).c_str());
    normalizePath(normalized);
    EXPECT_EQ(climbed.substr(0, 3), "../");
    EXPECT_STREQ(normalized.text(), "/elsewhere/z.wav");
    w.audioFilePath.assign("x/y.wav");
    EXPECT_EQ(valueOf(parseFirstElement(xmlOf(w)), "AudioFilePath"), "x/y.wav");
}

// A copy takes the path, note, round robin number, level and tuning. It has no library until one
// is assigned, so a relative path in it cannot yet be looked up in the source's library.
TEST(SampleWaveform, CopiesTakeTheStoredFieldsButNoTapOrOwners)
{
    // Declared before the waveforms and so destroyed after them, which keeps the pointer held by
    // the source valid for its whole life.
    SampleFileSpigot tap;
    SampleLibrary library("/L");
    SampleWaveform source;
    source.audioFilePath.assign("a.wav");
    source.baseNote = 40;
    source.roundRobinSequenceNum = 3;
    source.level = 0.25f;
    source.a440 = 0.5f;
    source.setTap(&tap);
    source.library = &library;
    SampleWaveform copy;
    copy.copyFrom(source);
    EXPECT_STREQ(copy.audioFilePath.text(), "a.wav");
    EXPECT_EQ(copy.baseNote, 40);
    EXPECT_EQ(copy.roundRobinSequenceNum, 3);
    EXPECT_FLOAT_EQ(copy.level, 0.25f);
    EXPECT_FLOAT_EQ(copy.a440, 0.5f);
    EXPECT_EQ(copy.getTap(), nullptr);
    EXPECT_EQ(copy.library, nullptr);
}
