// A standalone host's quick share through the product: the plug-in started by the
// test host through its entry point, its editor opened headless. The musician's own
// sound, a sox tone dropped on part 0's layer A, plays in the current multi. The host
// leaves a target path in "sps_temp_path.txt" of the user's temporary folder (written
// by python) and the master posts the import notice: the window's idle cycle hands
// the path to the multi browser, which packs the current multi and the user sound
// into a quick-share package beside the target, silently. An independent python
// reader of the packed-folder format checks the package against the files it came
// from; a fresh session installs it by a drop on the window and plays the multi
// again, numpy comparing the two renders' levels.
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "Index.h"
#include "LibraryItemRef.h"
#include "MasterPane.h"
#include "ModalResponder.h"
#include "PackageInstall.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProductEditorSupport.h"
#include "ProductLibraryCleanup.h"
#include "ProductPaneSupport.h"
#include "ProductSoundSupport.h"
#include "ProductUserSoundDrop.h"
#include "ShareTestSupport.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace productquickshare {

using brastel::test::runCommand;

constexpr int kKey = 57;
const char* const kSound = "QuickTone_A2";
const char* const kTake = "Take 1";

bool onDisk(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> panels(const kit::ScriptedResponder& user, size_t from)
{
    std::vector<std::string> out;
    for (size_t i = from; i < user.requests().size(); ++i)
        if (user.requests()[i].kind == "panel")
            out.push_back(user.requests()[i].title + ": " + user.requests()[i].message);
    return out;
}

// One entry of the package as the independent reader gives it.
std::string packageEntry(const std::string& archive, const std::string& entry)
{
    std::string out;
    EXPECT_EQ(runCommand(brastel::test::systemPython() + " '" + brastel::test::sourcePath("tools/dbarchive.py")
                             + "' cat '" + archive + "' '" + entry + "'",
                         &out),
              0);
    return out;
}

// The host's request: `target` left in "sps_temp_path.txt" of a temporary folder of
// the user's own (written by python), the master's import notice, one idle tick.
void requestQuickShare(producteditor::Session& s, const std::string& work, const std::string& target)
{
    const std::string temporary = work + "/tmp";
    if (!onDisk(temporary))
        ASSERT_EQ(::mkdir(temporary.c_str(), 0700), 0);
    ASSERT_EQ(runCommand(brastel::test::systemPython()
                         + " -c \"import sys; open(sys.argv[1], 'w').write(sys.argv[2])\" '" + temporary
                         + "/sps_temp_path.txt' '" + target + "'"),
              0);
    sharetest::TemporaryFolderScope scope(temporary);
    s.master->postValueNotice(nullptr, 6, 0);
    s.idle(1);
}

// A product session with the part editor and a scripted user.
struct QuickShareSession {
    // An installed product: the window's start-up check of the data folder finds its
    // folders whatever tests ran before in this program.
    bool dataInstalled = brastel::test::installFactoryDataOf(BRASTEL_MODULE);
    PartEditorInstalled installed;
    kit::ScriptedResponder user;
    productpane::ResponderScope scope{&user};
    producteditor::Session s;
};

// The musician's multi before a quick share. Whatever the share's outcome, it stays
// the current one, unchanged, and neither the saved multi, its folder nor its index
// entry is left.
class CurrentMultiWatch {
public:
    explicit CurrentMultiWatch(producteditor::Session& s) : s_(s), modified_(s.master->isModified())
    {
        before_.copyFrom(&s.master->currentPatch());
    }
    void expectNothingLeft(const char* take)
    {
        EXPECT_STREQ(s_.master->currentPatch().path.text(), before_.path.text());
        EXPECT_STREQ(s_.master->currentPatch().name.text(), before_.name.text());
        EXPECT_STREQ(s_.master->currentPatch().library.text(), before_.library.text());
        EXPECT_EQ(s_.master->isModified(), modified_);
        SimpleString data;
        s_.master->getDataFolder(data);
        EXPECT_FALSE(onDisk(std::string(data.text()) + "/Settings Library/Multis/User/"
                            + BrowserPane::kQuickShareMultiFolder));
        LibraryItemRef saved;
        saved.setName(take);
        saved.library.assign("User");
        EXPECT_FALSE(DadudOzuduv::multiIndex()->lookupItem(saved, 1, nullptr));
    }

private:
    producteditor::Session& s_;
    LibraryItemRef before_;
    int modified_;
};

class ProductQuickShare : public ::testing::Test {
protected:
    // The search indexes are read anew by the session, over the libraries the data
    // folder now holds (an earlier session of the process may have read them before
    // the user multi library's folder existed).
    ProductQuickShare() { DadudOzuduv::releaseSearchIndexes(); }
    ~ProductQuickShare() override
    {
        for (const std::string& folder : {userSound, installedSounds})
            if (!folder.empty())
                runCommand("rm -rf '" + folder + "'");
        productlibraries::forgetChangedLibraries();
    }
    std::string userSound;
    // Where the install puts the package's sounds.
    std::string installedSounds;
};

TEST_F(ProductQuickShare, TheHostsRequestPacksTheCurrentMultiWithItsUserSoundAndAFreshSessionInstallsAndPlaysIt)
{
    const std::string work = brastel::test::makeTempDir("quickshare");
    const std::string target = work + "/out/" + kTake;
    const std::string archive = target + ".brastel";
    std::vector<std::vector<float>> renders;
    std::string tone;
    {
        QuickShareSession o;
        producteditor::Session& s = o.s;
        PartEditor* editor = productpane::openOnLayerA(s, true);
        ASSERT_NE(editor, nullptr);
        s.host.startPlaying(productsound::kRate, productsound::kFrames);
        productusersound::openSubLayersOfLayerA(s);

        // The musician drops a tone of their own on layer A; the import files it below
        // a folder of the day, its data packed.
        tone = productusersound::dropToneOnLayerA(s, editor, work, kSound, 110.0, kKey);
        ASSERT_FALSE(tone.empty());
        userSound = productusersound::importedSoundFolder(kSound);
        ASSERT_TRUE(onDisk(userSound + "/" + kSound + ".db")) << userSound;
        renders.push_back(productsound::playKey(s, 0, kKey, 1.0f, 4, 1.0f));

        CurrentMultiWatch watch(s);
        const size_t asked = o.user.requests().size();
        requestQuickShare(s, work, target);
        // Silent: no question, no notice.
        EXPECT_EQ(panels(o.user, asked), std::vector<std::string>{});
        ASSERT_TRUE(onDisk(archive));
        // The target itself is the host's: nothing is made or removed there.
        EXPECT_FALSE(onDisk(target));

        const std::string multiEntry = std::string("Multis/") + kTake + ".mlt_brs";
        const std::string soundEntry = std::string("Soundsources/") + kSound + "/" + kSound;
        EXPECT_EQ(sharetest::checkArchive(archive, {"empty:containsQuickShareData.dat", "absent:library.dat", "nofiles:Patches",
                                         "xml:" + multiEntry,
                                         "file:" + soundEntry + ".zmap=" + userSound + "/" + kSound + ".zmap",
                                         "packed:" + soundEntry + "=" + userSound + "/" + kSound + ".db",
                                         "file:" + soundEntry + "/" + kSound + ".wav=" + tone}),
                  "");
        const std::string multi = packageEntry(archive, multiEntry);
        EXPECT_NE(multi.find(std::string("name=\"") + kSound + "\""), std::string::npos);
        EXPECT_NE(multi.find("library=\"User\""), std::string::npos);
        EXPECT_EQ(multi.find("ProjectTemp"), std::string::npos);

        watch.expectNothingLeft(kTake);
    }

    // A fresh session: the package dropped on the window, "Install?" answered OK.
    // (The process's sample database keeps what it learnt of the first session's
    // sound, so the sound is left where it was; the package's copy is checked on
    // disk.)
    productlibraries::forgetChangedLibraries();
    QuickShareSession o;
    producteditor::Session& s = o.s;
    ASSERT_TRUE(s.open());
    SimpleString data;
    s.master->getDataFolder(data);
    installedSounds = std::string(data.text()) + "/Soundsources/User/" + kTake;
    s.host.startPlaying(productsound::kRate, productsound::kFrames);
    const size_t asked = o.user.requests().size();
    o.user.queueButton(0);
    kit::DragItems items{{kit::DragItem::File, archive}};
    ASSERT_TRUE(s.driver->drop(140, 400, items));
    const std::vector<std::string> shown = panels(o.user, asked);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].rfind(std::string("Install?: This package (") + kTake + ")", 0), 0u)
        << ::testing::PrintToString(shown);
    ASSERT_TRUE(productusersound::awaitUserSoundOnLayerA(s, kSound, kKey));
    // The package's sound, installed and packed again, as the reader finds it in the package.
    const std::string installedSound = installedSounds + "/" + kSound + "/" + kSound;
    const std::string soundEntry = std::string("Soundsources/") + kSound + "/" + kSound;
    EXPECT_EQ(sharetest::checkArchive(archive, {"file:" + soundEntry + ".zmap=" + installedSound + ".zmap",
                                                "packed:" + soundEntry + "=" + installedSound + ".db"}),
              "");
    renders.push_back(productsound::playKey(s, 0, kKey, 1.0f, 4, 1.0f));

    const std::vector<double> levels = productsound::numpyLevels(renders, "quick_share");
    ASSERT_EQ(levels.size(), 2u);
    std::printf("RMS of key %d before the share %.6g, after the install %.6g\n", kKey, levels[0], levels[1]);
    EXPECT_GT(levels[0], 1e-3);
    EXPECT_NEAR(levels[1], levels[0], levels[0] * 0.1);
}

} // namespace productquickshare

namespace productquickshare {

// The target the host names is never touched, even when it is a folder of the user's;
// a package already there is replaced only after the musician agreed.
TEST_F(ProductQuickShare, AnExistingTargetFolderIsKeptAndAnExistingPackageIsReplacedOnlyAfterAsking)
{
    QuickShareSession o;
    producteditor::Session& s = o.s;
    ASSERT_TRUE(s.open());
    const std::string work = brastel::test::makeTempDir("quickshare-kept");
    const std::string target = work + "/Take 2";
    const std::string archive = target + ".brastel";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(target + "/keep.txt", "the user's"));
    ASSERT_TRUE(brastel::test::writeFileBytes(archive, "an older package"));
    CurrentMultiWatch watch(s);
    const std::string question = "Caution: " + archive + " already exists.  Replace it?";

    size_t asked = o.user.requests().size();
    o.user.queueButton(1);
    requestQuickShare(s, work, target);
    EXPECT_EQ(panels(o.user, asked), std::vector<std::string>{question});
    EXPECT_EQ(brastel::test::readFileBytes(archive), "an older package");
    EXPECT_EQ(brastel::test::readFileBytes(target + "/keep.txt"), "the user's");
    watch.expectNothingLeft("Take 2");

    asked = o.user.requests().size();
    o.user.queueButton(0);
    requestQuickShare(s, work, target);
    EXPECT_EQ(panels(o.user, asked), std::vector<std::string>{question});
    EXPECT_EQ(sharetest::checkArchive(archive, {"empty:containsQuickShareData.dat", "xml:Multis/Take 2.mlt_brs",
                                     "absent:Soundsources"}),
              "");
    EXPECT_EQ(brastel::test::readFileBytes(target + "/keep.txt"), "the user's");
    watch.expectNothingLeft("Take 2");
}

// A request while another share or install holds the lock is turned away with the
// busy notice, and the quick share still cleans up after itself.
TEST_F(ProductQuickShare, ARequestWhileAnInstallRunsIsTurnedAwayAndLeavesNothing)
{
    QuickShareSession o;
    producteditor::Session& s = o.s;
    ASSERT_TRUE(s.open());
    const std::string work = brastel::test::makeTempDir("quickshare-busy");
    const std::string target = work + "/Take 3";
    CurrentMultiWatch watch(s);
    const size_t asked = o.user.requests().size();
    {
        std::unique_lock<std::mutex> busy(shareArchiveLock());
        requestQuickShare(s, work, target);
    }
    EXPECT_EQ(panels(o.user, asked), std::vector<std::string>{std::string("Notice: ") + kShareBusyNotice});
    EXPECT_FALSE(onDisk(target + ".brastel"));
    EXPECT_FALSE(onDisk(target));
    // No stray working folder beside the target either.
    std::string listing;
    runCommand("ls -A '" + work + "'", &listing);
    EXPECT_EQ(listing, "tmp\n");
    watch.expectNothingLeft("Take 3");
}

} // namespace productquickshare
