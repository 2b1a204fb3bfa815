// The main window's System page on the product's own plug-in, started by the test
// host through its entry point with its editor opened headless: main page 9 is the
// System page; its menus, driven by clicks at window positions, set the master's
// parameters and preferences (read back from the preference file by python3), show
// engine changes after an idle tick, learn a controller's MIDI source, and the
// master tune chosen there is the pitch a played note measures (numpy FFT).
#include "BitmapButtons.h"
#include "HorizSlider.h"
#include "MainPageSwitcher.h"
#include "MidiLearnManager.h"
#include "ModalResponder.h"
#include "PathTexts.h"
#include "PopupMenu.h"
#include "PreferenceStore.h"
#include "ProductEditorSupport.h"
#include "ProductPitch.h"
#include "SettingsPageMaker.h"
#include "SimpleString.h"
#include "StandInPartPane.h"
#include "SystemSettingsPane.h"
#include "TextLabel.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "TuningAndNumberMenus.h"
#include "ValueConversions.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace productsystempage {

struct Responder {
    explicit Responder(kit::ModalResponder* r) { kit::setModalResponder(r); }
    ~Responder() { kit::setModalResponder(nullptr); }
};

// The editor library's System page for the test, the previous maker back after it.
struct SystemPageInstalled {
    SystemPageInstalled() : previous(settingsPageMaker()) { installSystemSettingsPage(); }
    ~SystemPageInstalled() { setSettingsPageMaker(previous); }
    SettingsPageMaker previous;
};

bool installFactoryData() { return brastel::test::installFactoryDataOf(BRASTEL_MODULE); }

std::string shown(PopupMenu* menu)
{
    SimpleString text;
    menu->getSelectedText(text);
    return text.text();
}

struct Page {
    producteditor::Session s;
    kit::ScriptedResponder user;
    Responder responder{&user};
    SystemSettingsPane* pane = nullptr;

    bool open()
    {
        if (!s.open())
            return false;
        auto* window = dynamic_cast<ProductMasterPane*>(s.window());
        if (!window)
            return false;
        window->showMainPage(ProductMasterPane::kSettingsPage);
        pane = dynamic_cast<SystemSettingsPane*>(window->settingsPage());
        s.idle(1);
        return pane != nullptr;
    }
    // A click on the menu (at window units) choosing the entry.
    void choose(PopupMenu* menu, int entry)
    {
        click(menu, entry);
        s.idle(1);
    }
    void click(PopupMenu* menu, int entry)
    {
        user.queueMenuEntry(entry);
        const kit::Rect r = menu->frameRect();
        const kit::Point at = s.frame()->frameToWindow(kit::Point(r.left + 10, (r.top + r.bottom) / 2));
        s.driver->click(at.x, at.y);
        EXPECT_EQ(user.pendingAnswers(), 0u) << "the menu did not open";
    }
};

// The preference "General"/key as the file on disk holds it, read by python3.
std::string storedPreference(const char* key)
{
    // The plug-in keeps its settings in its data folder's "Defaults".
    SimpleString folder;
    VexoProduct::getProductDataFolder(folder);
    const std::string file = std::string(folder.text()) + "/Defaults/User Settings.xml";
    std::string out;
    const std::string command =
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "print([n.get('VALUE') for s in r if s.get('NAME') == 'General' for n in s if n.get('NAME') == sys.argv[2]]"
        "[0])\" '" +
        file + "' '" + key + "' 2>&1";
    brastel::test::runCommand(command, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(ProductSystemPage, MainPageNineIsTheSystemPageAndItsMemoryMenuSetsTheMastersLimit)
{
    SystemPageInstalled installed;
    Page page;
    ASSERT_TRUE(page.open());
    SystemSettingsPane* pane = page.pane;
    auto* window = static_cast<ProductMasterPane*>(page.s.window());
    EXPECT_EQ(window->pageSwitcher()->getCurrentPage(), 9);
    // The window's diagnostics line and memory display stay on its System page.
    bool diagnostics = false;
    for (int i = 0; i < pane->ownedViewCount(); ++i)
        diagnostics = diagnostics || pane->ownedViewAt(i) == window->diagnosticsLabel();
    EXPECT_TRUE(diagnostics);
    EXPECT_FALSE(pane->tabResetMenu()->isVisible());

    ASSERT_EQ(pane->memoryMenu()->countEntries(), 14);
    EXPECT_EQ(shown(pane->memoryMenu()), "No limit on Sample Memory");
    page.choose(pane->memoryMenu(), 7);
    EXPECT_EQ(shown(pane->memoryMenu()), "1.50 gb limit");
    EXPECT_FLOAT_EQ(page.s.master->getParameter(SystemSettingsPane::kMaxSampleMemory), 1610612736.0f);

    // Limits set in the engine show after the next tick.
    struct Shown {
        double bytes;
        int index;
    };
    const double gib = 1024.0 * 1024.0 * 1024.0;
    for (const Shown& c : {Shown{0.75 * gib, 4}, Shown{5 * gib, 13}, Shown{-1, 1}, Shown{0, 0}}) {
        page.s.master->setParameterAndNotifyHooks(SystemSettingsPane::kMaxSampleMemory, 0, 1, float(c.bytes));
        page.s.idle(1);
        EXPECT_EQ(pane->memoryMenu()->getSelectedIndex(), c.index) << c.bytes;
    }
    EXPECT_EQ(SystemSettingsPane::memoryIndexOfLimit(5 * gib), 13);
    EXPECT_EQ(shown(pane->memoryMenu()), "No limit on Sample Memory");

    // The streaming sliders and the tab switch carry their master parameters: the
    // engine's values show after the next tick.
    EXPECT_FLOAT_EQ(pane->streamBufferSlider()->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(pane->streamBrakeSlider()->getDefaultValue(), 0.1f);
    page.s.master->setParameterAndNotifyHooks(SystemSettingsPane::kStreamPrimer, 0, 1, 0.3f);
    page.s.master->setParameterAndNotifyHooks(SystemSettingsPane::kStreamBrake, 0, 1, 0.7f);
    page.s.master->setParameterAndNotifyHooks(SystemSettingsPane::kSyncTabbedPanes, 0, 1, indexToParameterValue(1));
    page.s.idle(1);
    EXPECT_FLOAT_EQ(pane->streamBufferSlider()->getValue(), 0.3f);
    EXPECT_FLOAT_EQ(pane->streamBrakeSlider()->getValue(), 0.7f);
    EXPECT_EQ(shown(pane->tabbedPanesMenu()), "ON");
    page.choose(pane->tabbedPanesMenu(), 0);
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(SystemSettingsPane::kSyncTabbedPanes)), 0);

    // The round-robin algorithm: a choice sets the master's, and a value past the
    // four entries shows "No variation".
    page.choose(pane->roundRobinMenu(), 3);
    EXPECT_EQ(parameterValueToIndex(page.s.master->getParameter(SystemSettingsPane::kRoundRobin)), 3);
    page.s.master->setParameterAndNotifyHooks(SystemSettingsPane::kRoundRobin, 0, 1, indexToParameterValue(1500));
    page.s.idle(1);
    EXPECT_EQ(shown(pane->roundRobinMenu()), "No variation");
}

// A pane on the product's master whose memory in use is the test's figure.
class BusyMemoryPane : public SystemSettingsPane {
public:
    using SystemSettingsPane::SystemSettingsPane;
    double inUse = 0;

protected:
    double sampleMemoryInUse() const override { return inUse; }
};

TEST(ProductSystemPage, ALimitBelowTheMemoryInUseIsRefusedWithTheNoticeButNoLimitAndTheProcessLimitPass)
{
    Page page;
    ASSERT_TRUE(page.s.open());
    StringList names, values;
    auto* pane = new BusyMemoryPane(0, 0, page.s.window(), -1, nullptr, page.s.master, "BrastelStartupPage", names,
                                    values, false, false, false);
    pane->inUse = 0.6 * 1024 * 1024 * 1024;
    page.s.window()->addSubPane(pane);
    const float before = page.s.master->getParameter(SystemSettingsPane::kMaxSampleMemory);
    page.click(pane->memoryMenu(), 3);  // 0.50 GB: below what is in use
    EXPECT_EQ(pane->memoryMenu()->getSelectedIndex(), 0);
    EXPECT_FLOAT_EQ(page.s.master->getParameter(SystemSettingsPane::kMaxSampleMemory), before);
    SimpleString notice;
    page.s.master->getNoticeText(1, notice);
    EXPECT_STREQ(notice.text(), SystemSettingsPane::kMemoryRefused);
    page.s.idle(1);
    page.choose(pane->memoryMenu(), 4);  // 0.75 GB passes
    EXPECT_FLOAT_EQ(page.s.master->getParameter(SystemSettingsPane::kMaxSampleMemory), 0.75f * 1073741824.0f);
    page.choose(pane->memoryMenu(), 1);  // the process limit always passes
    EXPECT_FLOAT_EQ(page.s.master->getParameter(SystemSettingsPane::kMaxSampleMemory), -1.0f);
    page.choose(pane->memoryMenu(), 0);
    EXPECT_FLOAT_EQ(page.s.master->getParameter(SystemSettingsPane::kMaxSampleMemory), 0.0f);
    page.s.window()->removeSubPane(pane, true);
    pane->forget();
}

// Puts a "General" preference a test sets through the page back as it was, so that
// the tests after it in the same process open the editor as without the setting.
// The store cannot take a key away: one that was missing gets the value its reader
// falls back on when it is missing (ABSENT), so that it reads as before.
struct PreferenceRestored {
    explicit PreferenceRestored(const char* name, const char* absent = "") : name_(name), absent_(absent)
    {
        had_ = PreferenceStore::getValue(SimpleString("General"), SimpleString(name), old_, nullptr);
    }
    ~PreferenceRestored()
    {
        PreferenceStore::setValue(SimpleString("General"), SimpleString(name_.c_str()),
                                  had_ ? old_ : SimpleString(absent_.c_str()), true);
    }
    std::string name_;
    std::string absent_;
    bool had_ = false;
    SimpleString old_;
};

TEST(ProductSystemPage, PreferencesAreSavedAtOnceAndThePatchScopeClosesTheScaleMenu)
{
    // Any other start-up page than the two the test chooses opens the custom controls;
    // the rest go back too, so that later tests of the process (a note's tune, the
    // browser's first folder) meet the preferences they started with.
    PreferenceRestored startupPage("BrastelStartupPage");
    PreferenceRestored layerSwitching("CorvStyleSwitchLayerOnAct_v2", "yes");
    PreferenceRestored browserFolder("StartupBrowserDirectory_v2", "All Quillmont");
    PreferenceRestored tuningScope("TuningScope", "0");
    PreferenceRestored masterTune("MasterTune", "440");
    PreferenceRestored scaleScope("ScaleScope", "2");
    SystemPageInstalled installed;
    Page page;
    ASSERT_TRUE(page.open());
    SystemSettingsPane* pane = page.pane;

    page.choose(pane->layerSwitchMenu(), 0);
    EXPECT_EQ(storedPreference("CorvStyleSwitchLayerOnAct_v2"), "no");
    page.choose(pane->layerSwitchMenu(), 1);
    EXPECT_EQ(storedPreference("CorvStyleSwitchLayerOnAct_v2"), "yes");
    page.choose(pane->startupPageMenu(), 2);
    EXPECT_EQ(storedPreference("BrastelStartupPage"), "Edit");
    page.choose(pane->startupPageMenu(), 0);
    EXPECT_EQ(storedPreference("BrastelStartupPage"), "MainControls");
    page.choose(pane->browserFolderMenu(), 0);
    EXPECT_EQ(storedPreference("StartupBrowserDirectory_v2"), "All");
    page.choose(pane->tuningScopeMenu(), 0);
    EXPECT_EQ(storedPreference("TuningScope"), "0");
    page.choose(pane->masterTuneMenu(), 25);
    EXPECT_EQ(storedPreference("MasterTune"), "445.00000");
    EXPECT_EQ(shown(pane->masterTuneMenu()), "445 Hz");
    page.choose(pane->scaleScopeMenu(), 1);
    EXPECT_EQ(storedPreference("ScaleScope"), "1");
    EXPECT_TRUE(pane->scaleMenu()->getMouseEnabled());

    // Patch scope: "----" and the menu does not open.
    page.choose(pane->scaleScopeMenu(), 2);
    EXPECT_EQ(storedPreference("ScaleScope"), "2");
    ASSERT_NE(pane->scaleMenu()->getFixedLabel(), nullptr);
    EXPECT_STREQ(pane->scaleMenu()->getFixedLabel(), "----");
    const std::size_t asked = page.user.requests().size();
    const kit::Rect r = pane->scaleMenu()->frameRect();
    const kit::Point at = page.s.frame()->frameToWindow(kit::Point(r.left + 10, (r.top + r.bottom) / 2));
    page.s.driver->click(at.x, at.y);
    EXPECT_EQ(page.user.requests().size(), asked);
    // The scale menu lists the data folder's tuning files, made when missing.
    SimpleString data;
    page.s.master->getDataFolder(data);
    EXPECT_STREQ(pane->scaleMenu()->getRootFolder().text(), TuningFileMenu::folderFor(data.text()).text());
}

TEST(ProductSystemPage, ASecondMoveGivesTheFirstItsNameBackAndALearnedControllerBecomesTheSource)
{
    SystemPageInstalled installed;
    Page page;
    ASSERT_TRUE(page.open());
    SystemSettingsPane* pane = page.pane;
    page.s.host.startPlaying(44100.0f, 256);
    EXPECT_STREQ(pane->controllerMenu(0)->getFixedLabel(), "Wheel");
    EXPECT_STREQ(pane->controllerMenu(3)->getFixedLabel(), "Breath");

    page.choose(pane->controllerMenu(3), 0);
    EXPECT_STREQ(pane->controllerMenu(3)->getFixedLabel(), SystemSettingsPane::kWaiting);
    page.choose(pane->controllerMenu(5), 0);
    EXPECT_STREQ(pane->controllerMenu(3)->getFixedLabel(), "Breath");
    EXPECT_STREQ(pane->controllerMenu(5)->getFixedLabel(), SystemSettingsPane::kWaiting);
    EXPECT_EQ(pane->learningController(), 5);

    // The next controller change through the host's events becomes controller 5's source.
    page.s.host.sendMidi(0xB0, 21, 64);
    static float channels[16][256];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    page.s.host.processReplacing(nullptr, outputs, 256);
    page.s.master->deliverPendingNotices();
    EXPECT_EQ(pane->learningController(), -1);
    EXPECT_STREQ(pane->controllerMenu(5)->getFixedLabel(), "MIDI CC 21");
    EXPECT_EQ(page.s.master->controllerMap().entry(5).kind, 176);
    EXPECT_EQ(page.s.master->controllerMap().entry(5).value1, 21);
    EXPECT_EQ(page.s.master->findLearn(SystemSettingsPane::kLearnTarget, -1, -1, -1, -1, nullptr, 0, 0), nullptr);

    // "Reset to Expres" brings the default back.
    page.choose(pane->controllerMenu(5), 1);
    EXPECT_STREQ(pane->controllerMenu(5)->getFixedLabel(), "Expres");
    EXPECT_EQ(page.s.master->controllerMap().entry(5).kind, ModControllerMap::defaultEntry(5).kind);
}

using productpitch::measuredPitch;

// Note 69 held through the plug-in's processReplacing for four seconds, the first
// tenth of a second left out; its pitch as numpy measures it (-1 when it was not heard).
double playNote69(Page& page, float rate, const std::string& file)
{
    constexpr int kFrames = 512;
    static float channels[16][kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    page.s.host.sendMidi(0x90, 69, 100);
    std::vector<float> left;
    for (int block = 0; block < 350; ++block) {
        page.s.host.processReplacing(nullptr, outputs, kFrames);
        if (block >= 10)
            left.insert(left.end(), channels[0], channels[0] + kFrames);
    }
    page.s.host.sendMidi(0x80, 69, 0);
    for (int block = 0; block < 200; ++block)
        page.s.host.processReplacing(nullptr, outputs, kFrames);
    float peak = 0;
    for (float v : left)
        peak = std::max(peak, std::fabs(v));
    if (peak < 0.001f)
        return -1;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size() * sizeof(float)));
    return measuredPitch(file, rate);
}

TEST(ProductSystemPage, AMasterTuneOf442HzChosenWithMultiScopeIsWhatNote69Measures)
{
    ASSERT_TRUE(installFactoryData());
    SystemPageInstalled installed;
    Page page;
    ASSERT_TRUE(page.open());
    SystemSettingsPane* pane = page.pane;
    const float rate = 44100.0f;
    page.s.host.startPlaying(rate, 512);
    const std::string folder = brastel::test::makeTempDir("systempitch");

    // The global tune of 440 Hz first: the pitch the built-in patch plays without a change.
    page.choose(pane->tuningScopeMenu(), 0);
    page.choose(pane->masterTuneMenu(), 20);
    const double before = playNote69(page, rate, folder + "/at440.raw");
    ASSERT_GT(before, 0) << "note 69 was not heard";
    EXPECT_NEAR(before, 440.0, 0.3);

    page.choose(pane->tuningScopeMenu(), 1);
    page.choose(pane->masterTuneMenu(), 22);
    EXPECT_EQ(shown(pane->masterTuneMenu()), "442 Hz");
    EXPECT_FLOAT_EQ(page.s.master->getParameter(SystemSettingsPane::kMasterTune), 442.0f);

    // A change of parameter 93 from outside shows after the next tick.
    page.s.master->setParameterAndNotifyHooks(SystemSettingsPane::kMasterTune, 0, 0, 450.0f);
    page.s.idle(1);
    EXPECT_EQ(shown(pane->masterTuneMenu()), "450 Hz");
    page.choose(pane->masterTuneMenu(), 22);
    EXPECT_FLOAT_EQ(page.s.master->getParameter(SystemSettingsPane::kMasterTune), 442.0f);

    const double after = playNote69(page, rate, folder + "/at442.raw");
    ASSERT_GT(after, 0) << "note 69 was not heard";
    EXPECT_NEAR(after, 442.0, 0.3);
    ::testing::Test::RecordProperty("pitch_at_440", std::to_string(before));
    ::testing::Test::RecordProperty("pitch_at_442", std::to_string(after));
    std::printf("note 69 measured %.3f Hz at 440, %.3f Hz at 442\n", before, after);
}

TEST(ProductSystemPage, AScaleFileChosenInTheScaleMenuIsWhatNote69PlaysAndAnUnreadableOneChangesNoNote)
{
    ASSERT_TRUE(installFactoryData());
    SystemPageInstalled installed;
    Page page;
    ASSERT_TRUE(page.open());
    SystemSettingsPane* pane = page.pane;
    const float rate = 44100.0f;
    page.s.host.startPlaying(rate, 512);
    // python3 writes a scale a quarter tone up into the data folder's tuning files,
    // and one the tuning reader cannot read: bytes and lines that are no notes.
    SimpleString data;
    page.s.master->getDataFolder(data);
    const std::string tuning = TuningFileMenu::folderFor(data.text()).text();
    const std::string script = "import os, sys\n"
                               "d = sys.argv[1]\n"
                               "os.makedirs(d, exist_ok=True)\n"
                               "with open(os.path.join(d, 'Quarter.tun'), 'w') as f:\n"
                               "    f.write('; a quarter tone above equal temperament\\n[Tuning]\\n')\n"
                               "    for n in range(128):\n"
                               "        f.write('note %d=%d\\n' % (n, n * 100 + 50))\n"
                               "with open(os.path.join(d, 'Broken.tun'), 'wb') as f:\n"
                               "    f.write(bytes(range(256)) + b'\\nnote 69=abc\\nnote 999=5\\nnote69 6950\\n')\n";
    const std::string folder = brastel::test::makeTempDir("systemscale");
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/scale.py", script));
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/python3 '" + folder + "/scale.py' '" + tuning + "'"), 0);

    page.choose(pane->tuningScopeMenu(), 0);
    page.choose(pane->masterTuneMenu(), 20);
    page.choose(pane->scaleScopeMenu(), 0);
    ASSERT_TRUE(pane->scaleMenu()->getMouseEnabled());

    // Entries in name order: "Broken", "Quarter". The file that does not read leaves
    // the notes as they were: equal temperament.
    page.choose(pane->scaleMenu(), 0);
    EXPECT_EQ(storedPreference("ScaleName"), "Settings Library/Presets/Tuning File/Broken.tun");
    EXPECT_STREQ(pane->scaleMenu()->getFixedLabel(), "Broken");
    const double broken = playNote69(page, rate, folder + "/broken.raw");
    ASSERT_GT(broken, 0) << "note 69 was not heard";
    EXPECT_NEAR(broken, 440.0, 0.3);

    page.choose(pane->scaleMenu(), 1);
    EXPECT_EQ(storedPreference("ScaleName"), "Settings Library/Presets/Tuning File/Quarter.tun");
    EXPECT_STREQ(pane->scaleMenu()->getFixedLabel(), "Quarter");
    const double quarter = playNote69(page, rate, folder + "/quarter.raw");
    ASSERT_GT(quarter, 0) << "note 69 was not heard";
    EXPECT_NEAR(quarter, 440.0 * std::pow(2.0, 0.5 / 12.0), 0.3);
    std::printf("note 69 measured %.3f Hz with the quarter-tone scale, %.3f Hz with the unreadable one\n", quarter,
                broken);
    // Back to the patch's own scale for the tests after this one.
    page.choose(pane->scaleScopeMenu(), 2);
}

// "Controls Page" chosen on the page raises the window's after-build flag: a part
// pane built after it gets the start-up command; the other choices clear it.
TEST(ProductSystemPage, TheControlsStartupPageMakesANewPartPaneRunTheStartupCommand)
{
    PreferenceRestored startupPage("BrastelStartupPage");
    SystemPageInstalled installed;
    Page page;
    ASSERT_TRUE(page.open());
    auto* window = dynamic_cast<ProductMasterPane*>(page.s.window());
    ASSERT_NE(window, nullptr);

    const struct {
        int entry;
        bool flag;
        int part;  // a part whose pane is not built yet
    } cases[] = {{1, true, 3}, {2, false, 4}, {1, true, 5}, {0, false, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        window->showMainPage(ProductMasterPane::kSettingsPage);
        page.s.idle(1);
        ASSERT_EQ(window->getPartPane(c.part), nullptr);
        page.choose(page.pane->startupPageMenu(), c.entry);
        EXPECT_EQ(window->afterBuildFlag(), c.flag);
        window->showMainPage(c.part);
        page.s.idle(1);
        auto* built = dynamic_cast<StandInPartPane*>(window->getPartPane(c.part));
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->lastStartupCommand, c.flag ? PartEditorInterface::kStartupCommand : -1);
    }
}

// The start-up page row shows the stored page as the page opens; with none stored
// (an empty value reads the same) it shows the page the part editor opens on then, the
// custom controls page; a value that names no page shows nothing.
TEST(ProductSystemPage, TheStartupPageRowShowsTheStoredPageOrTheControlsPageWithoutOne)
{
    PreferenceRestored startupPage("BrastelStartupPage");
    SystemPageInstalled installed;
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"", "Controls Page"}, {"Edit", "Layer Page"}, {"MainControls", "Main Page"},
                 {"Custom", "Controls Page"}, {"Nowhere", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(writePreferenceString("General", "BrastelStartupPage", c.stored, true));
        Page page;
        ASSERT_TRUE(page.open());
        EXPECT_EQ(shown(page.pane->startupPageMenu()), c.shown);
    }
}

} // namespace productsystempage
