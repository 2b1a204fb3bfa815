// Loading a patch from part 0's "Browser" page of the product's own editor: the
// plug-in started by the test host through its entry point, its editor opened
// headless. Two patches saved by the product's part engine that differ only in layer
// A's coarse tune lie in a library of the test's data folder; a click on the second's
// row loads it on a pool job, after which the master's parameter holds the file's
// value (read back by python3) and a note played through processReplacing sounds at
// that pitch (numpy). A file of another product's root element, written by python3,
// leaves the part as it was and shows its notice through the editor's update queue.
#include "../../master/VexoMasterAudio.h"
#include "DadudOzuduv.h"
#include "InputMapper.h"
#include "ListPane.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PatchBrowserPane.h"
#include "ModalResponder.h"
#include "ProductBrowserRows.h"
#include "ProductEditorSupport.h"
#include "ProductPatchTune.h"
#include "ProductPitch.h"
#include "ProductPartPane.h"
#include "SoundDesignerMode.h"
#include "TestSupport.h"
#include "TextList.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace productpatchload {

constexpr int kPartZero = 756;
// Layer A's coarse tune among a part's parameters; 0.75 is two octaves up.
constexpr int kLayerATune = 13;
constexpr float kTwoOctavesUp = 0.75f;
constexpr int kSineStep = 1;

// Layer A as a key-tracked sine with its amplitude envelope on.
std::string sineVoicePatch()
{
    return "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
           "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n"
           "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n" +
           synthesisPatch(kSineStep) + " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n ";
}

using productpatchtune::readTune;

struct Library {
    std::string folder;
    float baseTune = -1;
    float tunedTune = -1;
};

// The library "Mine" of the data folder: "Base" and "Tuned", saved by the product's
// part engine; "Foreign", another product's patch written by python3.
Library saveLibrary()
{
    Library library;
    producteditor::Session writer;
    if (!writer.open())
        return library;
    SimpleString data;
    writer.master->getDataFolder(data);
    const std::string patches = std::string(data.text()) + "/Settings Library/Patches";
    EXPECT_EQ(brastel::test::runCommand("rm -rf '" + patches + "'"), 0);
    library.folder = patches + "/Mine";
    brastel::test::makeFolders(library.folder);
    auto* part = dynamic_cast<VexoEngine*>(writer.master->getPartEngine(0));
    if (!part)
        return library;
    const std::string voice = brastel::test::makeTempDir("patchload") + "/Voice.prt_brs";
    EXPECT_TRUE(brastel::test::writeFileBytes(voice, sineVoicePatch()));
    EXPECT_EQ(part->loadPatchFile(voice.c_str(), "", part->patchLoadFlags()), 0);
    writer.host.startPlaying(44100.0f, 512);
    static float channels[16][512];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    const auto settle = [&] {
        for (int b = 0; b < 10; ++b)
            writer.host.processReplacing(nullptr, outputs, 512);
    };
    settle();
    EXPECT_EQ(part->savePatchFile((library.folder + "/Base.prt_brs").c_str(), nullptr, nullptr, 0), 1);
    writer.master->setParameterAndNotifyHooks(kPartZero + kLayerATune, 0, 0, kTwoOctavesUp);
    settle();
    EXPECT_EQ(part->savePatchFile((library.folder + "/Tuned.prt_brs").c_str(), nullptr, nullptr, 0), 1);
    const std::string foreign = "import sys\n"
                                "open(sys.argv[1], 'w', encoding='latin-1').write("
                                "'<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\\n'"
                                "'<OtherMakersPatch version=\"3\"><VOICE><OSC tune=\"3f000000\"/></VOICE>'"
                                "'</OtherMakersPatch>\\n')\n";
    const std::string script = brastel::test::makeTempDir("patchload") + "/foreign.py";
    EXPECT_TRUE(brastel::test::writeFileBytes(script, foreign));
    EXPECT_EQ(brastel::test::runCommand("/usr/bin/python3 '" + script + "' '" + library.folder +
                                        "/Foreign.prt_brs'"),
              0);
    library.baseTune = readTune(library.folder + "/Base.prt_brs");
    library.tunedTune = readTune(library.folder + "/Tuned.prt_brs");
    return library;
}

using productpitch::measuredPitch;

// The notice panels the module shows, through the kit's scripted responder.
struct Panels {
    Panels()
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(&user);
    }
    ~Panels() { kit::setModalResponder(nullptr); }
    std::vector<std::string> notices() const
    {
        std::vector<std::string> out;
        for (const auto& r : user.requests())
            if (r.kind == "panel" && r.title == "Notice")
                out.push_back(r.message);
        return out;
    }
    kit::ScriptedResponder user;
};

class ProductPatchLoad : public ::testing::Test {
protected:
    void TearDown() override { setSoundDesignerMode(false); }

    // Part 0's browser page shown; its patch browser.
    PatchBrowserPane* openBrowser() { return s.open() ? producteditor::showPartZeroBrowser(s) : nullptr; }
    int rowOf(PatchBrowserPane* browser, const char* name) { return browser->itemList()->getList()->indexOf(name); }
    // A click in the middle of the row's name, at its window position.
    void clickRow(PatchBrowserPane* browser, int row) { producteditor::clickBrowserRow(s, browser, row); }
    // The job's end, then the editor's idle ticks that drain its queue.
    bool waitForLoad(PatchBrowserPane* browser)
    {
        brastel::test::eventually([&] { return !browser->loadBusy(); },
                                  [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        s.idle(2);
        return !browser->loadBusy();
    }

    PartEditorInstalled installed;
    producteditor::Session s;
};

TEST_F(ProductPatchLoad, AClickedRowLoadsItsPatchIntoThePartAndTheNoteSoundsAtItsTune)
{
    const Library library = saveLibrary();
    ASSERT_FALSE(HasFailure());
    ASSERT_NEAR(library.baseTune, 0.5f, 1e-6f);
    ASSERT_NEAR(library.tunedTune, kTwoOctavesUp, 1e-6f);
    DadudOzuduv::releaseSearchIndexes();

    PatchBrowserPane* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    const int tuned = rowOf(browser, "Tuned");
    ASSERT_GE(tuned, 0);
    EXPECT_NE(s.master->getParameter(kPartZero + kLayerATune), library.tunedTune);
    clickRow(browser, tuned);
    EXPECT_EQ(browser->itemList()->getSelectedIndex(), tuned);
    ASSERT_TRUE(waitForLoad(browser));
    EXPECT_EQ(browser->loadsRun(), 1);
    EXPECT_FLOAT_EQ(s.master->getParameter(kPartZero + kLayerATune), library.tunedTune);

    // A2 (110 Hz) two octaves up, played on part 0's channel without performance mode.
    const float rate = 44100.0f;
    s.host.startPlaying(rate, 512);
    s.master->setParameterAndNotifyHooks(1 + InputMapper::kMapMode, 0, 0, 0.0f);
    s.master->setParameterAndNotifyHooks(313, 0, 0, 0.0f);
    static float channels[16][512];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    for (int b = 0; b < 10; ++b)
        s.host.processReplacing(nullptr, outputs, 512);
    s.host.sendMidi(0x90, 45, 100);
    std::vector<float> left;
    for (int block = 0; block < 60; ++block) {
        s.host.processReplacing(nullptr, outputs, 512);
        if (block >= 8)
            left.insert(left.end(), channels[0], channels[0] + 512);
    }
    s.host.sendMidi(0x80, 45, 0);
    float peak = 0;
    for (float v : left)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.001f) << "the note was not heard";
    const std::string file = brastel::test::makeTempDir("patchload") + "/tuned.raw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size() * sizeof(float)));
    const double heard = measuredPitch(file, rate);
    EXPECT_NEAR(heard, 440.0, 440.0 * 0.003) << "A2 two octaves up";
    std::printf("the loaded patch plays A2 at %.2f Hz\n", heard);
}

// Tags saved for the item the part has loaded write the part's state with them; tags
// saved for another item change only that item's tags, never its sound.
TEST_F(ProductPatchLoad, SavedTagsWriteThePartsStateOnlyIntoTheLoadedPatch)
{
    const Library library = saveLibrary();
    ASSERT_FALSE(HasFailure());
    DadudOzuduv::releaseSearchIndexes();
    PatchBrowserPane* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    clickRow(browser, rowOf(browser, "Tuned"));
    ASSERT_TRUE(waitForLoad(browser));
    // The part edited after the load.
    s.master->setParameterAndNotifyHooks(kPartZero + kLayerATune, 0, 0, 0.625f);
    s.idle(1);
    ASSERT_FLOAT_EQ(s.master->getParameter(kPartZero + kLayerATune), 0.625f);

    ListPane* rows = browser->itemList();
    rows->select(rowOf(browser, "Base"), 1);
    LibraryItemRef base;
    ASSERT_TRUE(browser->getSelectedItem(base));
    base.attributes.setAttribute("Mood", "Calm", false);
    browser->writeItemTags(&base, nullptr);
    EXPECT_FLOAT_EQ(readTune(library.folder + "/Base.prt_brs"), library.baseTune)
        << "another item took the part's sound";

    rows->select(rowOf(browser, "Tuned"), 1);
    LibraryItemRef tuned;
    ASSERT_TRUE(browser->getSelectedItem(tuned));
    tuned.attributes.setAttribute("Mood", "Bright", false);
    tuned.attributes.setAttribute("Featured Order", "9", false);
    EXPECT_EQ(browser->writeItemTags(&tuned, nullptr), 1);
    EXPECT_FLOAT_EQ(readTune(library.folder + "/Tuned.prt_brs"), 0.625f);
    std::string text;
    ASSERT_EQ(brastel::test::runCommand("cat '" + library.folder + "/Tuned.prt_brs'", &text), 0);
    EXPECT_NE(text.find("Bright"), std::string::npos);
    EXPECT_EQ(text.find("Featured Order"), std::string::npos);
}

TEST_F(ProductPatchLoad, AnotherProductsPatchLeavesThePartAsItWasAndItsNoticeComesAtTheEditorsIdle)
{
    const Library library = saveLibrary();
    ASSERT_FALSE(HasFailure());
    DadudOzuduv::releaseSearchIndexes();
    setSoundDesignerMode(true);
    Panels panels;

    PatchBrowserPane* browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    clickRow(browser, rowOf(browser, "Tuned"));
    ASSERT_TRUE(waitForLoad(browser));
    ASSERT_FLOAT_EQ(s.master->getParameter(kPartZero + kLayerATune), library.tunedTune);
    const int foreign = rowOf(browser, "Foreign");
    ASSERT_GE(foreign, 0) << "the index lists the file of another root element";
    const std::size_t before = panels.notices().size();
    clickRow(browser, foreign);
    brastel::test::eventually([&] { return !browser->loadBusy(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    EXPECT_EQ(panels.notices().size(), before) << "shown before the editor's idle";
    // The notice waits in the part's queue for the window's idle calls.
    brastel::test::eventually([&] { return panels.notices().size() > before; }, [&] { s.idle(1); });
    ASSERT_EQ(panels.notices().size(), before + 1);
    EXPECT_EQ(panels.notices().back(), "Patch file does not match plugin kind");
    EXPECT_FLOAT_EQ(s.master->getParameter(kPartZero + kLayerATune), library.tunedTune);
}

} // namespace productpatchload
