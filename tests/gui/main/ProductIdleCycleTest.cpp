// The main window's idle cycle on the product's own plug-in, started by the test
// host with its editor opened headless: a note played through the host raises the
// shown part's meters and they fall back after it ends, the multi page drives the
// last part's meters, only the shown one of eight built part editors takes the
// metered levels, the master's notices and the out-of-memory alert reach the user
// once, and the memory display's text follows the engine's figures.
#include "ImageControl.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "MainPageSwitcher.h"
#include "MemoryUtilities.h"
#include "ModalResponder.h"
#include "ProductEditorSupport.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "ProgressDisplays.h"
#include "SampleDatabaseWithSpigots.h"
#include "StripSwitches.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The product's factory files in the test's data folder, as the installer puts
// them: the default multi's first part then plays.
bool installIdleFactoryData() { return brastel::test::installFactoryDataOf(BRASTEL_MODULE); }

struct IdleBlock {
    static constexpr int kFrames = 512;
    float channels[16][kFrames] = {};
    float* outputs[16];
    IdleBlock()
    {
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
    }
};

void idleSendNote(VstHost& host, int status, int note, int velocity)
{
    host.sendMidi(status, note, velocity);
}

// A pair of meters of the window.
struct IdleMeterPair {
    LevelMeter* left;
    LevelMeter* right;
};

// Part p's meters, which the window hands to the part's pane when it builds it;
// put on the window here, as the pane would show them.
IdleMeterPair partMeters(ProductMasterPane* window, int part)
{
    IdleMeterPair pair{window->partMeter(part, 0), window->partMeter(part, 1)};
    if (pair.left && !pair.left->getParentView()) {
        window->addView(pair.left);
        window->addView(pair.right);
    }
    return pair;
}

IdleMeterPair masterMeters(ProductMasterPane* window)
{
    return {window->masterVolume()->firstMeter, window->masterVolume()->secondMeter};
}

// The largest |sample| of the block's first output pair.
float idleBlockPeak(const IdleBlock& block)
{
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (float v : block.channels[c])
            peak = std::max(peak, std::fabs(v));
    return peak;
}

// One host block and one idle tick, as a host plays while the window is open.
float playIdleTick(producteditor::Session& s, IdleBlock& block)
{
    s.host.processReplacing(nullptr, block.outputs, IdleBlock::kFrames);
    s.idle(1);
    return idleBlockPeak(block);
}

// Eight host blocks per idle tick, until a round of them is silent and `settled`
// holds after its tick (at most 200 rounds); answers whether that happened.
template <typename Settled>
bool playUntilSilent(producteditor::Session& s, IdleBlock& block, Settled settled)
{
    for (int i = 0; i < 200; ++i) {
        float heard = 0.0f;
        for (int b = 0; b < 8; ++b) {
            s.host.processReplacing(nullptr, block.outputs, IdleBlock::kFrames);
            heard = std::max(heard, idleBlockPeak(block));
        }
        s.idle(1);
        if (heard == 0.0f && settled())
            return true;
    }
    return false;
}

// The largest |sample| of each channel of raw float files, as numpy reads them.
std::vector<double> numpyPeaks(const std::vector<std::string>& paths)
{
    std::string command = "/usr/bin/python3 -c \"import numpy as n, sys; "
                          "print(' '.join('%.9g' % float(n.max(n.abs(n.fromfile(p, dtype='<f4')))) "
                          "for p in sys.argv[1:]))\"";
    for (const std::string& p : paths)
        command += " '" + p + "'";
    std::string out;
    std::vector<double> peaks;
    if (brastel::test::runCommand(command, &out) != 0)
        return peaks;
    std::istringstream words(out);
    double v;
    while (words >> v)
        peaks.push_back(v);
    return peaks;
}

void writeRaw(const std::string& path, const float* samples, int count)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples), std::streamsize(count * sizeof(float)));
}

std::vector<std::string> idlePanelTexts(const kit::ScriptedResponder& user, const char* title)
{
    std::vector<std::string> out;
    for (const auto& r : user.requests())
        if (r.kind == "panel" && r.title == title)
            out.push_back(r.message);
    return out;
}

} // namespace

TEST(ProductIdleCycle, AHeldNoteRaisesTheShownPartsMetersWithinFiveTicksAndTheyFallBackAfterIt)
{
    ASSERT_TRUE(installIdleFactoryData());
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    window->showMainPage(0);
    const IdleMeterPair part = partMeters(window, 0);
    const IdleMeterPair master = masterMeters(window);
    ASSERT_NE(part.left, nullptr);
    ASSERT_NE(master.left, nullptr);
    s.host.startPlaying(44100.0f, IdleBlock::kFrames);
    // The default multi's patch, loaded in the background, plays the note.
    ASSERT_TRUE(s.idleUntilLoaded());
    IdleBlock block;
    for (int i = 0; i < 4; ++i)
        playIdleTick(s, block);
    EXPECT_EQ(part.left->getValue(), 0.0f);

    idleSendNote(s.host, 0x90, 60, 110);
    int ticks = 0;
    float heard = 0.0f;
    while (ticks < 5 && part.left->getValue() <= 0.0f) {
        heard = std::max(heard, playIdleTick(s, block));
        ++ticks;
    }
    ASSERT_GT(part.left->getValue(), 0.0f) << "output peak " << heard;
    EXPECT_GT(part.right->getValue(), 0.0f);
    EXPECT_GT(master.left->getValue(), 0.0f);
    // The master meters show what the host got (the master gain follows the parts).
    EXPECT_LE(master.left->getValue(), 1.0f);
    // While the note sounds, each tick's master levels are the peaks of the block
    // the host got since the last tick (numpy reads the block); the part's level
    // is its own output, which the master's unity gain and empty racks pass on.
    const std::string dir = brastel::test::makeTempDir("idlemeters");
    for (int i = 0; i < 3; ++i) {
        playIdleTick(s, block);
        const std::string left = dir + "/left" + std::to_string(i) + ".raw";
        const std::string right = dir + "/right" + std::to_string(i) + ".raw";
        writeRaw(left, block.channels[0], IdleBlock::kFrames);
        writeRaw(right, block.channels[1], IdleBlock::kFrames);
        const std::vector<double> peaks = numpyPeaks({left, right});
        ASSERT_EQ(peaks.size(), 2u);
        SCOPED_TRACE(i);
        // The master's render runs 32 frames ahead of the block the host gets.
        EXPECT_NEAR(master.left->getValue(), peaks[0], 0.1 * peaks[0] + 1e-4);
        EXPECT_NEAR(master.right->getValue(), peaks[1], 0.1 * peaks[1] + 1e-4);
        EXPECT_NEAR(part.left->getValue(), peaks[0], 0.1 * peaks[0] + 1e-4);
    }
    // Drawn: the bar grows on screen.
    s.idle(2);
    EXPECT_GT(part.left->getShownLevel(), 0.0f);

    idleSendNote(s.host, 0x80, 60, 0);
    // The release runs its course: several blocks between ticks until the host
    // gets silence and the tick after it takes none.
    const bool silent = playUntilSilent(s, block, [&] { return part.left->getValue() == 0.0f; });
    ASSERT_TRUE(silent);
    EXPECT_EQ(part.right->getValue(), 0.0f);
    EXPECT_EQ(master.left->getValue(), 0.0f);
    // A note on part 3's channel while part 1 is shown lights part 3's light with
    // the other parts' picture at the next tick.
    ImageControl* light = window->activityLight(2);
    ASSERT_NE(light, nullptr);
    idleSendNote(s.host, 0x92, 67, 90);
    playIdleTick(s, block);
    EXPECT_TRUE(light->isVisible());
    EXPECT_EQ(light->getBitmap(), BitmapCache::getBitmap(MasterPane::kOtherLightsId));
    idleSendNote(s.host, 0x82, 67, 0);
    playIdleTick(s, block);
    EXPECT_FALSE(light->isVisible());

    // The bars fall back on the following draws.
    s.idle(60);
    EXPECT_LT(part.left->getShownLevel(), 0.01f);
    EXPECT_LT(master.left->getShownLevel(), 0.01f);
}

TEST(ProductIdleCycle, TheMultiPageAndThePagesAfterItDriveTheLastPartsMeters)
{
    ASSERT_TRUE(installIdleFactoryData());
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    const IdleMeterPair first = partMeters(window, 0);
    const IdleMeterPair last = partMeters(window, 7);
    for (int page : {8, 9, 12}) {
        window->showMainPage(page);
        EXPECT_EQ(window->meteredPart(), 7) << page;
    }
    window->showMainPage(3);
    EXPECT_EQ(window->meteredPart(), 3);

    // Part 1 plays (part 8 is silent in the default multi): on the multi page the
    // master's meters move and part 8's meters take part 8's silence, while part
    // 1's meters are not driven at all.
    s.master->setParameterAndNotifyHooks(313 + 7, 0, 0, 0.5f);  // part 8 off part 1's channel
    window->showMainPage(8);
    s.host.startPlaying(44100.0f, IdleBlock::kFrames);
    ASSERT_TRUE(s.idleUntilLoaded());
    IdleBlock block;
    playIdleTick(s, block);
    idleSendNote(s.host, 0x90, 64, 120);
    float heard = 0.0f;
    for (int i = 0; i < 6; ++i)
        heard = std::max(heard, playIdleTick(s, block));
    ASSERT_GT(heard, 0.0f);
    EXPECT_GT(window->lastMasterLevel(0), 0.0f);
    EXPECT_EQ(window->lastPartLevel(0), 0.0f);
    EXPECT_EQ(last.left->getValue(), 0.0f);
    EXPECT_EQ(first.left->getValue(), 0.0f);

    // Part 1's page: its meters take its level from the next tick on.
    window->showMainPage(0);
    playIdleTick(s, block);
    EXPECT_GT(first.left->getValue(), 0.0f);
    EXPECT_EQ(window->lastPartLevel(0), first.left->getValue());
    EXPECT_EQ(last.left->getValue(), 0.0f);
    idleSendNote(s.host, 0x80, 64, 0);
}

// The page strip's state k clicked where the window shows it: parts 1 .. 8 are
// narrow states, the multi page the wide one after them.
void clickPageState(producteditor::Session& s, ProductMasterPane* window, int k)
{
    constexpr int kPartStateWidth = 33;
    constexpr int kWideStateWidth = 67;
    const kit::Rect strip = window->pageSwitcher()->pageSwitch()->getViewSize();
    const double x = strip.left + kPartStateWidth * k + (k < 8 ? kPartStateWidth : kWideStateWidth) / 2.0;
    s.driver->click(x, (strip.top + strip.bottom) / 2);
    s.idle(1);
}

TEST(ProductIdleCycle, WithEveryPartPaneBuiltOnlyTheShownPanesMetersAreFed)
{
    ASSERT_TRUE(installIdleFactoryData());
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    PartEditor* editors[8] = {};
    for (int i = 0; i < 8; ++i) {
        window->ensurePartPane(i);
        editors[i] = dynamic_cast<PartEditor*>(window->getPartPane(i));
        ASSERT_NE(editors[i], nullptr) << i;
    }
    clickPageState(s, window, 0);
    ASSERT_EQ(window->shownMainPage(), 0);
    ASSERT_TRUE(editors[0]->isVisible());

    // Part 1 plays: its pane takes the levels the tick metered, the hidden panes none.
    s.host.startPlaying(44100.0f, IdleBlock::kFrames);
    ASSERT_TRUE(s.idleUntilLoaded());
    IdleBlock block;
    playIdleTick(s, block);
    idleSendNote(s.host, 0x90, 60, 110);
    int ticks = 0;
    while (ticks < 5 && editors[0]->meterLevel(0) <= 0.0f) {
        playIdleTick(s, block);
        ++ticks;
    }
    ASSERT_GT(editors[0]->meterLevel(0), 0.0f);
    EXPECT_GT(editors[0]->meterLevel(1), 0.0f);
    playIdleTick(s, block);
    EXPECT_EQ(editors[0]->meterLevel(0), window->lastPartLevel(0));
    EXPECT_EQ(editors[0]->meterLevel(1), window->lastPartLevel(1));
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(editors[i]->meterLevel(0), 0.0f) << i;

    // The multi page's Effects sub-page over every pane: the master's meters still
    // move, no part pane is fed.
    clickPageState(s, window, 8);
    ASSERT_EQ(window->shownMainPage(), ProductMasterPane::kMultiPage);
    window->showMultiSubPage(ProductMasterPane::kEffectsSubPage);
    ASSERT_EQ(window->multiSubPage(), ProductMasterPane::kEffectsSubPage);
    const float kept = editors[0]->meterLevel(0);
    for (int i = 0; i < 3; ++i)
        playIdleTick(s, block);
    EXPECT_GT(window->lastMasterLevel(0), 0.0f);
    EXPECT_EQ(editors[0]->meterLevel(0), kept);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(editors[i]->meterLevel(0), 0.0f) << i;

    // Silence after the note-off, then part 1's page again: its meters fall to 0.
    idleSendNote(s.host, 0x80, 60, 0);
    const bool silent = playUntilSilent(s, block, [] { return true; });
    ASSERT_TRUE(silent);
    clickPageState(s, window, 0);
    playIdleTick(s, block);
    EXPECT_EQ(editors[0]->meterLevel(0), 0.0f);
    EXPECT_EQ(editors[0]->meterLevel(1), 0.0f);
}

TEST(ProductIdleCycle, AFailureNoticeOfTheMasterShowsAsOneAlertAtTheNextTick)
{
    producteditor::Session s;
    kit::connectPlatformPanels();
    kit::ScriptedResponder user;
    kit::setModalResponder(&user);
    ASSERT_TRUE(s.open());
    s.idle(2);
    const std::size_t before = idlePanelTexts(user, "Notice").size();
    s.master->postNotice("Unable to find HW profile file attrib.txt", 1);
    s.master->postNotice("Unable to find hardware profile data for Pads", 1);
    s.idle(1);
    const std::vector<std::string> shown = idlePanelTexts(user, "Notice");
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back(), "Unable to find hardware profile data for Pads");
    s.idle(3);
    EXPECT_EQ(idlePanelTexts(user, "Notice").size(), before + 1);

    // The end of a load: the window's progress display says so and hides 40 ticks on.
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    ProgressDisplay* progress = window->windowProgress();
    ASSERT_NE(progress, nullptr);
    s.master->postNotice("55R", 3);
    s.idle(1);
    EXPECT_TRUE(progress->barLabel()->isVisible());
    EXPECT_STREQ(progress->textLabel()->text(), "Preview Ready");
    s.master->postNotice("100", 3);
    s.idle(1);
    EXPECT_STREQ(progress->textLabel()->text(), "Complete");
    s.idle(40);
    EXPECT_TRUE(progress->barLabel()->isVisible());
    s.idle(1);
    EXPECT_FALSE(progress->barLabel()->isVisible());

    // Out of memory: one alert titled with the product's name, and the flag is cleared.
    setOutOfMemoryFlag(1);
    s.idle(1);
    EXPECT_EQ(idlePanelTexts(user, "Brastel"), std::vector<std::string>{"Out of memory."});
    EXPECT_EQ(outOfMemoryFlag(), 0);
    s.idle(3);
    EXPECT_EQ(idlePanelTexts(user, "Brastel").size(), 1u);
    kit::setModalResponder(nullptr);
}

TEST(ProductIdleCycle, TheMemoryTextFollowsTheEnginesMeasuredFigures)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    SampleDatabaseWithSpigots* database = s.master->sampleDatabase();
    ASSERT_NE(database, nullptr);
    const float savedLimit = database->memoryLimit.load();
    const float savedUse = database->memoryInUse.load();
    database->memoryLimit.store(0.0f);
    database->memoryInUse.store(1536.0f * 1024 * 1024);
    s.master->requestMemoryUsage(1);
    s.idle(1);
    std::uint64_t used = 0, available = 0;
    s.master->getMemoryUse(used, available);
    ASSERT_EQ(used, std::uint64_t(1536) * 1024 * 1024);

    // The reference text, formatted by python3 from the engine's two figures.
    std::string expected;
    const std::string command = "/usr/bin/python3 -c \"import sys; u, a = int(sys.argv[1]) // 2**20, "
                                "int(sys.argv[2]) // 2**20; "
                                "print(('Memory used {:,} mb (avail. {:,})' if int(sys.argv[2]) else "
                                "'Memory used {:,} mb').format(u, a), end='')\" " +
                                std::to_string(used) + " " + std::to_string(available);
    ASSERT_EQ(brastel::test::runCommand(command, &expected), 0);
    EXPECT_EQ(std::string(s.window()->memoryText().text()), expected);
    EXPECT_EQ(expected.rfind("Memory used 1,536 mb", 0), 0u);

    database->memoryLimit.store(savedLimit);
    database->memoryInUse.store(savedUse);
}
