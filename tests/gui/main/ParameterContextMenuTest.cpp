// The window's parameter context menu driven by right clicks on the editor's frame
// with scripted choices: its entries, their preparation for the clicked control,
// the typed value entry and its search, and what every choice asks of the learn
// table, the modulation and the hint label.
#include "DadudOzuduv.h"
#include "Editor.h"
#include "FrameDriver.h"
#include "HintLabel.h"
#include "KitTypes.h"
#include "MainWindowTestSupport.h"
#include "MidiLearn.h"
#include "PopupMenu.h"
#include "SteppersAndContextMenus.h"
#include "TestSupport.h"
#include "TextEditField.h"
#include "ValueConversions.h"
#include "VstHost.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace parametermenutest {

using namespace mwtest;

// This equals the largest finite float, so it can be compared exactly. The search tests expect it
// from findValueFor when no value in the range gives the wanted number, when the display has no
// number, and when an argument is not finite.
constexpr float kNotFound = 3.4028235e38f;
// The enumerators below are offsets, not parameter numbers. The window and the engine take the
// sum, as in kFirst + kRising, while the part's own methods are handed the bare offset.
constexpr int kFirst = DadudOzuduv::kFirstPartParameter;

// Part parameters of the first part with displays of every shape the search meets.
enum PartParameter : int {
    kRising = 1,      // "37.0 %"
    kFalling = 2,     // 10 down to 0, two decimals
    kStepped = 3,     // 0 to 4
    kOffAtZero = 4,   // "OFF", then -60 dB up to 0 dB
    kValley = 5,      // falls to the middle, rises again
    kWordOnly = 6,    // no number at all
    // These two have no display case of their own and fall through to the base class. They matter
    // for the number of routings findModulationRouting reports, one and two.
    kOneRouting = 10,
    kTwoRoutings = 11,
};

// Gives the tests a part whose displays and routings follow simple formulas, so the expected text
// for any value can be worked out by hand. Parameters without a case here keep the base class
// display.
class DisplayPart : public LoadingPart {
public:
    // The caller's buffer must hold at least 64 bytes, as that is the bound given to each snprintf
    // here. The value is expected in the range 0 to 1.
    void getParameterDisplay(int index, char* text, float value) override
    {
        switch (index) {
        case kRising: std::snprintf(text, 64, "%.1f %%", value * 100.0); return;
        case kFalling: std::snprintf(text, 64, "%.2f", 10.0 - 10.0 * value); return;
        // The factor stays just under 5 so that a value of 1 still truncates to step 4. For
        // example 0.5 gives 2.4995 and shows 2, and step 3 begins a little above 0.6.
        case kStepped: std::snprintf(text, 64, "%d", int(value * 4.999f)); return;
        case kOffAtZero:
            // The bottom of the range shows a word in place of a number, so a search that starts
            // at 0 has nothing to read there. Slightly higher, 0.004 gives -59.76 and shows "-59.8
            // dB", which is why searching for -59.8 can still end on 0.
            if (value < 0.002f)
                std::snprintf(text, 64, "OFF");
            else
                std::snprintf(text, 64, "%.1f dB", -60.0 + 60.0 * value);
            return;
        // Both ends show 1.000 and the middle shows 0.000, so a number between them has two
        // matching values: 0.400 appears at 0.3 and again at 0.7. That makes the display
        // impossible to invert.
        case kValley: std::snprintf(text, 64, "%.3f", std::fabs(value - 0.5) * 2.0); return;
        case kWordOnly: std::snprintf(text, 64, "Sine"); return;
        default: LoadingPart::getParameterDisplay(index, text, value);
        }
    }
    // Answers for one routing at a time. A caller can walk routing upwards from 0 until the result
    // is 0, or read routingCount after a single call.
    int findModulationRouting(int p, int& kind, int& sourceFirst, int& rowFirst, int routing, int& routingCount,
                              SimpleString* name) override
    {
        const int count = p == kOneRouting ? 1 : p == kTwoRoutings ? 2 : 0;
        // The count is stored before the range check, so it is valid even when the method returns
        // 0. In that case the other output arguments are left untouched.
        routingCount = count;
        if (routing >= count)
            return 0;
        kind = 0;
        // The two numbers differ per routing, 100 and 2000 for the first, 101 and 2001 for the
        // second, so that the routings cannot be mistaken for one another.
        sourceFirst = 100 + routing;
        rowFirst = 2000 + routing;
        // The name is optional. The menu test expects these strings after "Modulated by " in the
        // submenu entries, so changing one here means changing it there.
        if (name)
            name->assign(routing == 0 ? "LFO 1" : "Envelope 2");
        return 1;
    }
};

class DisplayMaster : public EightPartMaster {
public:
    // Both arguments are ignored, so whichever part the master asks for gets the formula displays
    // and the scripted routings.
    MasterPart* createPartEngine(int, void*) override { return new DisplayPart; }
};

// What the window shows and asks of the product, recorded.
class MenuWindow : public TestWindow {
public:
    MenuWindow(GOControlListener* owner, DadudOzuduv* engine, kit::Frame* frame) : TestWindow(owner, engine, frame)
    {
        createHintViews(20, 10);
    }
    // The override records the request and does not call the base class, so no modulation view
    // opens. The text holds the full parameter index, part offset included.
    void showModulation(std::int32_t index) override { calls.push_back("show " + std::to_string(index)); }
    void removeModulation(std::int32_t index) override
    {
        // The undo state is read at the moment of the call, because it is lifted again by the time
        // the click returns. Without the prefix a test could not tell whether the removal happened
        // inside the suspension.
        calls.push_back(std::string(engine()->UndoManager::isSuspended() ? "suspended " : "") + "remove " + std::to_string(index));
    }
    void showMidiLearnReport() override { calls.push_back("report"); }
    // The number is recorded before it is passed on, so a choice that turns out to do nothing
    // still leaves a trace. With recordOnly set the real handler is skipped and the learn table
    // stays as it was.
    void onContextMenuChoice(kit::Control* control, int choice) override
    {
        choices.push_back(choice);
        if (!recordOnly)
            MasterPane::onContextMenuChoice(control, choice);
    }
    // The hint label as a user sees it now: its text, the top of the control it
    // stands above, whether it stays, and whether the connector line is drawn.
    struct Hint {
        double anchorTop;
        bool persistent;
        std::string text;
        bool connector;
    };
    // A hidden label adds nothing, so an empty hints list proves that no hint was showing. The
    // list grows over a whole test; tests that count hints after several clicks clear it first.
    void recordHint()
    {
        HintLabel* label = hintLabel();
        if (!label || !label->isVisible())
            return;
        SimpleString text;
        label->getText(text);
        // The label's bottom edge plus the gap gives back the top of the control it was placed
        // above. Tests compare that sum with the control's own top, which proves the label stands
        // at the right control.
        hints.push_back(Hint{label->getViewSize().bottom + HintLabel::kGapAbove,
                             label->countdown() == HintLabel::kForever, text.text(),
                             secondHintView() && secondHintView()->isVisible()});
    }
    // Run before each scripted click. A label still visible from an earlier click would otherwise
    // be recorded again and pass for a hint of the new choice.
    void clearHint()
    {
        if (hintLabel())
            hintLabel()->hide();
        if (secondHintView())
            secondHintView()->setVisible(false);
    }
    std::vector<std::string> calls;
    std::vector<Hint> hints;
    std::vector<int> choices;
    // Set while a test goes through every entry, so that an early choice cannot change what a
    // later one finds.
    bool recordOnly = false;
};

class MenuEditor : public Editor {
public:
    explicit MenuEditor(VstEngineAdaptor* plugin) : Editor(plugin) {}
    // The cast is unchecked and relies on createMainWindow below building a MenuWindow. It yields
    // null as long as the editor has no main window.
    MenuWindow* window() const { return static_cast<MenuWindow*>(mainWindow_); }

protected:
    // Puts the recording window in place of the product's own; the bitmap argument is not used.
    // The owner link, engine and frame come from the editor, so the window works on the same
    // engine the tests inspect.
    MasterPane* createMainWindow(kit::Bitmap*) override { return new MenuWindow(&ownerLink_, engine_, frame_); }
};

// The plug-in under test: it joins the recording editor to an engine made of DisplayPart parts,
// and is loaded through menuShellEntry as a host would load it.
class MenuShell : public VstMappedInstrument {
public:
    explicit MenuShell(VstHostCallback host) : VstMappedInstrument(host, 1, kHostParameterCount)
    {
        setNumOutputs(16);
        setEditor(new MenuEditor(this));
        hasEditor(true);
    }
    ~MenuShell() override { stopStandIn(); }
    // The engine is built on the first call and the same object is returned afterwards. That lets
    // the fixture hold its address while the editor uses the same engine.
    DadudOzuduv* getEngine() override
    {
        if (!master_) {
            master_ = new DisplayMaster;
            // The listener and the output count are set up once, right after construction, so no
            // caller sees a half prepared engine.
            master_->setHostListener(this);
            master_->setNumOutputs(numOutputs());
        }
        return master_;
    }
    // No audio is rendered. Incoming controller and note events reach the engine through
    // defineStep and deliverPendingNotices, called directly by the tests.
    void processReplacing(float**, float**, std::int32_t) override {}
    MenuEditor* editor() const { return static_cast<MenuEditor*>(getEditor()); }
};

// Follows the VST 2 entry convention: the host is asked for its version first, and an answer of 0
// ends the load with a null effect. The fixture later gets back to the shell through the effect's
// object pointer.
AEffect* menuShellEntry(VstHostCallback host)
{
    if (host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* shell = new MenuShell(host);
    shell->resumeFromEntry();
    return shell->getAeffect();
}

// A parameter control as the part pages make them: a rectangle, a tag, a learn
// kind and, when asked, a number of named choices.
class ParameterControl : public kit::Control {
public:
    ParameterControl(const kit::Rect& r, kit::ControlListener* listener, std::int32_t tag, std::int32_t kind = 0)
        : kit::Control(r, listener, tag)
    {
        // The menu decides by this kind which learn entries to grey. It has to be set before the
        // first right click on the control.
        viewKind = kind;
    }
    // The text pointer may be null when just the count is wanted. When it is given, the current
    // choice's name is copied even if the count is 0.
    std::int32_t getChoiceCount(char* text) override
    {
        if (text)
            std::strcpy(text, choiceName.c_str());
        return choices;
    }
    void draw(kit::DrawContext*) override {}
    // Zero means the control is no chooser. A plain count such as 4 travels with a CC learn, and
    // kLearnNamedChoices makes a capture store choiceName instead of relying on the value alone.
    std::int32_t choices = 0;
    std::string choiceName;
};

// Loads the plug-in in a scripted host, opens its editor and lets each test click on controls it
// places itself. The menu and its questions are modal, so their answers are queued in the
// responder before the click.
struct ContextMenuFixture : ::testing::Test {
    // A failed assertion here ends the setup, and the test framework then skips the test body but
    // still runs TearDown. TearDown therefore has to cope with a driver that was never created.
    void SetUp() override
    {
        kit::connectPlatformPanels();
        // The responder is installed before the editor opens, so a request made during opening is
        // answered by the script as well.
        kit::setModalResponder(&user);
        kit::setMainDisplayHeightProvider(tallDisplay);
        kit::guiScale = 1.0f;
        ASSERT_TRUE(host.start(menuShellEntry)) << host.error();
        shell = static_cast<MenuShell*>(host.effect()->object);
        master = shell->getEngine();
        ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
        window = shell->editor()->window();
        ASSERT_NE(window, nullptr);
        menu = window->getContextMenu();
        ASSERT_NE(menu, nullptr);
        // The driver works on the editor's frame, so it can be made only after the open call above
        // has succeeded.
        driver.reset(new kit::FrameDriver(shell->editor()->frame()));
        // Marks where the test's own requests begin. Whatever was asked while opening lies before
        // this index and is left out by panels().
        requestsAtOpen = user.requests().size();
    }
    void TearDown() override
    {
        // The driver refers to the editor's frame and has to go before the unload takes that frame
        // down. The responder stays installed through the unload and is cleared afterwards,
        // because the kit holds a plain pointer to a member of this fixture.
        driver.reset();
        host.unload();
        kit::setModalResponder(nullptr);
        kit::setMainDisplayHeightProvider(nullptr);
    }
    // A control of the window at (400, 300 + 30 n), 60 x 20.
    ParameterControl* place(std::int32_t tag, std::int32_t kind = 0)
    {
        // Each control gets its own row: the first starts at 300, the third at 360. With a height
        // of 20 and a step of 30 there are 10 free units between rows, so a click cannot land on a
        // neighbour.
        const double y = 300 + 30 * placed++;
        auto* control = new ParameterControl(kit::Rect(400, y, 460, y + 20), window, tag, kind);
        window->addControl(control);
        return control;
    }
    // A right click on the control that chooses the entry at the position (-1: cancel)
    // and answers a question that follows with the button (-1: none comes).
    void rightClick(kit::Control* control, int position, int button = -1)
    {
        // A value entry field still open is confirmed first, as the user would.
        TextEditField* field = window->valueEntryField();
        if (field->isEditing())
            field->commit();
        // The answers must be queued before the mouse events, since the menu opens and is answered
        // while those are being processed. The menu answer goes in first and the button second,
        // matching the order in which they are asked for.
        if (position < 0)
            user.queueMenuCancel();
        else
            user.queueMenuEntry(position);
        if (button >= 0)
            user.queueButton(button);
        window->clearHint();
        const kit::Rect r = control->frameRect();
        // The point lies 5 units inside the top left corner of the control, measured in frame
        // coordinates, which is what the driver expects.
        driver->mouseDown(r.left + 5, r.top + 5, kit::kRButton);
        driver->mouseUp(r.left + 5, r.top + 5, kit::kRButton);
        // An empty queue proves that the menu opened and, when a button was given, that a question
        // really came. An unused answer would otherwise leak into the next click.
        EXPECT_EQ(user.pendingAnswers(), 0u) << "the menu did not open";
        window->recordHint();
    }
    // Positions count separators too, so they differ from the choice numbers passed to
    // onContextMenuChoice.
    std::string title(int position) { return menu->getEntry(position)->getTitle(); }
    bool enabled(int position) { return menu->getEntry(position)->isEnabled(); }
    std::string name(int index)
    {
        char text[256] = {};
        master->getParameterName(index, text, sizeof text);
        return text;
    }
    // Formats the parameter's present value the way the user reads it. Typed entries are compared
    // through this text, which avoids comparing floats that differ by less than the display shows.
    std::string display(int index)
    {
        char text[64] = {};
        master->getParameterDisplay(index, text, sizeof text, master->getParameter(index));
        return text;
    }
    // The learn the table holds for the target, n-th in table order.
    bool learnOf(int target, int n, MidiLearn& out) { return master->copyLearnOfTarget(target, n, out) != 0; }
    // The panels shown since the editor opened.
    std::vector<std::string> panels()
    {
        std::vector<std::string> out;
        for (std::size_t i = requestsAtOpen; i < user.requests().size(); ++i)
            if (const auto& r = user.requests()[i]; r.kind == "panel")
                out.push_back(r.title + ": " + r.message);
        return out;
    }

    // Members are destroyed in reverse order of declaration, so the store, declared first,
    // outlives the responder and the host.
    ScopedStore store;
    kit::ScriptedResponder user;
    VstHost host;
    // The plain pointers from here to menu are filled in by SetUp and refer to objects of the
    // loaded plug-in. They must not be used once TearDown has unloaded the host.
    MenuShell* shell = nullptr;
    DadudOzuduv* master = nullptr;
    MenuWindow* window = nullptr;
    ContextMenu* menu = nullptr;
    std::unique_ptr<kit::FrameDriver> driver;
    int placed = 0;
    std::size_t requestsAtOpen = 0;
};

TEST_F(ContextMenuFixture, TheFrameShowsTheOneMenuWithItsEntriesAndChoiceNumbers)
{
    auto* frame = dynamic_cast<EditorFrame*>(shell->editor()->frame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getCommonMenu(), menu);
    // In this list "-" stands for a separator, while " " is the real title of a blank, greyed
    // entry at position 10. That entry takes the program change text when the clicked control is
    // of kind 1.
    const std::vector<std::string> expected = {
        "Reset to Default Value", "Enter Parameter Value", "Modulate", "Show Modulation", "Unmodulate", "-",
        "MIDI CC Learn", "MIDI CC Learn Inverted", "MIDI Note Learn", "MIDI Note Learn Inverted", " ",
        "Enable Host Automation", "-", "Unlearn", "Show Full MIDI Learn Report",
        "Copy All Learns on this Parameter to Other Layers", "MIDI Capture Learn", "MIDI Capture Delete",
        "Capture Activation Learn", "Endless behavior:  turn on/off", "MIDI Learn for Synths in NRPN Mode",
        "Flex-Learn FX Rack Parameters"};
    ASSERT_EQ(menu->getNbEntries(), 22);
    for (int p = 0; p < 22; ++p)
        EXPECT_EQ(menu->getEntry(p)->isSeparator() ? "-" : title(p), expected[p]) << p;
    EXPECT_EQ(menu->getEntry(2)->getSubmenu(), window->modulateMenu());
    EXPECT_EQ(menu->getEntry(20)->getSubmenu(), window->nrpnMenu());
    EXPECT_EQ(menu->getEntry(21)->getSubmenu(), window->flexMenu());
    EXPECT_EQ(window->nrpnMenu()->getNbEntries(), 6);
    EXPECT_EQ(window->flexMenu()->getNbEntries(), 4);

    // Every entry arrives under its choice number: separators do not count. The
    // control offers everything: a stepped chooser on a routed part parameter with a
    // note learn.
    const int index = kFirst + kOneRouting;
    // The note learn is there because Unlearn and the endless entry are greyed for a parameter
    // without learns, and a greyed entry would make no choice.
    ASSERT_NE(master->addLearn(index, kLearnKindNote, 60, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    ParameterControl* control = place(index, 1);
    // Without this, position 13 would really remove the learn, and position 19 would then be
    // greyed when the loop reached it.
    window->recordOnly = true;
    for (int position = 0; position < 22; ++position) {
        window->choices.clear();
        rightClick(control, position);
        // Separators and the submenu headers (Modulate and the last two) make no choice.
        const bool none = position == 2 || position == 5 || position == 12 || position >= 20;
        // The separators at 5 and 12 are taken off the position: 4 stays 4, 6 becomes 5, 11
        // becomes 10, 13 becomes 11 and 19 becomes 17. The range handle test passes such choice
        // numbers directly.
        const int expectedChoice = none ? -1
            : position < 5                                         ? position
            : position < 12                                        ? position - 1
                                                                   : position - 2;
        if (expectedChoice < 0)
            EXPECT_TRUE(window->choices.empty()) << position;
        else
            EXPECT_EQ(window->choices, std::vector<int>{expectedChoice}) << position;
    }
}

TEST_F(ContextMenuFixture, TheLearnKindGreysTheEntriesItDoesNotTake)
{
    struct Case {
        std::int32_t kind;
        bool noTyping;
        bool reset, typing, cc, note, program;
        const char* programText;
        const char* automation;
        bool automationEnabled;
    };
    // Kind 0 takes everything but program changes, kind 1 adds those, kind 5 drops the note
    // entries and kind 6 greys every entry listed here. The last row repeats kind 0 with typing
    // switched off, which must change the value entry alone.
    const Case cases[] = {
        {0, false, true, true, true, true, false, " ", "Enable Host Automation", true},
        {1, false, true, true, true, true, true, "MIDI Program Change Learn", "Enable Host Automation", true},
        {5, false, true, true, true, false, false, " ", "Enable Host Automation", true},
        {6, false, false, false, false, false, false, " ", "Enable Host Automation", false},
        {0, true, true, false, true, true, false, " ", "Enable Host Automation", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.noTyping ? " no typing" : ""));
        ParameterControl* control = place(382, c.kind);
        if (c.noTyping) {
            const std::int32_t on = 1;
            // The attribute is passed as a size and a pointer to a 32 bit integer, and a nonzero
            // value greys "Enter Parameter Value". It must be set before the click, as the entries
            // are prepared when the menu opens.
            control->setAttribute(6, sizeof on, &on);
        }
        // A cancelled menu is enough: the entries keep the state they were prepared with, and no
        // choice can disturb it.
        rightClick(control, -1);
        EXPECT_EQ(window->contextTarget(), control);
        EXPECT_EQ(enabled(0), c.reset);
        EXPECT_EQ(enabled(1), c.typing);
        EXPECT_EQ(enabled(6), c.cc);
        EXPECT_EQ(enabled(7), c.cc);
        // The first two entries of the NRPN submenu follow the same rule as the plain CC entries,
        // although the submenu's header is a separate entry.
        EXPECT_EQ(window->nrpnMenu()->getEntry(0)->isEnabled(), c.cc);
        EXPECT_EQ(window->nrpnMenu()->getEntry(1)->isEnabled(), c.cc);
        EXPECT_EQ(enabled(8), c.note);
        EXPECT_EQ(enabled(9), c.note);
        EXPECT_EQ(title(10), c.programText);
        EXPECT_EQ(enabled(10), c.program);
        EXPECT_EQ(title(11), c.automation);
        EXPECT_EQ(enabled(11), c.automationEnabled);
        // MIDI Capture Learn stays available in every row, even for kind 6, where resetting,
        // typing and the other learns are greyed.
        EXPECT_TRUE(enabled(16));
        EXPECT_FALSE(window->isMenuOpen());
    }
}

TEST_F(ContextMenuFixture, ShowModulationIsAnEntryForOneRoutingAndASubmenuForTwo)
{
    ParameterControl* none = place(kFirst + kRising);
    ParameterControl* one = place(kFirst + kOneRouting);
    ParameterControl* two = place(kFirst + kTwoRoutings);
    ParameterControl* master88 = place(88);

    // A part parameter without a routing greys Modulate as well, not just the entries that show or
    // remove a modulation.
    rightClick(none, -1);
    EXPECT_FALSE(enabled(2));
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(4));

    rightClick(two, -1);
    EXPECT_TRUE(enabled(2));
    EXPECT_EQ(menu->getEntry(2)->getSubmenu(), window->modulateMenu());
    EXPECT_TRUE(enabled(3));
    ASSERT_EQ(menu->getEntry(3)->getSubmenu(), window->showModulationMenu());
    ASSERT_EQ(window->showModulationMenu()->getNbEntries(), 2);
    EXPECT_EQ(window->showModulationMenu()->getEntry(0)->getTitle(), "Modulated by LFO 1");
    EXPECT_EQ(window->showModulationMenu()->getEntry(1)->getTitle(), "Modulated by Envelope 2");
    EXPECT_EQ(title(4), "Unmodulate");
    EXPECT_TRUE(enabled(4));

    // One routing: a plain entry, chosen as choice 3.
    window->calls.clear();
    // This click follows the one on the control with two routings on purpose. Entry 3 still
    // carried a submenu then, so the null submenu below proves that preparing the menu takes it
    // off again.
    rightClick(one, 3);
    EXPECT_EQ(title(3), "Show Modulation");
    EXPECT_EQ(menu->getEntry(3)->getSubmenu(), nullptr);
    // The separate submenu is refilled for one routing as well, although it is no longer attached
    // to the entry. Two entries here would be leftovers of the previous click.
    ASSERT_EQ(window->showModulationMenu()->getNbEntries(), 1);
    EXPECT_EQ(window->showModulationMenu()->getEntry(0)->getTitle(), "Modulated by LFO 1");
    const std::string oneIndex = std::to_string(kFirst + kOneRouting);
    EXPECT_EQ(window->calls, std::vector<std::string>{"show " + oneIndex});

    // Unmodulate removes with undo recording suspended, then shows the modulation.
    window->calls.clear();
    rightClick(one, 4);
    EXPECT_EQ(window->calls, (std::vector<std::string>{"suspended remove " + oneIndex, "show " + oneIndex}));
    // The suspension must end with the choice, otherwise later edits would not be recorded for
    // undo.
    EXPECT_FALSE(master->UndoManager::isSuspended());

    // A master parameter has no modulation; without a target only those three change.
    rightClick(master88, -1);
    EXPECT_FALSE(enabled(2));
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(4));
    // Brings the three modulation entries back to enabled, so that the calls without a target have
    // something to grey.
    rightClick(two, -1);
    // Without a target the menu greys the modulation entries and leaves the rest.
    window->onMenuPopup(menu, 0);
    window->onMenuPopup(menu, 1);
    EXPECT_FALSE(enabled(2));
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(4));
    EXPECT_EQ(title(13), "Unlearn");
}

TEST_F(ContextMenuFixture, UnlearnListsTheLearnsOfTheParameterJoinedBySemicolons)
{
    const int index = 88;
    ParameterControl* control = place(index);
    rightClick(control, -1);
    EXPECT_EQ(title(13), "Unlearn");
    EXPECT_FALSE(enabled(13));
    EXPECT_FALSE(enabled(19));

    // The learns are added in the order controller, note, program, and the title must list them in
    // that same order. Note 60 reads C0 because 60 / 12 - 5 is 0.
    ASSERT_NE(master->addLearn(index, kLearnKindController, 7, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    ASSERT_NE(master->addLearn(index, kLearnKindNote, 60, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    ASSERT_NE(master->addLearn(index, kLearnKindProgram, 5, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    rightClick(control, -1);
    EXPECT_EQ(title(13), "Unlearn CC 7; Note C0; Program Change 5");
    EXPECT_TRUE(enabled(13));
    EXPECT_TRUE(enabled(19));

    // At most nine are listed.
    for (int cc = 20; cc < 30; ++cc)
        ASSERT_NE(master->addLearn(index, kLearnKindController, cc, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    rightClick(control, -1);
    EXPECT_EQ(title(13), "Unlearn CC 7; Note C0; Program Change 5; CC 20; CC 21; CC 22; CC 23; CC 24; CC 25");

    // Unlearn removes them all and says so at the control, without the connector.
    rightClick(control, 13);
    MidiLearn left;
    // Finding nothing at index 0 means that the four learns missing from the title were removed
    // too, not just the nine listed.
    EXPECT_FALSE(learnOf(index, 0, left));
    ASSERT_EQ(window->hints.size(), 1u);
    EXPECT_EQ(window->hints[0].text, "Unlearned " + name(index));
    EXPECT_EQ(window->hints[0].anchorTop, control->frameRect().top);
    EXPECT_FALSE(window->hints[0].connector);
    rightClick(control, -1);
    EXPECT_EQ(title(13), "Unlearn");
    EXPECT_FALSE(enabled(13));
}

// A ".midiLrn" learn file as python3 writes it (ISO-8859-1, floats as the eight
// hex digits of their bits): several kinds on the master volume under the key
// prefix "Vol" (a ranged and inverted CC, a note, an NRPN learn, a program change,
// capture points by value and by name, a host automation id) and one learn of
// another parameter. Its own xml.etree reader then writes the Unlearn text that
// the learns it finds on the volume make, in file order.
const char* const kLearnFileWriter = R"PY(
import struct, sys
import xml.etree.ElementTree as ET

path, expected_path = sys.argv[1], sys.argv[2]

def hexfloat(v):
    return '%08x' % struct.unpack('>I', struct.pack('>f', v))[0]

vol = [
    dict(LearnDevice=176, LearnIDnum=7, LearnChannel=0, LearnInverted=1, RBE=1, RBN=10, RBX=100),
    dict(LearnDevice=144, LearnIDnum=61, LearnChannel=0),
    dict(LearnDevice=176, LearnIDnum=1234, LearnChannel=0, NRPN=1),
    dict(LearnDevice=192, LearnIDnum=9, LearnChannel=0),
    dict(LearnDevice=176, LearnIDnum=20, LearnChannel=0, caps=[(10, 0.25), (100, 0.75)]),
    dict(LearnDevice=176, LearnIDnum=21, LearnChannel=0, NEC=9999888, names=[(0, 'S\u00e4ge'), (64, 'Square')]),
    dict(LearnDevice=16, LearnIDnum=3, LearnChannel=0),
]
attrs = []
def learn_attrs(prefix, n, learn):
    for key in ('LearnDevice', 'LearnIDnum', 'LearnChannel', 'LearnInverted', 'NRPN', 'RBE', 'RBN', 'RBX', 'NEC'):
        if key in learn:
            attrs.append(('%sMidi%s%d' % (prefix, key, n), str(learn[key])))
    for j, (cc, value) in enumerate(learn.get('caps', [])):
        attrs.append(('%sCapM%d:%d' % (prefix, n, j), str(cc)))
        attrs.append(('%sCapP%d:%d' % (prefix, n, j), hexfloat(value)))
    for j, (cc, name) in enumerate(learn.get('names', [])):
        attrs.append(('%sCapM%d:%d' % (prefix, n, j), str(cc)))
        attrs.append(('%sCapTV%d:%d' % (prefix, n, j), name))
for n, learn in enumerate(vol):
    learn_attrs('Vol', n, learn)
learn_attrs('Pan', 0, dict(LearnDevice=176, LearnIDnum=10, LearnChannel=0))

def quote(text):
    return text.replace('&', '&amp;').replace('"', '&quot;').replace('<', '&lt;')
body = ' '.join('%s="%s"' % (k, quote(v)) for k, v in attrs)
with open(path, 'wb') as f:
    f.write(('<?xml version="1.0" encoding="ISO-8859-1"?>\n<MidiLearns %s />\n' % body).encode('iso-8859-1'))

# The reader: what the file holds on the volume, in file order. The capture
# points' keys ("VolCapM4:0") are plain names, not namespaced ones, so the tree is
# built by xml.etree's TreeBuilder from expat without namespace processing.
import xml.parsers.expat
builder = ET.TreeBuilder()
reader = xml.parsers.expat.ParserCreate()
reader.StartElementHandler = lambda tag, attributes: builder.start(tag, attributes)
reader.EndElementHandler = lambda tag: builder.end(tag)
with open(path, 'rb') as f:
    reader.ParseFile(f)
root = builder.close()
sharps = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']
def describe(prefix, n):
    get = lambda key: root.get('%sMidi%s%d' % (prefix, key, n))
    kind, number = int(get('LearnDevice') or 176), int(get('LearnIDnum'))
    if kind == 16:
        text = 'Host Automation ID: %d' % number
    elif kind == 144:
        text = 'Note %s%d' % (sharps[number % 12], number // 12 - 5)
    elif kind == 192:
        text = 'Program Change %d' % number
    else:
        text = ('NRPN' if int(get('NRPN') or 0) else 'CC') + ' ' + '{:,}'.format(number)
        if int(get('RBE') or 0):
            text += ' Range %s-%s' % (get('RBN'), get('RBX'))
    points = []
    j = 0
    while root.get('%sCapM%d:%d' % (prefix, n, j)) is not None:
        cc = int(root.get('%sCapM%d:%d' % (prefix, n, j)))
        name = root.get('%sCapTV%d:%d' % (prefix, n, j))
        if name is not None and int(get('NEC') or 0) == 9999888:
            points.append(" %d='%s'" % (cc, name))
        else:
            bits = int(root.get('%sCapP%d:%d' % (prefix, n, j)), 16)
            points.append(' %d=%.2g' % (cc, struct.unpack('>f', struct.pack('>I', bits))[0]))
        j += 1
    if points:
        text += ' Captured' + ','.join(points)
    choices = int(get('NEC') or 0)
    if choices > 0 and choices != 9999888:
        text += ' (%d choices)' % choices
    for key, word in (('LearnFlex', ' Flex-Learn'), ('LearnInverted', ' Inverted'), ('LearnToggled', ' Toggled')):
        if int(get(key) or 0):
            text += word
    return text
found = []
n = 0
while root.get('VolMidiLearnIDnum%d' % n) is not None:
    found.append(describe('Vol', n))
    n += 1
with open(expected_path, 'wb') as f:
    f.write(('Unlearn' + ';'.join(' ' + d for d in found[:9])).encode('iso-8859-1'))
)PY";

TEST_F(ContextMenuFixture, UnlearnListsTheLearnsOfALearnFileInFileOrder)
{
    const std::string dir = brastel::test::makeTempDir("midilrn");
    const std::string script = dir + "/write_learns.py";
    const std::string file = dir + "/Keyboard.midiLrn";
    const std::string expectedFile = dir + "/unlearn.txt";
    ASSERT_TRUE(brastel::test::writeFileBytes(script, kLearnFileWriter));
    std::string said;
    // Error output is joined to normal output so that a failing script's traceback appears in the
    // test message. Both paths are quoted for the shell.
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "' '" + file + "' '" +
                                            expectedFile + "' 2>&1",
                                        &said),
              0)
        << said;

    XmlDocument doc;
    doc.path.assign(file.c_str());
    XmlElement top;
    ASSERT_TRUE(doc.load(top));
    XmlElement learns;
    // The first child of the loaded top element is the MidiLearns element that carries the
    // attributes.
    ASSERT_TRUE(top.nextChild(learns));
    // Both calls read the same element and pick their attributes by key prefix. The seven learns
    // under "Vol" go to parameter 88 and the single one under "Pan" to 95.
    master->readLearnAttributes(learns, "Vol", 88);
    master->readLearnAttributes(learns, "Pan", 95);

    ParameterControl* control = place(88);
    rightClick(control, -1);
    // The comparison is on raw ISO-8859-1 bytes, so the accented capture name must come through
    // unchanged. The script's text includes "Note C#0" for note 61 and "NRPN 1,234" with a
    // thousands separator. Seven learns stay below the limit of nine.
    const std::string expected = brastel::test::readFileBytes(expectedFile);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(title(13), expected);
    EXPECT_TRUE(enabled(13));
    // The volume's host automation id from the file shows as its own entry.
    EXPECT_EQ(title(11), "Host Automation ID: 3");
    // The other parameter keeps its own learn.
    rightClick(place(95), -1);
    EXPECT_EQ(title(13), "Unlearn CC 10");
}

TEST_F(ContextMenuFixture, HostAutomationIsEnabledOnceAndThenShowsItsId)
{
    const int index = 88;
    ParameterControl* control = place(index);
    // Id 0 is taken by another parameter: the next free one is given.
    ASSERT_NE(master->addLearn(95, kLearnKindHostAutomation, 0, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    rightClick(control, 11);
    ASSERT_EQ(window->hints.size(), 1u);
    EXPECT_EQ(window->hints[0].text, name(index) + " Automated, ID=1");
    EXPECT_FALSE(window->hints[0].connector);
    EXPECT_EQ(master->findHostAutomationId(index), 1);
    // The second click shows the lasting state: the entry's title has turned into the id and is
    // greyed, so the same parameter cannot be given a second id from here.
    rightClick(control, -1);
    EXPECT_EQ(title(11), "Host Automation ID: 1");
    EXPECT_FALSE(enabled(11));
    EXPECT_EQ(title(13), "Unlearn Host Automation ID: 1");
}

// The typed text, the parameter, and the display it must end on (empty: unchanged).
struct Typed {
    int partParameter;
    const char* text;
    const char* shown;
};

TEST_F(ContextMenuFixture, ATypedNumberSetsTheValueWhoseDisplayShowsIt)
{
    // Numbers beyond the display's range end at the nearer end, also on a falling display: 20 on a
    // display from 10 to 0 gives "10.00", the value 0. Text that is no number, or not finite once
    // read, changes nothing; 1e999 is too large for a float.
    const Typed cases[] = {
        {kRising, "37", "37.0 %"},          {kRising, "62.5", "62.5 %"},
        {kRising, "500", "100.0 %"},        {kRising, "-5", "0.0 %"},
        {kFalling, "2.5", "2.50"},          {kFalling, "7.25", "7.25"},
        {kFalling, "20", "10.00"},          {kFalling, "-3", "0.00"},
        {kStepped, "3", "3"},               {kStepped, "0", "0"},
        {kStepped, "9", "4"},               {kOffAtZero, "-30", "-30.0 dB"},
        {kOffAtZero, "-59.5", "-59.5 dB"},  {kOffAtZero, "-100", "OFF"},
        {kRising, "abc", ""},               {kRising, "nan", ""},
        {kRising, "inf", ""},               {kFalling, "1e999", ""},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partParameter << " '" << c.text << "'");
        const int index = kFirst + c.partParameter;
        // Every row starts from the middle, where the displays read 50.0 %, 5.00, 2 and -30.0 dB.
        // The rejected texts must leave exactly that.
        master->setParameter(index, 0, 1, 0.5f);
        const std::string before = display(index);
        ParameterControl* control = place(index);
        rightClick(control, 1);
        TextEditField* field = window->valueEntryField();
        ASSERT_TRUE(field->isVisible());
        // 140 wide, 40 to the left of the control, at its top.
        const kit::Rect r = control->frameRect();
        // The focused field stands 3 units taller at both edges while it is edited.
        EXPECT_TRUE(field->isEnlarged());
        EXPECT_EQ(field->getViewSize().left, r.left - 40);
        // Three is added to the field's top to undo the enlargement, which moves its upper edge
        // above the control.
        EXPECT_EQ(field->getViewSize().top + 3, r.top);
        EXPECT_EQ(field->getViewSize().width(), 140);
        // The field opens with the full display text, unit included, so the user can edit what was
        // shown.
        EXPECT_EQ(field->getEditText(), before);
        // The user clears the text, types and presses Return.
        for (std::size_t k = 0; k < before.size(); ++k)
            driver->key(0, kit::kKeyBack);
        driver->typeText(c.text);
        driver->key(0, kit::kKeyReturn);
        EXPECT_FALSE(field->isVisible());
        EXPECT_EQ(display(index), c.shown[0] ? std::string(c.shown) : before);
    }
}

TEST_F(ContextMenuFixture, TheSearchEndsOnDisplaysThatCannotBeInverted)
{
    // A display that falls and rises again: not found, and no field opens for it.
    EXPECT_EQ(window->findValueFor(kFirst + kValley, 0.4f, 0.0f, 1.0f), kNotFound);
    ParameterControl* valley = place(kFirst + kValley);
    // The entry itself is enabled and gets chosen; it is the choice that declines to open the
    // field. Greying is therefore not what keeps the user from typing here.
    rightClick(valley, 1);
    EXPECT_FALSE(window->valueEntryField()->isEditing());
    // A display without a number.
    EXPECT_EQ(window->findValueFor(kFirst + kWordOnly, 1.0f, 0.0f, 1.0f), kNotFound);
    rightClick(place(kFirst + kWordOnly), 1);
    EXPECT_FALSE(window->valueEntryField()->isEditing());
    // Numbers that are not finite.
    EXPECT_EQ(window->findValueFor(kFirst + kRising, std::nanf(""), 0.0f, 1.0f), kNotFound);
    EXPECT_EQ(window->findValueFor(kFirst + kRising, INFINITY, 0.0f, 1.0f), kNotFound);
    // The bounds of the search are checked as well as the wanted number; an infinite upper bound
    // ends as not found.
    EXPECT_EQ(window->findValueFor(kFirst + kRising, 30.0f, 0.0f, INFINITY), kNotFound);
    // The lowest value shows "OFF": the search reads 0.004 there and still finds 0.
    EXPECT_EQ(window->findValueFor(kFirst + kOffAtZero, -59.8f, 0.0f, 1.0f), 0.0f);
}

TEST_F(ContextMenuFixture, EveryLearnChoiceArmsTheTableAndHintsAtTheControl)
{
    const int index = 88;
    const std::string label = name(index);
    struct Case {
        int position;
        int kind;
        int inverted;
        int number;
        const char* hint;
    };
    const Case cases[] = {
        {6, kLearnKindController, 0, 7, "Touch HW control for "},
        {7, kLearnKindController, 1, 8, "Touch HW control for "},
        {8, kLearnKindNote, 0, 60, "Play note for "},
        {9, kLearnKindNote, 1, 61, "Play note for "},
        {10, kLearnKindProgram, 0, 5, "Touch HW control for "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Each row needs an empty slot, since the result is read at index 0 and a learn left from
        // the row before would be found there instead.
        master->removeLearnsOfTarget(index, nullptr, 0);
        window->hints.clear();
        // The program change entry is greyed for kind 0, so that row needs a control of kind 1.
        // The choice count is set for the first row alone, which lets the other rows prove that it
        // stays 0.
        ParameterControl* control = place(index, c.position == 10 ? 1 : 0);
        control->choices = c.position == 6 ? 4 : 0;
        rightClick(control, c.position);
        EXPECT_TRUE(master->isArmed());
        ASSERT_EQ(window->hints.size(), 1u);
        EXPECT_EQ(window->hints[0].text, c.hint + label);
        EXPECT_EQ(window->hints[0].anchorTop, control->frameRect().top);
        EXPECT_FALSE(window->hints[0].persistent);
        // A learn hint points at the control with the connector line. The hints after Unlearn,
        // host automation and the endless switch come without it.
        EXPECT_TRUE(window->hints[0].connector);
        // The next event of the armed kind completes the learn; another kind does not.
        const int otherKind = c.kind == kLearnKindNote ? kLearnKindController : kLearnKindNote;
        // The number is the same as in the completing event, so it is the kind alone that makes
        // the table pass this one by.
        master->defineStep(0, c.number, otherKind, 100, 0, 0);
        MidiLearn learn;
        EXPECT_FALSE(learnOf(index, 0, learn));
        master->defineStep(0, c.number, c.kind, 100, 0, 0);
        // The pending notices are delivered before the table is read, as the tests do after every
        // event that completes a learn.
        master->deliverPendingNotices();
        ASSERT_TRUE(learnOf(index, 0, learn));
        EXPECT_EQ(learn.kind, c.kind);
        EXPECT_EQ(learn.number, c.number);
        EXPECT_EQ(learn.inverted, c.inverted);
        // A chooser's choice count goes with a CC learn.
        EXPECT_EQ(learn.choiceCount, c.position == 6 ? 4 : 0);
        // One event uses up the armed state. A second event would not add another learn.
        EXPECT_FALSE(master->isArmed());
    }
}

TEST_F(ContextMenuFixture, CaptureChoicesArmCapturesAndDeleteOnlyAfterTheQuestion)
{
    const int index = 382;
    const std::string label = name(index);
    ParameterControl* control = place(index);
    // This is the value the capture must remember. The controller's position, 40, and the
    // parameter's value, 0.25, are stored side by side in one capture point.
    master->setParameter(index, 0, 1, 0.25f);

    rightClick(control, 16);  // MIDI Capture Learn
    ASSERT_EQ(window->hints.size(), 1u);
    EXPECT_EQ(window->hints[0].text, "Capture HW control for " + label);
    EXPECT_TRUE(window->hints[0].connector);
    master->defineStep(0, 21, kLearnKindController, 40, 0, 0);
    master->deliverPendingNotices();
    MidiLearn learn;
    ASSERT_TRUE(learnOf(index, 0, learn));
    EXPECT_EQ(learn.number, 21);
    EXPECT_EQ(learn.activation, 0);
    ASSERT_EQ(learn.capturePointCount(), 1);
    EXPECT_EQ(learn.getCapturePoint(0)->value, 40);
    EXPECT_NEAR(learn.getCapturePoint(0)->paramValue, 0.25f, 1e-6f);

    // Capture Delete asks first; Cancel keeps the point.
    window->hints.clear();
    // Button 1 is Cancel and button 0 is OK. The menu answer is used up first, then the button
    // answers the caution panel.
    rightClick(control, 17, 1);
    ASSERT_FALSE(panels().empty());
    // Title, colon and the start of the message make up exactly 42 characters; the rest of the
    // wording is left open.
    EXPECT_EQ(panels().back().substr(0, 42), "Caution: This will delete a single capture");
    ASSERT_TRUE(learnOf(index, 0, learn));
    EXPECT_EQ(learn.capturePointCount(), 1);
    EXPECT_TRUE(window->hints.empty());
    // OK deletes the point at the parameter's present value.
    rightClick(control, 17, 0);
    ASSERT_TRUE(learnOf(index, 0, learn));
    // Deleting the last point leaves the learn itself in the table, now without capture points,
    // which is why it can still be read above.
    EXPECT_EQ(learn.capturePointCount(), 0);
    // Nothing left to delete: the notice says so.
    rightClick(control, 17, 0);
    EXPECT_EQ(panels().back(), "Notice: Unable to delete the capture-learn");

    // Capture Activation Learn: an activation capture, no hint.
    master->removeLearnsOfTarget(index, nullptr, 0);
    window->hints.clear();
    rightClick(control, 18);
    EXPECT_TRUE(window->hints.empty());
    master->defineStep(0, 22, kLearnKindController, 90, 0, 0);
    master->deliverPendingNotices();
    ASSERT_TRUE(learnOf(index, 0, learn));
    EXPECT_EQ(learn.activation, 1);

    // A control with named choices captures its current choice by name.
    master->removeLearnsOfTarget(index, nullptr, 0);
    // This special count tells the capture to store the name of the choice. It is kept in the
    // learn as well, where the title of a plain learn would give a number of choices.
    control->choices = kLearnNamedChoices;
    control->choiceName = "Saw";
    rightClick(control, 16);
    master->defineStep(0, 23, kLearnKindController, 64, 0, 0);
    master->deliverPendingNotices();
    ASSERT_TRUE(learnOf(index, 0, learn));
    EXPECT_EQ(learn.choiceCount, kLearnNamedChoices);
    ASSERT_EQ(learn.capturePointCount(), 1);
    EXPECT_STREQ(learn.getCapturePoint(0)->name.text(), "Saw");
}

TEST_F(ContextMenuFixture, ResetCopyEndlessAndTheReportChoices)
{
    const int index = 88;
    ParameterControl* control = place(index);
    control->setDefaultValue(0.75f);
    // The engine's parameter and the control's own value are both moved away from the default, so
    // the checks below prove that the reset reaches the two of them.
    master->setParameter(index, 0, 1, 0.2f);
    control->setValue(0.2f);
    rightClick(control, 0);
    EXPECT_FLOAT_EQ(master->getParameter(index), 0.75f);
    EXPECT_FLOAT_EQ(control->getValue(), 0.75f);

    // Copying learns: a master parameter, then a part parameter outside the layers.
    rightClick(control, 15);
    EXPECT_EQ(panels().back(),
              "Notice: Copy learns only works on per-part parameters.  This is not a per-part parameter.");
    rightClick(place(kFirst + kRising), 15);
    EXPECT_EQ(panels().back(),
              "Notice: Copy learns only works on per-layer parameters.  This is not a per-layer parameter.");

    // Endless: a learn that is no CC learn gives the notice; with two, both flip together.
    ASSERT_NE(master->addLearn(index, kLearnKindNote, 60, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    // The note learn keeps the entry enabled, yet there is no controller learn to switch, so the
    // choice ends in a notice.
    rightClick(control, 19);
    EXPECT_EQ(panels().back(), "Notice: Could not find a MIDI learning to toggle endless behavior");
    ASSERT_NE(master->addLearn(index, kLearnKindController, 7, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    ASSERT_NE(master->addLearn(index, kLearnKindController, 8, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    window->hints.clear();
    rightClick(control, 19);
    ASSERT_EQ(window->hints.size(), 1u);
    EXPECT_EQ(window->hints[0].text, "Endless changed to On");
    EXPECT_FALSE(window->hints[0].connector);
    MidiLearn a, b;
    ASSERT_TRUE(learnOf(index, 1, a));
    ASSERT_TRUE(learnOf(index, 2, b));
    EXPECT_EQ(a.kind, kLearnKindController);
    EXPECT_EQ(b.kind, kLearnKindController);
    EXPECT_EQ(a.endless, 1);
    EXPECT_EQ(b.endless, 1);
    rightClick(control, 19);
    // The hints were not cleared before this second switch, so the latest one is at the back.
    EXPECT_EQ(window->hints.back().text, "Endless changed to Off");

    window->calls.clear();
    rightClick(control, 14);
    EXPECT_EQ(window->calls, std::vector<std::string>{"report"});
}

TEST_F(ContextMenuFixture, ARangeHandleUnlearnsAndDeletesItsOwnLearnAndCapture)
{
    // A range handle is spread over two neighbouring parameters: this one holds the range learn
    // and tag - 1 holds the capture. Both are tied together by using the same controller number.
    const int tag = kFirst + 33;
    kit::Control* handle = window->handles[1];
    // Gives the handle its pair of learns, both on controller 40. The capture point is stored at
    // the parameter value for index 1, the index of the handle in the window. The lambda returns
    // nothing, as the fatal assertions inside it require.
    auto learnHandle = [&] {
        MidiLearn* capture = master->addLearn(tag - 1, kLearnKindController, 40, 0, 0, 0, 0, 0, nullptr, 0, 0);
        ASSERT_NE(capture, nullptr);
        capture->addCapturePoint(5, indexToParameterValue(1), nullptr, -1, 0, nullptr);
        ASSERT_NE(master->addLearn(tag, kLearnKindController, 40, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    };
    // Prepares the menu for a control without a click, by naming the target and making the two
    // popup calls. The target is cleared again so that it cannot affect a later preparation.
    auto openFor = [&](kit::Control* target) {
        menu->targetView = target;
        window->onMenuPopup(menu, 0);
        window->onMenuPopup(menu, 1);
        menu->targetView = nullptr;
    };
    MidiLearn left;
    learnHandle();
    // A learn of another controller on the range parameter is not the handle's.
    ASSERT_NE(master->addLearn(tag, kLearnKindController, 41, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    openFor(handle);
    EXPECT_EQ(title(13), "Unlearn CC 40");
    EXPECT_TRUE(enabled(13));

    // Unlearn takes the handle's learn and its capture, and leaves the other learn.
    window->onContextMenuChoice(handle, 11);
    EXPECT_FALSE(learnOf(tag - 1, 0, left));
    // With the learn on controller 40 gone, the one on 41 has moved up to index 0, and index 1 is
    // empty.
    ASSERT_TRUE(learnOf(tag, 0, left));
    EXPECT_EQ(left.number, 41);
    EXPECT_FALSE(learnOf(tag, 1, left));

    // Capture Delete on a handle resets both without asking.
    learnHandle();
    // The count is taken before the choice so that any panel it raised would show as a difference.
    const std::size_t shown = panels().size();
    window->onContextMenuChoice(handle, 15);
    EXPECT_EQ(panels().size(), shown);
    EXPECT_FALSE(learnOf(tag - 1, 0, left));
    ASSERT_TRUE(learnOf(tag, 0, left));
    EXPECT_EQ(left.number, 41);

    // Capture Learn on a handle sends its state to the host side first: on, as 1.
    handle->setValue(0.7f);
    master->setParameter(tag, 0, 1, 0.3f);
    window->onContextMenuChoice(handle, 14);
    EXPECT_FLOAT_EQ(master->getParameter(tag), 1.0f);
    EXPECT_TRUE(master->isArmed());
    // The same choice with the handle at 0 must send 0, which shows that the state is sent each
    // time and not just switched on.
    handle->setValue(0.0f);
    window->onContextMenuChoice(handle, 14);
    EXPECT_FLOAT_EQ(master->getParameter(tag), 0.0f);
}

TEST_F(ContextMenuFixture, ANegativeTagMakesEveryChoiceANoOp)
{
    ParameterControl* control = place(-5, 0);
    control->viewKind = 0;  // a parameter control's kind, with no parameter behind it
    const int before = master->learnCount();
    // These positions cover the CC, note, automation, Unlearn, capture, activation and endless
    // entries. Each click must leave no hint and no armed learn.
    for (int position : {6, 8, 11, 13, 16, 18, 19}) {
        rightClick(control, position);
        EXPECT_TRUE(window->hints.empty()) << position;
        EXPECT_FALSE(master->isArmed()) << position;
    }
    // Comparing the table's size catches a learn stored under the negative tag, which a lookup by
    // parameter might not reveal.
    EXPECT_EQ(master->learnCount(), before);
    EXPECT_EQ(title(13), "Unlearn");
    EXPECT_FALSE(enabled(13));
    EXPECT_TRUE(panels().empty());
}

} // namespace parametermenutest
