// The MIDI pattern drag view and the file drag view: each file the view writes is read
// back by midicsv and by python3-mido, whose events, division, tempo and time
// signature must be what the pattern holds; presses go through an editor frame, whose
// recorded mouse-down the platform's file drag receives with the path.
#include "EditorFrame.h"
#include "FileDrag.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "MidiFileReaders.h"
#include "MidiPatternDragView.h"
#include "PlatformStandIn.h"
#include "SliceSequence.h"
#include "TestSupport.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

namespace middragview {

using namespace midifilereaders;

struct Step {
    int begin;
    int end;
    int note;
    int velocity;
};

SliceSequence makePattern(const std::vector<Step>& steps, int endTick, float tempo = 120.0f, int ticksPerQuarter = 96,
                          int numerator = 4, int denominator = 4)
{
    std::vector<int> begins, ends, notes, velocities;
    for (const Step& s : steps) {
        begins.push_back(s.begin);
        ends.push_back(s.end);
        notes.push_back(s.note);
        velocities.push_back(s.velocity);
    }
    begins.push_back(endTick);
    ends.push_back(endTick);
    notes.push_back(-1);
    velocities.push_back(0);
    return SliceSequence(false, begins.data(), ends.data(), notes.data(), int(steps.size()), tempo, ticksPerQuarter,
                         numerator, denominator, velocities.data(), nullptr);
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string temporaryFile(const std::string& name)
{
    SimpleString out;
    temporaryPath(out, name.c_str());
    return out.text();
}

struct ExportCase {
    const char* what;
    std::vector<Step> steps;
    int endTick;
    int baseNote;
    int channel;
    bool channelZero;
    bool command;
    bool singleNote;
    float tickScale;
    std::vector<Note> expected;
    int expectedChannel;
};

TEST(MidiPatternDragView, WritesThePatternsNotesAsBothReadersSeeThem)
{
    const std::vector<Step> five = {{0, 24, 0, 100}, {24, 48, 4, 90}, {48, 72, 7, 80}, {72, 96, 12, 70}};
    const std::vector<ExportCase> cases = {
        // Five steps (the end included): four notes, the fourth 2 ticks short.
        {"four of five steps", five, 96, 48, 0, true, false, true, 1.0f,
         {{0, 24, 48, 100}, {24, 48, 52, 90}, {48, 72, 55, 80}, {72, 94, 60, 70}}, 0},
        // Command with channel 3 and channel zero off: channel 11, every note.
        {"command adds eight", five, 96, 48, 3, false, true, true, 1.0f,
         {{0, 24, 48, 100}, {24, 48, 52, 90}, {48, 72, 55, 80}, {72, 94, 60, 70}}, 11},
        // Channel 12 with command wraps to 4 and stays a channel.
        {"command wraps", {{0, 10, 1, 64}, {10, 20, 2, 65}}, 20, 60, 12, false, true, true, 1.0f,
         {{0, 10, 61, 64}, {10, 18, 62, 65}}, 4},
        // Channel zero overrides the view's channel and the command key.
        {"channel zero", {{0, 10, 1, 64}, {10, 20, 2, 65}}, 20, 60, 9, true, true, true, 1.0f,
         {{0, 10, 61, 64}, {10, 18, 62, 65}}, 0},
        // Absolute and relative keys: -40 is key 40 whatever the base, 5 over 48 is 53.
        {"keys", {{0, 10, -40, 100}, {10, 20, 5, 100}, {20, 30, -40, 100}}, 30, 48, 0, true, false, true, 1.0f,
         {{0, 10, 40, 100}, {10, 20, 53, 100}, {20, 28, 40, 100}}, 0},
        // Single-note export: channel zero off, command off and the single note on.
        {"single note", five, 96, 48, 5, false, false, true, 1.0f, {{0, 94, 60, 100}}, 5},
        // The single note off: every note on the view's channel.
        {"single note off", five, 96, 48, 5, false, false, false, 1.0f,
         {{0, 24, 48, 100}, {24, 48, 52, 90}, {48, 72, 55, 80}, {72, 94, 60, 70}}, 5},
        // Times divided by the tick scale and cut to whole ticks.
        {"tick scale", {{0, 25, 0, 100}, {25, 51, 2, 100}}, 51, 60, 0, true, false, true, 2.0f,
         {{0, 12, 60, 100}, {12, 23, 62, 100}}, 0},
        // A last note shorter than 3 ticks still ends after it starts.
        {"short last note", {{0, 10, 0, 100}, {10, 11, 2, 100}}, 11, 60, 0, true, false, true, 1.0f,
         {{0, 10, 60, 100}, {10, 11, 62, 100}}, 0},
        // One note: also the last.
        {"one note", {{5, 40, 0, 127}}, 48, 36, 0, true, false, true, 1.0f, {{5, 38, 36, 127}}, 0},
    };
    kittest::KitScope scope;
    const std::string folder = brastel::test::makeTempDir("middrag");
    int n = 0;
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.what);
        MidiPatternDragView view(0, 0, 34, 24, c.channel, nullptr, c.channelZero);
        view.setSingleNote(c.singleNote, 60);
        view.setTickScale(c.tickScale);
        const SliceSequence pattern = makePattern(c.steps, c.endTick, 132.5f, 96, 4, 4);
        view.setPattern("Arp", &pattern, c.baseNote, 0.0f);
        const std::string path = folder + "/case" + std::to_string(n++) + ".mid";
        ASSERT_TRUE(view.writeMidiFile(c.command, path.c_str()));
        // A given path leaves the view's own path alone.
        EXPECT_TRUE(view.path().isEmpty());
        expectFile(path, 96, 132.5, 4, 4, expectedEvents(c.expected, c.expectedChannel));
    }
}

TEST(MidiPatternDragView, DivisionTempoAndSignatureAreThePatterns)
{
    kittest::KitScope scope;
    const std::string folder = brastel::test::makeTempDir("middragtime");
    struct Timing {
        float tempo;
        int ticksPerQuarter;
        int numerator;
        int denominator;
    };
    for (const Timing& t : {Timing{93.75f, 480, 3, 4}, Timing{174.0f, 4608, 7, 8}, Timing{60.0f, 24, 6, 8}}) {
        SCOPED_TRACE(t.ticksPerQuarter);
        MidiPatternDragView view(0, 0, 34, 24, 0, nullptr, true);
        const SliceSequence pattern =
            makePattern({{0, t.ticksPerQuarter / 2, 0, 100}, {t.ticksPerQuarter, 2 * t.ticksPerQuarter, 3, 90}},
                        4 * t.ticksPerQuarter, t.tempo, t.ticksPerQuarter, t.numerator, t.denominator);
        view.setPattern("Arp", &pattern, 60, 0.0f);
        const std::string path = folder + "/t" + std::to_string(t.ticksPerQuarter) + ".mid";
        ASSERT_TRUE(view.writeMidiFile(false, path.c_str()));
        const int q = t.ticksPerQuarter;
        expectFile(path, q, t.tempo, t.numerator, t.denominator,
                   expectedEvents({{0, q / 2, 60, 100}, {q, 2 * q - 2, 63, 90}}, 0));
    }
}

TEST(MidiPatternDragView, NoPatternOrFewerThanTwoStepsWritesNothing)
{
    kittest::KitScope scope;
    const std::string folder = brastel::test::makeTempDir("middragnone");
    MidiPatternDragView view(0, 0, 34, 24, 0, nullptr, true);
    EXPECT_FALSE(view.writeMidiFile(false, (folder + "/none.mid").c_str()));
    const SliceSequence empty(1);  // the end marker alone
    ASSERT_EQ(empty.count(), 1);
    view.setPattern("Arp", &empty, 60, 0.0f);
    EXPECT_TRUE(view.hasPattern());
    EXPECT_FALSE(view.writeMidiFile(false, (folder + "/empty.mid").c_str()));
    const SliceSequence one = makePattern({{0, 10, 0, 100}}, 20);
    view.setPattern(nullptr, &one, 60, 0.0f);
    view.setPattern(nullptr, nullptr, 60, 0.0f);  // cleared
    EXPECT_FALSE(view.hasPattern());
    EXPECT_FALSE(view.writeMidiFile(false, (folder + "/cleared.mid").c_str()));
    for (const char* name : {"none.mid", "empty.mid", "cleared.mid"})
        EXPECT_FALSE(exists(folder + "/" + name)) << name;
}

TEST(MidiPatternDragView, SettersKeepWhatTheyAreGiven)
{
    kittest::KitScope scope;
    MidiPatternDragView view(0, 0, 34, 24, 2, nullptr, false);
    EXPECT_FLOAT_EQ(view.tickScale(), 1.0f);
    EXPECT_FLOAT_EQ(view.extraValue(), 120.0f);
    view.setTickScale(0.01f);
    EXPECT_FLOAT_EQ(view.tickScale(), 0.1f);
    view.setTickScale(std::nanf(""));
    EXPECT_FLOAT_EQ(view.tickScale(), 0.1f);
    view.setTickScale(3.0f);
    EXPECT_FLOAT_EQ(view.tickScale(), 3.0f);
    const SliceSequence pattern = makePattern({{0, 10, 0, 100}, {10, 20, 1, 100}}, 20);
    view.setPattern("Groove One", &pattern, 36, 7.5f);
    EXPECT_STREQ(view.text(), "Groove One");
    EXPECT_EQ(view.baseNote(), 36);
    EXPECT_FLOAT_EQ(view.extraValue(), 7.5f);
    EXPECT_EQ(view.pattern().count(), 3);
    // No text keeps the label's.
    view.setPattern(nullptr, &pattern, 40, 1.0f);
    EXPECT_STREQ(view.text(), "Groove One");
    EXPECT_EQ(view.baseNote(), 40);
}

// The press: listener told, the file written once to the temporary folder under the
// label's name, dragged from the press's point by the frame's recorded mouse-down.
struct Listener : kit::ControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        controls.push_back(control);
        if (auto* files = dynamic_cast<FileDragView*>(control))
            files->setPath(give.c_str());
    }
    std::vector<kit::Control*> controls;
    std::string give;
};

struct Drag {
    std::string path;
    void* view;
    void* event;
};

struct DragScope {
    DragScope()
    {
        setFileDragEnabled(1);
        platformSetFileDragHook([this](const char* path, void* view, void* event) {
            drags.push_back({path, view, event});
            return true;
        });
    }
    ~DragScope()
    {
        platformSetFileDragHook(nullptr);
        setFileDragEnabled(0);
        recordEditorMouseDown(nullptr, nullptr);
    }
    std::vector<Drag> drags;
};

TEST(MidiPatternDragView, APressWritesOnceAndDragsTheSameFileUntilThePathIsCleared)
{
    kittest::KitScope scope;
    DragScope dragging;
    EditorFrame frame(kit::Rect(0, 0, 200, 100), nullptr, nullptr);
    Listener listener;
    auto* view = new MidiPatternDragView(50, 40, 34, 24, 0, &listener, true);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    const SliceSequence first = makePattern({{0, 24, 0, 100}, {24, 48, 7, 100}}, 48);
    view->setPattern("Capture 1", &first, 60, 0.0f);
    const std::string file = temporaryFile("Capture 1.mid");
    ASSERT_FALSE(exists(file));

    driver.mouseDown(60, 50);
    driver.mouseUp(60, 50);
    ASSERT_EQ(listener.controls.size(), 1u);
    EXPECT_EQ(listener.controls[0], view);
    EXPECT_STREQ(view->path().text(), file.c_str());
    ASSERT_EQ(dragging.drags.size(), 1u);
    EXPECT_EQ(dragging.drags[0].path, file);
    EXPECT_EQ(dragging.drags[0].view, &frame);
    EXPECT_EQ(dragging.drags[0].event, &frame.lastMouseDown());
    EXPECT_EQ(frame.lastMouseDown().window, kit::Point(60, 50));
    EXPECT_EQ(view->dragStart(), kit::Point(60, 50));
    expectFile(file, 96, 120.0, 4, 4, expectedEvents({{0, 24, 60, 100}, {24, 46, 67, 100}}, 0));

    // A new pattern without setPath: the second press drags the first file unchanged.
    const std::string before = brastel::test::readFileBytes(file);
    const SliceSequence second = makePattern({{0, 12, 1, 50}, {12, 24, 2, 50}, {24, 36, 3, 50}}, 48);
    view->setPattern(nullptr, &second, 60, 0.0f);
    driver.mouseDown(70, 55);
    driver.mouseUp(70, 55);
    ASSERT_EQ(dragging.drags.size(), 2u);
    EXPECT_EQ(dragging.drags[1].path, file);
    EXPECT_EQ(view->dragStart(), kit::Point(70, 55));
    EXPECT_EQ(brastel::test::readFileBytes(file), before);
    EXPECT_EQ(listener.controls.size(), 2u);

    // An empty path has the next press write the pattern of now.
    view->setPath("");
    driver.mouseDown(60, 50);
    driver.mouseUp(60, 50);
    ASSERT_EQ(dragging.drags.size(), 3u);
    EXPECT_EQ(dragging.drags[2].path, file);
    expectFile(file, 96, 120.0, 4, 4,
               expectedEvents({{0, 12, 61, 50}, {12, 24, 62, 50}, {24, 34, 63, 50}}, 0));

    // A path set by the owner is dragged as it is, nothing written.
    view->setPath("/elsewhere/take.mid");
    driver.mouseDown(60, 50);
    ASSERT_EQ(dragging.drags.size(), 4u);
    EXPECT_EQ(dragging.drags[3].path, "/elsewhere/take.mid");
}

TEST(MidiPatternDragView, ThePressCommandKeyReachesTheExport)
{
    kittest::KitScope scope;
    DragScope dragging;
    EditorFrame frame(kit::Rect(0, 0, 200, 100), nullptr, nullptr);
    auto* view = new MidiPatternDragView(0, 0, 34, 24, 6, nullptr, false);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    const SliceSequence pattern = makePattern({{0, 24, 0, 100}, {24, 48, 7, 90}}, 48);
    view->setPattern("Cmd", &pattern, 60, 0.0f);
    driver.mouseDown(10, 10, kit::kLButton | kit::kCommand);
    ASSERT_EQ(dragging.drags.size(), 1u);
    expectFile(dragging.drags[0].path, 96, 120.0, 4, 4,
               expectedEvents({{0, 24, 60, 100}, {24, 46, 67, 90}}, 14));
    // Without it: the single held note on channel 6.
    view->setPath("");
    driver.mouseDown(10, 10);
    ASSERT_EQ(dragging.drags.size(), 2u);
    expectFile(dragging.drags[1].path, 96, 120.0, 4, 4, expectedEvents({{0, 46, 60, 100}}, 6));
}

TEST(MidiPatternDragView, NoFileNoDrag)
{
    kittest::KitScope scope;
    DragScope dragging;
    EditorFrame frame(kit::Rect(0, 0, 200, 100), nullptr, nullptr);
    Listener listener;
    auto* view = new MidiPatternDragView(0, 0, 34, 24, 0, &listener, true);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    driver.mouseDown(10, 10);  // no pattern
    const SliceSequence endOnly(1);
    view->setPattern("Nothing", &endOnly, 60, 0.0f);
    driver.mouseDown(10, 10);  // a pattern of one step
    EXPECT_EQ(listener.controls.size(), 2u);
    EXPECT_TRUE(dragging.drags.empty());
    EXPECT_TRUE(view->path().isEmpty());
    EXPECT_FALSE(exists(temporaryFile("Nothing.mid")));
}

// Label texts made by python3: '/', "..", leading dots, UTF-8 and an overlong name.
TEST(MidiPatternDragView, LabelTextsNameFilesOnlyInsideTheTemporaryFolder)
{
    kittest::KitScope scope;
    DragScope dragging;
    const std::string list = brastel::test::makeTempDir("middragnames") + "/names.txt";
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                        brastel::test::sourcePath("tests/gui/editor/scripts/midi_events.py") +
                                        "' --names '" + list + "'"),
              0);
    std::ifstream in(list);
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);)
        texts.push_back(line);
    ASSERT_EQ(texts.size(), 7u);
    const std::vector<std::string> expected = {
        "a_b.mid", "pattern.mid", "___.._escape.mid", "_hidden.mid", "pattern.mid", texts[5] + ".mid",
        // 150 'x' and 25 two-byte 'é' fill 200 bytes; the 26th does not fit.
        std::string(150, 'x') + [] {
            std::string e;
            for (int i = 0; i < 25; ++i)
                e += "\xc3\xa9";
            return e;
        }() + ".mid"};
    const std::string folder = temporaryFile("");
    EditorFrame frame(kit::Rect(0, 0, 200, 100), nullptr, nullptr);
    auto* view = new MidiPatternDragView(0, 0, 34, 24, 0, nullptr, true);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    const SliceSequence pattern = makePattern({{0, 24, 0, 100}, {24, 48, 7, 100}}, 48);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        view->setPath("");
        view->setPattern(texts[i].c_str(), &pattern, 60, 0.0f);
        driver.mouseDown(10, 10);
        ASSERT_EQ(dragging.drags.size(), i + 1);
        const std::string path = dragging.drags.back().path;
        EXPECT_EQ(path, temporaryFile(expected[i]));
        // Directly inside the temporary folder.
        ASSERT_EQ(path.rfind('/'), folder.size() - (folder.back() == '/' ? 1 : 0));
        EXPECT_TRUE(exists(path));
        expectFile(path, 96, 120.0, 4, 4, expectedEvents({{0, 24, 60, 100}, {24, 46, 67, 100}}, 0));
    }
    // The name set by the owner goes through the same rules.
    view->setPath("");
    view->setFileName("../Take/2");
    driver.mouseDown(10, 10);
    EXPECT_EQ(dragging.drags.back().path, temporaryFile("___Take_2.mid"));
}

TEST(FileDragView, DragsTheFileTheListenerNamesAtThePress)
{
    kittest::KitScope scope;
    DragScope dragging;
    EditorFrame frame(kit::Rect(0, 0, 200, 100), nullptr, nullptr);
    Listener listener;
    auto* view = new FileDragView(20, 20, 40, 20, &listener);
    frame.addView(view);
    kit::FrameDriver driver(&frame);
    view->setPath("/stale/path.wav");
    // The listener names nothing: the stale path is gone and nothing is dragged.
    driver.mouseDown(30, 30);
    EXPECT_EQ(listener.controls.size(), 1u);
    EXPECT_TRUE(view->path().isEmpty());
    EXPECT_TRUE(dragging.drags.empty());
    listener.give = "/samples/kick.wav";
    driver.mouseDown(35, 25);
    ASSERT_EQ(dragging.drags.size(), 1u);
    EXPECT_EQ(dragging.drags[0].path, "/samples/kick.wav");
    EXPECT_EQ(dragging.drags[0].view, &frame);
    EXPECT_EQ(view->dragStart(), kit::Point(35, 25));
}

} // namespace middragview
