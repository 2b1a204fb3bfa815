// The part editor's operations over its placeholders and a stand-in part: the
// waveform menus' names, entries and choices, the step pattern host's answers,
// the MIDI-learn pairing of a layer's voice multiplier with its type, and dropped
// files imported into the layer whose zone took them, with the report cut for
// the notice board.
#include "MidiLearn.h"
#include "MidiLearnManager.h"
#include "NoteNames.h"
#include "NoticeBoard.h"
#include "PartEditorTestSupport.h"
#include "PopupMenu.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using petest::EditorScope;

namespace peops {

// A waveform menu as the waveform panes fill it: five built-in entries (four for
// the other tables) and the custom entries after them.
std::unique_ptr<PopupMenu> waveformMenu(int entries)
{
    auto menu = std::make_unique<PopupMenu>(0, 0, nullptr, 77);
    for (int i = 0; i < entries; ++i)
        menu->addEntry(("Entry " + std::to_string(i)).c_str());
    return menu;
}

TEST(PartEditorOperations, AWaveformValueShowsItsNameAndSelectsItsEntry)
{
    EditorScope s;
    struct Case {
        int table;
        int index;
        const char* name;
        int entry;
    };
    const Case cases[] = {
        {-1, 5, "SawSquare Fat", 0}, {-1, 0, "SawSquare Bright", 1}, {-1, 3, "Triangle", 2}, {-1, 1, "Sine", 3},
        {-1, 2, "Noise", 4},         {0, 2, "Saw", 0},               {2, 1, "Triangle", 1},  {-2, 0, "Sine", 2},
        {-3, 3, "Noise", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + "/" + std::to_string(c.index));
        auto menu = waveformMenu(c.table == -1 ? 7 : 6);
        menu->selectIndex(6);
        EXPECT_EQ(s.editor->showWaveformName(indexToParameterValue(c.index), 0, menu.get(), c.table), 1);
        EXPECT_STREQ(menu->getFixedLabel(), c.name);
        EXPECT_EQ(menu->getSelectedIndex(), c.entry);
    }
    // An index of no row changes neither label nor selection; a menu without
    // entries only takes the label.
    for (int table : {-1, 1}) {
        auto menu = waveformMenu(6);
        menu->setFixedLabel("kept");
        menu->selectIndex(3);
        EXPECT_EQ(s.editor->showWaveformName(indexToParameterValue(table == -1 ? 4 : 5), 1, menu.get(), table), 0);
        EXPECT_STREQ(menu->getFixedLabel(), "kept");
        EXPECT_EQ(menu->getSelectedIndex(), 3);
    }
    auto empty = waveformMenu(0);
    EXPECT_EQ(s.editor->showWaveformName(indexToParameterValue(5), 0, empty.get(), -1), 1);
    EXPECT_STREQ(empty->getFixedLabel(), "SawSquare Fat");
    // The custom index answers 1 even without a waveform file to name.
    auto custom = waveformMenu(7);
    custom->setFixedLabel("kept");
    EXPECT_EQ(s.editor->showWaveformName(indexToParameterValue(8000), 0, custom.get(), -1), 1);
    EXPECT_STREQ(custom->getFixedLabel(), "kept");
}

TEST(PartEditorOperations, ChoosingAnEntrySendsItsWaveformsValueUnderTheTag)
{
    EditorScope s;
    struct Case {
        int table;
        int entry;
        int result;
        int index;  // -1: nothing sent
    };
    const Case cases[] = {{-1, 0, 0, 5}, {-1, 1, 0, 0}, {-1, 4, 0, 2}, {-1, 5, 5, -1}, {-1, 6, 5, -1},
                          {0, 0, 0, 2},  {1, 2, 0, 0},  {-2, 3, 0, 3}, {-3, 4, 4, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + "/" + std::to_string(c.entry));
        auto menu = waveformMenu(8);
        menu->selectIndex(c.entry);
        s.window.calls.clear();
        EXPECT_EQ(s.editor->chooseWaveform(s.P(120), menu.get(), c.table), c.result);
        if (c.index < 0) {
            EXPECT_TRUE(s.window.calls.empty());
            continue;
        }
        ASSERT_EQ(s.window.calls.size(), 1u);
        EXPECT_EQ(s.window.calls[0].what, "valueChanged");
        EXPECT_EQ(s.window.calls[0].tag, s.P(120));
        EXPECT_FLOAT_EQ(s.window.calls[0].value, indexToParameterValue(c.index));
    }
}

TEST(PartEditorOperations, ThePatternHostAnswersItsConstantsAndFollowsTheArpClock)
{
    EditorScope s;
    PatternEditorHost& host = *s.editor;
    EXPECT_EQ(host.hostQueryA(), 0);   // 16
    EXPECT_EQ(host.hostQueryB(), 1);   // 18
    EXPECT_EQ(host.hostQueryC(), 0);   // 20
    EXPECT_EQ(host.hostQueryD(), 0);   // 21
    EXPECT_EQ(host.hostScale(), 1.0f); // 26
    EXPECT_EQ(host.hostQueryE(), 9);   // 28
    for (int answer : {host.hostQueryF(), host.hostQueryG(), host.hostQueryH(), host.hostQueryI()})
        EXPECT_EQ(answer, 0);  // 31 to 34
    EXPECT_EQ(s.editor->restoresFullFrame(), 1);
    // 24: the "ArpClock" division in quarter-note beats: a quarter, an eighth
    // triplet, a dotted half.
    const std::pair<int, float> clocks[] = {{2, 1.0f}, {10, 1.0f / 3.0f}, {15, 3.0f}, {20, 0.0625f * 1.5f}};
    for (const auto& [index, beats] : clocks) {
        s.engine.setParameter(2638, 0, 0, indexToParameterValue(index));
        EXPECT_FLOAT_EQ(host.clockStepInBeats(), beats) << index;
        EXPECT_FLOAT_EQ(host.clockStepInBeats(), noteDivisionInBeats(index)) << index;
    }
    // 27: both tables whole, every other entry of the buffers left alone.
    std::int32_t buffers[2][130];
    for (auto& b : buffers)
        std::fill(std::begin(b), std::end(b), -7);
    host.copyNoteTables(buffers[0], buffers[1]);
    for (const auto& b : buffers) {
        EXPECT_EQ(std::count(b, b + 128, 0), 128);
        EXPECT_EQ(b[128], -7);
    }
}

// A layer edit pane whose synth switch shows the named page.
class ShowingLayerEdit : public PlaceholderLayerEditPane {
public:
    ShowingLayerEdit(GOControlListener* owner, int layer) : PlaceholderLayerEditPane(owner, layer) {}
    const char* shownSynthPage() const override { return shown; }
    static const char* shown;
};
const char* ShowingLayerEdit::shown = nullptr;

GOPane* makeShowingLayerEdit(const PartPaneRequest& r) { return new ShowingLayerEdit(r.owner, r.index); }

struct LearnTable : MidiLearnManager {
    LearnTable() : MidiLearnManager(nullptr) {}
    MidiLearn* learn(int target, int number, int channel)
    {
        MidiLearn* made = addLearn(target, kLearnKindController, number, channel, 0, 0, 0, 0, nullptr, 0, 0);
        notifyListeners(target, made, 1, 0);
        return made;
    }
    int countOf(int target)
    {
        int n = 0;
        while (findLearn(target, -1, -1, -1, -1, nullptr, n, 0))
            ++n;
        return n;
    }
};

TEST(PartEditorOperations, LearningAMultiplierLearnsItsTypeOnTheSameControllerWithThePageOnShow)
{
    const PartPaneMakerFunction before = registerPartPaneMaker(PartPaneKind::LayerEdit, makeShowingLayerEdit);
    struct Case {
        int part;
        int layer;
        const char* page;
        int type;
    };
    const Case cases[] = {{1, 1, "HARM", 1}, {1, 0, "GRAN", 2}, {0, 1, "FM", 0}, {0, 0, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + "/" + std::to_string(c.layer));
        ShowingLayerEdit::shown = c.page;
        EditorScope s(c.part);
        ASSERT_TRUE(s.editor->isBuilt());
        LearnTable table;
        table.addListener(s.editor);
        const int vma = s.P(c.layer ? 455 : 33);
        MidiLearn* learned = table.learn(vma, 21, 3);
        ASSERT_NE(learned, nullptr);
        MidiLearn* type = table.findLearn(vma - 1, -1, -1, -1, -1, nullptr, 0, 0);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->kind, kLearnKindController);
        EXPECT_EQ(type->number, 21);
        EXPECT_EQ(type->channel, 3);
        ASSERT_EQ(type->capturePointCount(), 1);
        EXPECT_EQ(type->getCapturePoint(0)->value, 0);
        EXPECT_FLOAT_EQ(type->getCapturePoint(0)->paramValue, indexToParameterValue(c.type));
        // Learned again on that controller: still one type learn.
        table.notifyListeners(vma, learned, 1, 0);
        EXPECT_EQ(table.countOf(vma - 1), 1);
        // Forgetting the multiplier forgets its type.
        table.removeLearnsOfTarget(vma, nullptr, 0);
        EXPECT_EQ(table.countOf(vma), 0);
        EXPECT_EQ(table.countOf(vma - 1), 0);
        table.removeListener(s.editor);
    }
    registerPartPaneMaker(PartPaneKind::LayerEdit, before);
}

TEST(PartEditorOperations, OnlyTheEditorsOwnMultipliersLearnedWithAFlagArePaired)
{
    EditorScope s(1);
    LearnTable table;
    table.addListener(s.editor);
    // A flag of 0 ends the work after the browsers.
    MidiLearn* quiet = table.addLearn(s.P(455), kLearnKindController, 30, 0, 0, 0, 0, 0, nullptr, 0, 0);
    table.notifyListeners(s.P(455), quiet, 0, 0);
    EXPECT_EQ(table.countOf(s.P(454)), 0);
    // Another part's multiplier, and a parameter beside the multiplier.
    table.learn(petest::firstParameterOf(0) + 455, 31, 0);
    table.learn(s.P(456), 32, 0);
    EXPECT_EQ(table.countOf(petest::firstParameterOf(0) + 454), 0);
    EXPECT_EQ(table.findLearn(s.P(455), -1, 32, -1, -1, nullptr, 0, 0), nullptr);
    // A learn of the multiplier with capture points: the type point sits at the
    // first of them, and each further point of the multiplier gets a type point.
    MidiLearn* captured = table.addLearn(s.P(33), kLearnKindController, 40, 2, 0, 0, 0, 0, nullptr, 0, 0);
    captured->addCapturePoint(20, 0.5f, nullptr, -1, 0, nullptr);
    captured->addCapturePoint(90, 0.9f, nullptr, -1, 0, nullptr);
    table.notifyListeners(s.P(33), captured, 1, 0);
    MidiLearn* type = table.findLearn(s.P(32), -1, 40, -1, kLearnKindController, nullptr, 0, 0);
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->capturePointCount(), 2);
    EXPECT_EQ(type->getCapturePoint(0)->value, 20);
    EXPECT_EQ(type->getCapturePoint(1)->value, 90);
    table.removeListener(s.editor);
}

TEST(PartEditorOperations, LongReportsAreCutAtThreeHundredCharacters)
{
    const std::string exact(300, 'r');
    SimpleString out;
    PartEditor::cutReport(exact.c_str(), out);
    EXPECT_EQ(std::string(out.text()), exact);
    PartEditor::cutReport((exact + "s").c_str(), out);
    EXPECT_EQ(std::string(out.text()), exact + " ...");
    PartEditor::cutReport("", out);
    EXPECT_EQ(std::string(out.text()), "");
}

// What the stand-in import saw.
struct ImportLog {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<int> layers;
    std::string report;
    std::atomic<int> calls{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> entered{false};
    static ImportLog*& current()
    {
        static ImportLog* log = nullptr;
        return log;
    }
};

void standInImport(PartEditor&, const std::vector<std::string>& paths, int layer, int, SimpleString& report)
{
    ImportLog* log = ImportLog::current();
    log->entered.store(true);
    while (log->hold.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->paths = paths;
        log->layers.push_back(layer);
    }
    report.assign(log->report.c_str());
    log->calls.fetch_add(1);
}

struct ImporterScope {
    explicit ImporterScope(ImportLog& log)
    {
        ImportLog::current() = &log;
        previous = setUserSoundImporter(standInImport);
    }
    ~ImporterScope()
    {
        setUserSoundImporter(previous);
        ImportLog::current() = nullptr;
    }
    UserSoundImporter previous;
};

bool waitFor(const std::function<bool()>& done)
{
    return brastel::test::eventually(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

TEST(PartEditorOperations, ADropOnALayerBZoneImportsIntoBAndAnywhereElseIntoA)
{
    ImportLog log;
    ImporterScope importer(log);
    EditorScope s;
    const kit::DragItems items = {{kit::DragItem::File, "/tmp/one.wav"}, {kit::DragItem::Text, "/tmp/two.aif"}};
    kit::View* zones[] = {s.editor->layerEditPane(1), s.editor->layerEditPane(1)->editPage(),
                          s.editor->layerEditPane(0), s.editor->nameBar(), s.editor, nullptr};
    const int expected[] = {1, 1, 0, 0, 0, 0};
    for (size_t z = 0; z < std::size(zones); ++z) {
        const int before = log.calls.load();
        EXPECT_EQ(s.editor->dropFiles(zones[z], items), 1);
        ASSERT_TRUE(waitFor([&] { return log.calls.load() > before; })) << z;
        std::lock_guard<std::mutex> lock(log.mutex);
        EXPECT_EQ(log.layers.back(), expected[z]) << z;
        EXPECT_EQ(log.paths, (std::vector<std::string>{"/tmp/one.wav", "/tmp/two.aif"}));
    }
}

TEST(PartEditorOperations, AnEditorGoingWhileItsDropJobRunsWaitsForItsReport)
{
    ImportLog log;
    log.report = std::string(301, 'x');
    ImporterScope importer(log);
    NoticeBoard notices;
    StandInPart engine;
    PageGroup group;
    petest::WindowStandIn window;
    PartEditorSetup setup;
    setup.firstParameter = petest::firstParameterOf(0);
    setup.engine = &engine;
    setup.pageGroup = &group;
    setup.notices = &notices;
    auto* editor = new ProductPartPane(petest::kX, petest::kY, &window, setup);
    ASSERT_TRUE(editor->isBuilt());
    log.hold.store(true);
    editor->dropFiles(editor, {{kit::DragItem::File, "/tmp/held.wav"}});
    // The editor goes while the job runs: on a busy machine the pool may take
    // a while to start it.
    EXPECT_TRUE(waitFor([&] { return log.entered.load(); })) << "the drop job never started";
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log.hold.store(false);
    });
    editor->forget();  // waits for the job
    release.join();
    EXPECT_EQ(log.calls.load(), 1);
    SimpleString text;
    ASSERT_TRUE(notices.takeNotice(1, text));
    EXPECT_EQ(std::string(text.text()), std::string(300, 'x') + " ...");
    // Without a window's update queue no busy signal reached the window.
    EXPECT_TRUE(window.calls.empty());
}

} // namespace peops
