// GUI links: the view code of what the window shows, training that stores it in
// the touched control's learn (or capture point), following a link back to its
// view (the part from the learn's channel, the follow memory that keeps a
// control linked in both layers on the first layer for 101 ms), the training
// commands, and learns with links read from a file that python3 writes.
#include "HintLabel.h"
#include "InputMapper.h"
#include "MainWindowTestSupport.h"
#include "MidiLearn.h"
#include "StandInPartPane.h"
#include "StopwatchClock.h"
#include "ValueConversions.h"
#include "XmlDocument.h"
#include "ArchiveXmlDocument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The time in microseconds that testClock hands out, starting at 1000 seconds. Tests only add to
// it and it is not reset between them, so this clock never runs backwards within a run.
std::atomic<std::int64_t> testMicroseconds{1000000000};
std::int64_t testClock() { return testMicroseconds.load(); }

// The window's base with a multi page of four sub-pages and an effects page of
// five rack tabs, kept as numbers.
class LinkWindow : public MasterPane {
public:
    explicit LinkWindow(DadudOzuduv* engine) : MasterPane(nullptr, 0, engine, nullptr, nullptr, 0, nullptr, 1, 1)
    {
        setViewSize(kit::Rect(0, 0, 1160, 670));
        createHintViews(271, 2);
    }
    void setParameterValue(std::int32_t, float) override {}
    // Runs the two periodic steps the tests need and no others. A test that moves the clock calls
    // this so that an expired follow memory is dropped before the next touch.
    std::int32_t idle() override
    {
        tickHint();
        expireFollowMemory();
        return 0;
    }
    // Gives -1 unless main page 8 is shown, although subPage keeps its last number while another
    // page is up. Following a link to a sub-page therefore needs both the main page and the stored
    // number.
    int multiSubPage() override { return shownPage_ == 8 ? subPage : -1; }
    void showMultiSubPage(int page) override { subPage = page; }
    int effectsRackTab() override { return rackTab; }
    void showEffectsRackTab(int tab) override { rackTab = tab; }
    // Null as long as the part's pane has not been built, since the cast passes a null pointer
    // through. Tests show the part's page or call ensurePartPane first.
    StandInPartPane* pane(int part) { return dynamic_cast<StandInPartPane*>(getPartPane(part)); }
    int subPage = 0;
    int rackTab = 0;
};

// The event the master hands over for a touch of a controller.
struct Touch : MidiLearn {
    // Sets just the four fields below; the others keep what MidiLearn's default constructor gives
    // them. A channel of -1 makes an omni touch.
    Touch(int controller, int midiChannel, int learnTarget)
    {
        number = controller;
        channel = midiChannel;
        kind = kLearnKindController;
        target = learnTarget;
    }
};

class GuiLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::connectPlatformPanels();
        // Modal questions are answered from the buttons queued in user, so a test that triggers
        // one queues its answer beforehand.
        kit::setModalResponder(&user);
        master = std::make_unique<mwtest::EightPartMaster>();
        master->constructPartEngines(nullptr);
        // A new master starts in Live mode, where links are not followed.
        setMapMode(0);
        window = std::make_unique<LinkWindow>(master.get());
        window->showMainPage(0);
    }
    // The window goes before the master because it was built on a plain pointer to it. The clock
    // is put back for every test, also those that never replaced it, so that a test's clock does
    // not carry over into the next one.
    void TearDown() override
    {
        setStopwatchClock(nullptr);
        window.reset();
        master.reset();
        kit::setModalResponder(nullptr);
    }
    MidiLearn* learn(int target, int number, int channel, int link)
    {
        // Target, number, channel and link are what the tests vary; the other arguments are the
        // same for each learn. A null result is reported with EXPECT because the ASSERT macros
        // cannot be used in a function that returns a value.
        MidiLearn* made =
            master->addLearn(target, kLearnKindController, number, channel, 0, 0, 1, 0, nullptr, 0, 0);
        EXPECT_NE(made, nullptr);
        if (made) {
            // A link is split into its view and its layer: 0x2E01 is stored as page 0x2E and view
            // 1.
            made->guiPage = static_cast<std::uint8_t>(MasterPane::guiLinkView(link));
            made->guiView = static_cast<std::int8_t>(MasterPane::guiLinkLayer(link));
        }
        return made;
    }
    void setMapMode(int mode)
    {
        // The qualified call runs the RhEngine version itself, without virtual dispatch. Mode 0
        // lets links be followed and mode 1 stops them.
        master->RhEngine::setParameter(1 + InputMapper::kMapMode, 0, 0, indexToParameterValue(mode));
    }
    static int link(int view, int layer) { return MasterPane::guiLinkValue(view, layer); }
    // Joins the two stored bytes again, the reverse of the split in learn(). The mask is needed
    // because guiView is signed: a view of -1 would otherwise set all the upper bits, while masked
    // it gives 0xFF, as in 0x14FF.
    int linkOf(const MidiLearn* l) { return (int(l->guiPage) << 8) | (int(l->guiView) & 0xFF); }
    static int layerParameter(int part, int layer, int place)
    {
        // Parts lie 2974 parameters apart, and within a part the layers start at 40 and lie 422
        // apart. Part 0, layer 1, place 5 is thus 40 + 422 + 5 = 467 past the first part
        // parameter.
        return DadudOzuduv::kFirstPartParameter + 2974 * part + 40 + 422 * layer + place;
    }

    // The responder and the store are declared before the master and the window, so they are
    // destroyed after them.
    kit::ScriptedResponder user;
    mwtest::ScopedStore store;
    std::unique_ptr<mwtest::EightPartMaster> master;
    std::unique_ptr<LinkWindow> window;
};

// One view of the window: how to show it, and the link value it records.
struct ViewCase {
    const char* name;
    int mainPage;
    int subPage;       // main page 8
    int rackTab;       // main page 8, Effects
    int partPage;      // main pages 0 to 7
    int pageSwitch;    // part pages 1 and 4
    int layerTab;      // part pages 2 and 3
    int tabSwitch;     // the layer tab's inner switch, or the pane's switch for tab 0
    // The view in the high byte and the layer in the low byte, with 0xFF where the view belongs to
    // no layer.
    int code;
};

// All part rows use main page 2, because the round trip test follows a learn on channel 2 and must
// land on that same part. The part pages with inner switches have one row per switch position
// tested: page 4 on 0, 2 and 3 gives 0x19FF, 0x2C01 and 0x18FF, the second of them with a layer
// although it is not a layer page.
const ViewCase kViews[] = {
    {"mixer", 8, 0, 0, 0, 0, 0, 0, 0x01FF},
    {"live", 8, 2, 0, 0, 0, 0, 0, 0x02FF},
    {"stack", 8, 3, 0, 0, 0, 0, 0, 0x03FF},
    {"effects tab 4", 8, 1, 4, 0, 0, 0, 0, 0x04FF},
    {"effects tab 0", 8, 1, 0, 0, 0, 0, 0, 0x05FF},
    {"effects tab 3", 8, 1, 3, 0, 0, 0, 0, 0x08FF},
    {"settings", 9, 0, 0, 0, 0, 0, 0, 0x09FF},
    {"browser full view", 10, 0, 0, 0, 0, 0, 0, 0x0AFF},
    {"part page 0", 2, 0, 0, 0, 0, 0, 0, 0x14FF},
    {"part page 10", 2, 0, 0, 10, 0, 0, 0, 0x15FF},
    {"part page 5", 2, 0, 0, 5, 0, 0, 0, 0x16FF},
    {"part page 1 on 1", 2, 0, 0, 1, 1, 0, 0, 0x17FF},
    {"part page 1 on 0", 2, 0, 0, 1, 0, 0, 0, 0x1FFF},
    {"part page 4 on 3", 2, 0, 0, 4, 3, 0, 0, 0x18FF},
    {"part page 4 on 0", 2, 0, 0, 4, 0, 0, 0, 0x19FF},
    {"part page 4 on 2", 2, 0, 0, 4, 2, 0, 0, 0x2C01},
    {"part page 9", 2, 0, 0, 9, 0, 0, 0, 0x1AFF},
    {"part page 6", 2, 0, 0, 6, 0, 0, 0, 0x20FF},
    {"layer 0 tab 1 on 0", 2, 0, 0, 2, 0, 1, 0, 0x2A00},
    {"layer 1 tab 1 on 1", 2, 0, 0, 3, 0, 1, 1, 0x2B01},
    {"layer 1 tab 1 on 5", 2, 0, 0, 3, 0, 1, 5, 0x1E01},
    {"layer 0 tab 2", 2, 0, 0, 2, 0, 2, 0, 0x2D00},
    {"layer 1 tab 4", 2, 0, 0, 3, 0, 4, 0, 0x2E01},
    {"layer 0 tab 0 switch 8", 2, 0, 0, 2, 0, 0, 8, 0x3A00},
    {"layer 1 tab 6 on 6", 2, 0, 0, 3, 0, 6, 6, 0x4201},
    {"layer 0 tab 3 on 3", 2, 0, 0, 2, 0, 3, 3, 0x5300},
};

void showView(LinkWindow& w, const ViewCase& v)
{
    // Comes first because a part's pane may not exist until its page has been shown, and the pane
    // is fetched below.
    w.showMainPage(v.mainPage);
    w.subPage = v.subPage;
    w.rackTab = v.rackTab;
    // Pages from 8 up have no part pane; the sub-page and rack tab set above are all they need.
    if (v.mainPage >= 8)
        return;
    StandInPartPane* pane = w.pane(v.mainPage);
    ASSERT_NE(pane, nullptr);
    pane->setPageSwitch(v.partPage, v.pageSwitch);
    // Part pages 2 and 3 are layers 0 and 1. Tab 0 has a switch set without naming a layer, while
    // the other tabs take theirs by layer and tab: "layer 1 tab 1 on 5" is part page 3 and ends in
    // setLayerTabSwitch(1, 1, 5).
    if (v.partPage == 2 || v.partPage == 3) {
        const int layer = v.partPage - 2;
        pane->showLayerTab(layer, v.layerTab);
        if (v.layerTab == 0)
            pane->setLayerTabZeroSwitch(v.tabSwitch);
        else
            pane->setLayerTabSwitch(layer, v.layerTab, v.tabSwitch);
    }
    pane->showPartPage(v.partPage);
}

TEST_F(GuiLinks, EveryViewRecordsItsCodeAndFollowingTheCodeBringsTheSameViewBack)
{
    for (const ViewCase& v : kViews) {
        showView(*window, v);
        EXPECT_EQ(window->currentViewCode(), v.code) << v.name;

        // Away to another page with other tabs, then the link of a learn on channel 2.
        MidiLearn* l = learn(DadudOzuduv::kFirstPartParameter + 2974 * 2 + 7, 30, 2, v.code);
        // The early rows show no part, so the pane is built here before its tabs are moved. Part
        // page 7 and layer tab 5 have no link code of their own, so a part view that comes back
        // can only have been brought by the follow.
        window->ensurePartPane(2);
        window->showMainPage(5);
        window->pane(2)->showPartPage(7);
        window->pane(2)->showLayerTab(0, 5);
        window->pane(2)->showLayerTab(1, 5);
        Touch touch(30, 2, l->target);
        window->followGuiLink(&touch, 64);
        EXPECT_EQ(window->currentViewCode(), v.code) << v.name;
        // Every row uses the same controller, channel and target, so the learn must go before the
        // next row adds one with another link.
        master->removeLearnsOfTarget(l->target, nullptr, 0);
    }
}

TEST_F(GuiLinks, ViewsOutsideTheTableRecordNoLink)
{
    // Some rows sit just past views that do have a code: layer tab 1 records on switch 5 but not
    // on 6, and layer tab 3 on switch 3 but not on 4. The view byte is 0 in all of them.
    const ViewCase none[] = {
        {"information page", 12, 0, 0, 0, 0, 0, 0, 0x00FF},
        {"page 11", 11, 0, 0, 0, 0, 0, 0, 0x00FF},
        {"part page 7", 1, 0, 0, 7, 0, 0, 0, 0x00FF},
        {"part page 8", 1, 0, 0, 8, 0, 0, 0, 0x00FF},
        {"layer tab 5", 1, 0, 0, 2, 0, 5, 0, 0x00FF},
        {"layer tab 1 on 6", 1, 0, 0, 3, 0, 1, 6, 0x00FF},
        {"layer tab 3 on 4", 1, 0, 0, 2, 0, 3, 4, 0x00FF},
    };
    for (const ViewCase& v : none) {
        showView(*window, v);
        EXPECT_EQ(window->currentViewCode(), 0x00FF) << v.name;
    }
}

TEST_F(GuiLinks, TrainedOnTheStackSubPageATouchFromAnotherPageReturnsThere)
{
    MidiLearn* l = learn(100, 21, 0, MasterPane::kNoGuiLink);
    window->showMainPage(8);
    window->subPage = 3;
    Touch touch(21, 0, 100);
    // Sub-page 3 is view 3, and the hint names the controller number and then that view.
    window->recordGuiLink(&touch, 77);
    EXPECT_EQ(linkOf(l), link(3, 0xFF));
    EXPECT_STREQ(window->hintLabel()->text(), "New GUI link MIDI=21 (3)");

    window->showMainPage(4);
    window->followGuiLink(&touch, 90);
    EXPECT_EQ(window->shownMainPage(), 8);
    EXPECT_EQ(window->subPage, 3);
}

TEST_F(GuiLinks, AChannelLearnShowsItsOwnPartAndAnOmniLearnTheShownPart)
{
    const int target = DadudOzuduv::kFirstPartParameter + 2974 * 3 + 12;
    learn(target, 22, 3, link(22, 0xFF));
    window->showMainPage(0);
    // Shows that the follow itself has to build part 3's pane, as nothing has opened it yet.
    ASSERT_EQ(window->getPartPane(3), nullptr);
    Touch touch(22, 3, target);
    window->followGuiLink(&touch, 10);
    EXPECT_EQ(window->shownMainPage(), 3);
    ASSERT_NE(window->pane(3), nullptr);
    // View 22 is 0x16, which kViews pairs with part page 5; view 26 below is 0x1A, part page 9.
    EXPECT_EQ(window->pane(3)->currentPartPage(), 5);

    learn(200, 23, -1, link(26, 0xFF));
    window->showMainPage(1);
    Touch omni(23, -1, 200);
    window->followGuiLink(&omni, 10);
    EXPECT_EQ(window->shownMainPage(), 1);
    EXPECT_EQ(window->pane(1)->currentPartPage(), 9);
    // From a page that is no part's, an omni learn goes to part 1.
    window->showMainPage(9);
    window->followGuiLink(&omni, 10);
    EXPECT_EQ(window->shownMainPage(), 0);
    EXPECT_EQ(window->pane(0)->currentPartPage(), 9);
}

TEST_F(GuiLinks, TheFirstLayersViewHoldsForOneHundredAndOneMillisecondsOnTheTestClock)
{
    // Installed before the first touch, so that the memory's start and its expiry are measured on
    // the same clock.
    setStopwatchClock(testClock);
    const int first = layerParameter(0, 0, 5);
    const int second = layerParameter(0, 1, 5);
    // Both learns link to view 46 (0x2E, layer tab 4) and differ only in the layer, as a control
    // linked in both layers does.
    learn(first, 40, 0, link(46, 0));
    learn(second, 41, 0, link(46, 1));
    Touch touchFirst(40, 0, first);
    Touch touchSecond(41, 0, second);

    window->showMainPage(0);
    window->followGuiLink(&touchFirst, 64);
    // The second layer's link is held back while the first layer's memory lasts, so the view stays
    // on layer 0.
    window->followGuiLink(&touchSecond, 64);
    EXPECT_EQ(window->currentViewCode(), link(46, 0));
    EXPECT_TRUE(window->hasFollowMemory());

    // 100999 microseconds is one short of 101 ms; the single microsecond added later reaches
    // 101000 and idle() then drops the memory.
    testMicroseconds += 100999;
    window->idle();
    window->followGuiLink(&touchSecond, 64);
    EXPECT_EQ(window->currentViewCode(), link(46, 0)) << "100.999 ms is still within the memory";

    // The second touch did not restart the memory; one more microsecond ends it.
    testMicroseconds += 1;
    window->idle();
    EXPECT_FALSE(window->hasFollowMemory());
    window->followGuiLink(&touchSecond, 64);
    EXPECT_EQ(window->currentViewCode(), link(46, 1));
}

TEST_F(GuiLinks, ATouchOfTheSameLayerRestartsTheMemory)
{
    setStopwatchClock(testClock);
    const int first = layerParameter(0, 0, 9);
    learn(first, 42, 0, link(45, 0));
    learn(layerParameter(0, 1, 9), 43, 0, link(45, 1));
    Touch touchFirst(42, 0, first);
    Touch touchSecond(43, 0, layerParameter(0, 1, 9));
    window->followGuiLink(&touchFirst, 1);
    // Two steps of 80 ms put the last touch 160 ms after the first, past the 101 ms limit, but
    // only 80 ms after the repeated one. The memory can still be there only if that repeat
    // restarted it.
    testMicroseconds += 80000;
    window->followGuiLink(&touchFirst, 1);
    testMicroseconds += 80000;
    window->idle();
    EXPECT_TRUE(window->hasFollowMemory());
    window->followGuiLink(&touchSecond, 1);
    EXPECT_EQ(window->currentViewCode(), link(45, 0));
}

TEST_F(GuiLinks, RecordingPicksTheCapturePointOfTheValueOrTheLearnItself)
{
    // Both learns share controller 50 and channel 0 and differ in target. The touch carries target
    // 300, yet the learn on 301 can take the link, so the match does not depend on the target.
    MidiLearn* plain = learn(300, 50, 0, MasterPane::kNoGuiLink);
    MidiLearn* captured = learn(301, 50, 0, link(22, 0xFF));
    captured->addCapturePoint(20, 0.2f, nullptr, -1, 0, nullptr);
    captured->addCapturePoint(90, 0.9f, nullptr, -1, 0, nullptr);
    window->showMainPage(8);
    window->subPage = 0;
    Touch touch(50, 0, 300);

    // At a captured value the point takes the link and the learn's own is cleared.
    window->recordGuiLink(&touch, 90);
    EXPECT_EQ(linkOf(captured), MasterPane::kNoGuiLink);
    // Index 1 is the point captured at 90. Sub-page 0 is the mixer, view 1, so the point now holds
    // 0x01FF.
    const MidiLearnCapturePoint* point = captured->getCapturePoint(1);
    EXPECT_EQ((int(point->guiPage) << 8) | (int(point->guiView) & 0xFF), link(1, 0xFF));
    EXPECT_EQ(linkOf(plain), MasterPane::kNoGuiLink);

    // At a value no point has, the last matching learn takes it; without a value the first.
    window->subPage = 2;
    // 55 is neither 20 nor 90, so no point applies and the link goes to the learn added last.
    window->recordGuiLink(&touch, 55);
    EXPECT_EQ(linkOf(captured), link(2, 0xFF));
    window->subPage = 3;
    window->recordGuiLink(&touch, -1);
    EXPECT_EQ(linkOf(plain), link(3, 0xFF));
}

TEST_F(GuiLinks, ATouchOfAControlThatIsNotLearnedLeavesANoticeAndChangesNothing)
{
    MidiLearn* other = learn(300, 60, 0, link(9, 0xFF));
    // Controller 61 has no learn; the one on 60 is there to show that its link stays untouched.
    Touch touch(61, 0, -1);
    window->recordGuiLink(&touch, 3);
    SimpleString text;
    ASSERT_TRUE(master->takeNotice(1, text));
    EXPECT_NE(std::string(text.text()).find("is not learned"), std::string::npos);
    EXPECT_EQ(linkOf(other), link(9, 0xFF));
    // The hint that announces a new link must not appear when none was stored.
    EXPECT_FALSE(window->hintLabel()->isVisible());
}

TEST_F(GuiLinks, NoLinkIsFollowedInLiveModeOrWhileABrowserEditsItsTags)
{
    learn(300, 70, 0, link(1, 0xFF));
    Touch touch(70, 0, 300);
    window->showMainPage(0);
    window->pane(0)->showPartPage(9);
    // The link leads to page 8, so staying on page 0 shows that it was not followed. The flag is
    // cleared again before the mode is tested, which leaves the mode as the only thing that can
    // hold the link back.
    window->pane(0)->browser(-1)->tagPage = true;
    window->followGuiLink(&touch, 1);
    EXPECT_EQ(window->shownMainPage(), 0);
    window->pane(0)->browser(-1)->tagPage = false;

    setMapMode(1);
    // Confirms that the parameter reached the mapper, since otherwise the check after it would not
    // be about Live mode.
    ASSERT_EQ(master->inputMapper()->getMapMode(), 1);
    window->followGuiLink(&touch, 1);
    EXPECT_EQ(window->shownMainPage(), 0);
    setMapMode(0);
    // The same touch with both conditions lifted reaches page 8, which proves that the link itself
    // works.
    window->followGuiLink(&touch, 1);
    EXPECT_EQ(window->shownMainPage(), 8);
}

TEST_F(GuiLinks, TheTrainingCommandsSetTheModeAndClearLinksAfterTheQuestion)
{
    // Switched off first, so that the check after command 13 shows the command turning links on.
    master->setGuiLinkEnabled(0);
    window->guiLinkCommand(13);
    EXPECT_EQ(master->learnCaptureMode(), 1);
    EXPECT_EQ(master->isGuiLinkEnabled(), 1);
    window->guiLinkCommand(14);
    EXPECT_EQ(master->learnCaptureMode(), 0);

    MidiLearn* l = learn(300, 80, 0, link(9, 0xFF));
    // The answer is queued before the command because the question is answered while the command
    // runs. Cancel must leave the link as it was, and OK must clear it.
    user.queueButton(1);  // Cancel
    window->guiLinkCommand(15);
    EXPECT_EQ(linkOf(l), link(9, 0xFF));
    user.queueButton(0);  // OK
    window->guiLinkCommand(15);
    EXPECT_EQ(linkOf(l), MasterPane::kNoGuiLink);
    ASSERT_GE(user.requests().size(), 2u);
    EXPECT_EQ(user.requests().back().title, "Caution");
    EXPECT_EQ(user.requests().back().message, "Clear all GUI-link data?");

    user.queueButton(0);
    window->guiLinkCommand(16);
    EXPECT_EQ(master->learnCaptureMode(), 2);
}

TEST_F(GuiLinks, LearnsWithLinksReadFromAFileThatPython3WroteAreFollowed)
{
    const std::string folder = brastel::test::makeTempDir("guilinks");
    const std::string path = folder + "/learns.xml";
    const int partParameter = 2974 * 3 + 12;
    // The number at the end of each attribute name tells the two learns apart. Python writes the
    // values in decimal, so 0x2E arrives as 46, and the view of -1 stands for no layer.
    const std::string script =
        "import sys\n"
        "from xml.etree import ElementTree as ET\n"
        "root = ET.Element('Learns')\n"
        "p = ET.SubElement(root, 'P')\n"
        "for k, v in {'MidiLearnIDnum0': 74, 'MidiLearnChannel0': 3, 'MidiLearnDevice0': 176,\n"
        "             'MidiGUIpk0': 0x2E, 'MidiGUIvn0': 1,\n"
        "             'MidiLearnIDnum1': 75, 'MidiLearnChannel1': -1, 'MidiLearnDevice1': 176,\n"
        "             'MidiGUIpk1': 0x03, 'MidiGUIvn1': -1}.items():\n"
        "    p.set(k, str(v))\n"
        "ET.ElementTree(root).write(sys.argv[1], encoding='ISO-8859-1', xml_declaration=True)\n";
    const std::string scriptPath = folder + "/write.py";
    std::ofstream(scriptPath) << script;
    // The script gets the output path as its first argument; a failed run ends the test here,
    // before the file is read.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + scriptPath + " " + path).c_str()), 0);

    ArchiveXmlDocument document{SimpleString(path.c_str())};
    XmlElement top, root, element;
    ASSERT_TRUE(document.load(top));
    // Goes down to the Learns root and then to its P child, which carries the attributes.
    ASSERT_TRUE(top.nextChild(root));
    ASSERT_TRUE(root.nextChild(element));
    master->readLearnAttributes(element, "", DadudOzuduv::kFirstPartParameter + partParameter);

    window->showMainPage(0);
    Touch touch(74, 3, DadudOzuduv::kFirstPartParameter + partParameter);
    // Channel 3 selects part 3. The layer 1 view is shown at once, as no earlier touch has left a
    // first layer memory.
    window->followGuiLink(&touch, 5);
    EXPECT_EQ(window->shownMainPage(), 3);
    EXPECT_EQ(window->currentViewCode(), link(46, 1));
    // The omni learn's link is view 3, a sub-page of page 8, so no part has to be chosen.
    Touch omni(75, -1, DadudOzuduv::kFirstPartParameter + partParameter);
    window->followGuiLink(&omni, 5);
    EXPECT_EQ(window->shownMainPage(), 8);
    EXPECT_EQ(window->subPage, 3);
}

} // namespace
