// The part editor's operations in the product's own editor: the plug-in started by
// the test host through its entry point, its editor opened headless, the part
// editor of part 1 on show. A controller learned to layer B's voice multiplier
// through the plug-in's MIDI input also learns the multiplier's type; files with
// awkward names dropped on the window reach the import on a pool thread while the
// window hears busy on and off on the main thread and the report on the notice
// board; a waveform bundle made from sox's WAVs names the custom waveform and a
// truncated member gets the "Notice" box, and a corrupt file chosen for the place
// that holds layer A's waveform leaves the layer sounding as before; a sample put in
// at key 130 plays nothing outside the MIDI range.
#include "MasterPart.h"
#include "MidiLearn.h"
#include "ModalResponder.h"
#include "NoticeBoard.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "ProductEditorSupport.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

namespace productpartops {

constexpr int kPartOneVma = 756 + 2974 + 455;  // 4185
constexpr int kPartOneVmt = kPartOneVma - 1;

double stripStateX(int k) { return ProductMasterPane::kStripOffsetX + 245 + 33 * k + 5; }

struct Shown {
    Shown()
    {
        ok = s.open();
        if (!ok)
            return;
        s.driver->click(stripStateX(1), 55);
        s.idle(1);
        editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(1));
        ok = editor != nullptr && editor->isVisible();
    }
    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = nullptr;
    bool ok = false;
};

using producteditor::playController;

TEST(ProductPartEditorOperations, AControllerLearnedToLayerBsMultiplierAlsoLearnsItsType)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    producteditor::Session& s = shown.s;
    // The learn manager waits for the next controller, which comes through the host.
    s.master->learnTarget(kPartOneVma, nullptr, 0, nullptr);
    playController(s, 21, 90);
    s.idle(2);
    MidiLearn* vma = s.master->findLearn(kPartOneVma, -1, 21, -1, kLearnKindController, nullptr, 0, 0);
    ASSERT_NE(vma, nullptr);
    MidiLearn* vmt = s.master->findLearn(kPartOneVmt, -1, 21, -1, kLearnKindController, nullptr, 0, 0);
    ASSERT_NE(vmt, nullptr);
    EXPECT_EQ(vmt->kind, vma->kind);
    EXPECT_EQ(vmt->number, 21);
    EXPECT_EQ(vmt->channel, vma->channel);
    ASSERT_EQ(vmt->capturePointCount(), 1);
    // The placeholder layer pane shows no synth page: the unison type.
    EXPECT_FLOAT_EQ(vmt->getCapturePoint(0)->paramValue, indexToParameterValue(0));

    // Without the part editor listening, a learn of the multiplier stays alone.
    s.master->removeListener(shown.editor);
    s.master->learnTarget(kPartOneVma, nullptr, 0, nullptr);
    playController(s, 22, 90);
    s.idle(2);
    EXPECT_NE(s.master->findLearn(kPartOneVma, -1, 22, -1, kLearnKindController, nullptr, 0, 0), nullptr);
    EXPECT_EQ(s.master->findLearn(kPartOneVmt, -1, 22, -1, kLearnKindController, nullptr, 0, 0), nullptr);
    s.master->addListener(shown.editor);

    // Forgetting the multiplier forgets its type.
    s.master->removeLearnsOfTarget(kPartOneVma, nullptr, 0);
    s.idle(1);
    EXPECT_EQ(s.master->findLearn(kPartOneVmt, -1, -1, -1, -1, nullptr, 0, 0), nullptr);
}

// The window as the part editor's owner, with a record of the busy signals and
// the thread each came on.
class BusyRecorder : public GOControlListener {
public:
    explicit BusyRecorder(GOControlListener* window) : window_(window) {}
    void valueChanged(kit::DrawContext* context, kit::Control* control) override
    {
        if (control && control->getTag() == -15) {
            std::lock_guard<std::mutex> lock(mutex);
            busy.push_back(control->getValue());
            threads.push_back(std::this_thread::get_id());
        }
        if (window_)
            window_->valueChanged(context, control);
    }
    std::mutex mutex;
    std::vector<float> busy;
    std::vector<std::thread::id> threads;
    GOControlListener* window() const { return window_; }

private:
    GOControlListener* window_;
};

struct Imported {
    std::mutex mutex;
    std::vector<std::string> paths;
    int layer = -1;
    std::thread::id thread;
    std::string report;
    std::atomic<int> calls{0};
    static Imported*& current()
    {
        static Imported* log = nullptr;
        return log;
    }
};

void importStandIn(PartEditor&, const std::vector<std::string>& paths, int layer, int, SimpleString& report)
{
    Imported* log = Imported::current();
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->paths = paths;
        log->layer = layer;
        log->thread = std::this_thread::get_id();
    }
    report.assign(log->report.c_str());
    log->calls.fetch_add(1);
}

TEST(ProductPartEditorOperations, DroppedFilesAreImportedOnAPoolThreadWhileTheWindowHearsBusyOnAndOff)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    producteditor::Session& s = shown.s;
    const std::string folder = brastel::test::makeTempDir("drops");
    std::string listing;
    ASSERT_EQ(brastel::test::runCommand(
                  "python3 '" + brastel::test::sourcePath("tests/gui/main/scripts/waveform_bundle_from_wavs.py") +
                      "' names '" + folder + "'",
                  &listing),
              0);
    std::vector<std::string> made;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        made.push_back(line);
    ASSERT_EQ(made.size(), 2u);

    Imported log;
    Imported::current() = &log;
    const UserSoundImporter previous = setUserSoundImporter(importStandIn);
    BusyRecorder recorder(shown.editor->getOwner());
    shown.editor->setOwner(&recorder);
    struct OwnerBack {
        PartEditor* editor;
        BusyRecorder* recorder;
        UserSoundImporter previous;
        ~OwnerBack()
        {
            editor->setOwner(recorder->window());
            // The product's own import again, for the tests after this one.
            setUserSoundImporter(previous);
            Imported::current() = nullptr;
        }
    } back{shown.editor, &recorder, previous};

    NoticeBoard* notices = s.master;
    const std::pair<std::string, std::string> reports[] = {{std::string(300, 'a') + "b", std::string(300, 'a') + " ..."},
                                                           {std::string(300, 'c'), std::string(300, 'c')}};
    for (const auto& [report, shownText] : reports) {
        SCOPED_TRACE(report.size());
        log.report = report;
        const int before = log.calls.load();
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.busy.clear();
            recorder.threads.clear();
        }
        // Nowhere near a layer's zone, and away from the browser's list (which
        // takes drops of its own): the part area below the header.
        ASSERT_TRUE(s.driver->drop(600, 662, {{kit::DragItem::File, made[0]}, {kit::DragItem::Text, made[1]}}));
        for (int i = 0; i < 2000 && log.calls.load() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(log.calls.load(), before + 1);
        for (int i = 0; i < 200; ++i) {
            s.idle(1);
            std::lock_guard<std::mutex> lock(recorder.mutex);
            if (recorder.busy.size() >= 2)
                break;
        }
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            EXPECT_EQ(log.paths, made);
            EXPECT_EQ(log.layer, 0);
            EXPECT_NE(log.thread, std::this_thread::get_id());
        }
        std::lock_guard<std::mutex> lock(recorder.mutex);
        EXPECT_EQ(recorder.busy, (std::vector<float>{1.0f, 0.0f}));
        for (const std::thread::id& id : recorder.threads)
            EXPECT_EQ(id, std::this_thread::get_id());
        SimpleString text;
        notices->getNoticeText(1, text);
        EXPECT_EQ(std::string(text.text()), shownText);
    }
    EXPECT_EQ(setUserSoundImporter(previous), importStandIn);
}

struct Responding {
    explicit Responding(kit::ModalResponder* r)
    {
        kit::setModalResponder(r);
        kit::connectPlatformPanels();
    }
    ~Responding() { kit::setModalResponder(nullptr); }
};

TEST(ProductPartEditorOperations, ABundleFromSoxWavsNamesTheCustomWaveformAndATruncatedMemberGetsTheNotice)
{
    ASSERT_TRUE(brastel::test::haveTool("sox"));
    Shown shown;
    ASSERT_TRUE(shown.ok);
    producteditor::Session& s = shown.s;
    auto* engine = dynamic_cast<SynthEngine*>(s.master->getPartEngine(1));
    ASSERT_NE(engine, nullptr);
    SimpleString wavetables;
    engine->getWavetableFolder(wavetables);
    const std::string bundle = std::string(wavetables.text()) + "/~BundleArchives/Sox Strings";
    const std::string wavs = brastel::test::makeTempDir("soxwavs");
    const std::string script = brastel::test::sourcePath("tests/gui/main/scripts/waveform_bundle_from_wavs.py");
    for (const char* shape : {"sine 110", "square 220"}) {
        const std::string wav = wavs + "/" + std::string(shape).substr(0, 4) + ".wav";
        ASSERT_EQ(brastel::test::runCommand("sox -r 44100 -n -b 16 -c 1 '" + wav + "' synth 262144s " + shape +
                                            " vol 0.5"),
                  0);
    }
    ASSERT_EQ(brastel::test::runCommand("python3 '" + script + "' bundle '" + bundle + "' '" + wavs + "/sine.wav' '" +
                                        wavs + "/squa.wav'"),
              0);
    ASSERT_EQ(brastel::test::runCommand("python3 '" + script + "' truncate '" + bundle + "/Member 1.mrvwf' '" +
                                        bundle + "/Member 1 cut.mrvwf' 1000"),
              0);

    kit::ScriptedResponder user;
    Responding responding(&user);
    WaveformMenuHandler& handler = *shown.editor;
    EXPECT_EQ(handler.loadWaveformFile("~BundleArchives/Sox Strings/Member 0.mrvwf", 0, -1), 1);
    PopupMenu menu(0, 0, nullptr, 5, false, false, 0, 0);
    for (const char* entry : {"SawSquare Fat", "SawSquare Bright", "Triangle", "Sine", "Noise", "Sox Strings"})
        menu.addEntry(entry);
    EXPECT_EQ(handler.showWaveformName(indexToParameterValue(8000), 0, &menu, -1), 1);
    EXPECT_STREQ(menu.getFixedLabel(), "Sox Strings");
    EXPECT_TRUE(user.requests().empty());

    // Layer B's load of the truncated member is refused: the notice and nothing else.
    const float before = s.master->getParameter(756 + 2974);
    BusyRecorder recorder(nullptr);
    GOControlListener* window = shown.editor->getOwner();
    shown.editor->setOwner(&recorder);
    const int answer = handler.loadWaveformFile("~BundleArchives/Sox Strings/Member 1 cut.mrvwf", 1, -1);
    shown.editor->setOwner(window);
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].kind, "panel");
    EXPECT_EQ(user.requests()[0].title, "Notice");
    EXPECT_EQ(user.requests()[0].message, "Could not load waveform: some waveform files in the bundle may be corrupted");
    EXPECT_EQ(answer, 0);  // the box's answer
    EXPECT_TRUE(recorder.busy.empty());
    EXPECT_EQ(s.master->getParameter(756 + 2974), before);
    // Layer A keeps its bundle.
    EXPECT_EQ(handler.showWaveformName(indexToParameterValue(8000), 0, &menu, -1), 1);
    EXPECT_STREQ(menu.getFixedLabel(), "Sox Strings");
}

namespace productpartops {

// One second of a note on part 1's channel through the host, in blocks of 256:
// the main pair's left channel.
std::vector<float> playPartOneNote(producteditor::Session& s, int note)
{
    static float channels[16][256];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    auto* part = dynamic_cast<SynthEngine*>(s.master->getPartEngine(1));
    const int status = part ? (part->midiChannel() & 0x0F) : 1;
    std::vector<float> played;
    s.host.sendMidi(0x90 | status, note, 100);
    for (int b = 0; b < 172; ++b) {
        if (b == 150)
            s.host.sendMidi(0x80 | status, note, 0);
        s.host.processReplacing(nullptr, outputs, 256);
        played.insert(played.end(), channels[0], channels[0] + 256);
    }
    // The release dies away before the next note.
    for (int b = 0; b < 200; ++b)
        s.host.processReplacing(nullptr, outputs, 256);
    return played;
}

// A patch whose layer A plays its oscillator at full level while a key is held
// (the floats as the patch writes them: their bits in hex).
std::string oscillatorPatch()
{
    const auto hex = [](float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        char text[16];
        std::snprintf(text, sizeof text, "%08x", bits);
        return std::string(text);
    };
    return "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
           "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
           "<OSC type=\"" + hex(indexToParameterValue(1)) + "\" level=\"3f400000\" >\n</OSC>\n "
           "<AENV c=\"2\" >\n<p l=\"3f800000\" t=\"00000000\" s=\"0\" c=\"3f800000\" >\n</p>\n"
           "<p l=\"00000000\" t=\"" + hex(0.0002f) + "\" s=\"0\" c=\"3f800000\" >\n</p>\n</AENV>\n "
           "<AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
           " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
}

// The two renders' levels (RMS over the held note) and how far their magnitude
// spectra lie apart, relative to the first's: "rms_a rms_b difference".
const char kCompareSounds[] = R"(
import sys
import numpy as np
a = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)[4410:37000]
b = np.fromfile(sys.argv[2], dtype=np.float32).astype(np.float64)[4410:37000]
sa = np.abs(np.fft.rfft(a * np.hanning(len(a))))
sb = np.abs(np.fft.rfft(b * np.hanning(len(b))))
print('%.6f %.6f %.6f' % (np.sqrt(np.mean(a * a)), np.sqrt(np.mean(b * b)), np.linalg.norm(sa - sb) / max(np.linalg.norm(sa), 1e-30)))
)";

} // namespace productpartops

// A corrupt file chosen for the place that already holds layer A's waveform: the
// "Notice" box once, and the layer plays on as before (numpy compares the renders).
TEST(ProductPartEditorOperations, ARefusedWaveformLeavesTheLayersWaveformPlaying)
{
    using namespace productpartops;
    ASSERT_TRUE(brastel::test::haveTool("sox"));
    Shown shown;
    ASSERT_TRUE(shown.ok);
    producteditor::Session& s = shown.s;
    auto* engine = dynamic_cast<SynthEngine*>(s.master->getPartEngine(1));
    ASSERT_NE(engine, nullptr);
    SimpleString wavetables;
    engine->getWavetableFolder(wavetables);
    const std::string bundle = std::string(wavetables.text()) + "/~BundleArchives/Sox Squares";
    const std::string wavs = brastel::test::makeTempDir("soxsquares");
    const std::string script = brastel::test::sourcePath("tests/gui/main/scripts/waveform_bundle_from_wavs.py");
    const std::string wav = wavs + "/square.wav";
    ASSERT_EQ(brastel::test::runCommand("sox -r 44100 -n -b 16 -c 1 '" + wav + "' synth 262144s square 43.06640625 vol 0.5"), 0);
    ASSERT_EQ(brastel::test::runCommand("python3 '" + script + "' bundle '" + bundle + "' '" + wav + "'"), 0);
    ASSERT_EQ(brastel::test::runCommand("python3 '" + script + "' truncate '" + bundle + "/Member 0.mrvwf' '" + bundle +
                                        "/Member 0 cut.mrvwf' 5000"),
              0);

    // Part 1 plays a patch whose layer A is an oscillator at full level.
    const std::string patch = wavs + "/Osc.prt_brs";
    ASSERT_TRUE(brastel::test::writeFileBytes(patch, oscillatorPatch()));
    auto* part = dynamic_cast<VexoEngine*>(engine);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->loadPatchFile(patch.c_str(), "", part->patchLoadFlags()), 0);
    s.host.startPlaying(44100.0f, 256);
    s.idle(2);

    kit::ScriptedResponder user;
    Responding responding(&user);
    WaveformMenuHandler& handler = *shown.editor;
    ASSERT_EQ(handler.loadWaveformFile("~BundleArchives/Sox Squares/Member 0.mrvwf", 0, -1), 1);
    // The first note after the start only lets the main thread build the voices.
    playPartOneNote(s, 57);
    s.idle(2);
    const std::vector<float> before = playPartOneNote(s, 57);

    const int answer = handler.loadWaveformFile("~BundleArchives/Sox Squares/Member 0 cut.mrvwf", 0, -1);
    s.idle(2);
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].title, "Notice");
    EXPECT_EQ(answer, 0);
    // The place gives up its name (the next load reads it again), not its frames.
    SimpleString name;
    EXPECT_EQ(engine->getWaveformName(0, 0, name, -1), 0);
    ASSERT_NE(engine->getLoadedWaveform(0, 0), nullptr);
    const std::vector<float> after = playPartOneNote(s, 57);

    const std::string dir = brastel::test::makeTempDir("refusedwave");
    ASSERT_TRUE(brastel::test::writeFileBytes(
        dir + "/before.f32", std::string(reinterpret_cast<const char*>(before.data()), before.size() * sizeof(float))));
    ASSERT_TRUE(brastel::test::writeFileBytes(
        dir + "/after.f32", std::string(reinterpret_cast<const char*>(after.data()), after.size() * sizeof(float))));
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/compare.py", kCompareSounds));
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + dir + "/compare.py' '" + dir +
                                            "/before.f32' '" + dir + "/after.f32'",
                                        &out),
              0)
        << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::vector<double> figures = brastel::test::numbersInList("[" + out + "]");
    std::printf("refused waveform: rms before, after, spectral difference: %s\n", out.c_str());
    ASSERT_EQ(figures.size(), 3u) << out;
    EXPECT_GT(figures[0], 0.01) << "the layer sounds";
    EXPECT_NEAR(figures[1] / figures[0], 1.0, 0.01);
    EXPECT_LT(figures[2], 0.02);
    EXPECT_EQ(user.requests().size(), 1u) << "the notice once";
}

TEST(ProductPartEditorOperations, ASampleInsertedAtKey130NeverReachesTheNoteTablesOrAVoice)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    producteditor::Session& s = shown.s;
    RhEngine* engine = s.master->getPartEngine(1);
    auto* part = dynamic_cast<MasterPart*>(engine);
    ASSERT_NE(part, nullptr);
    std::int32_t before[2][128];
    shown.editor->copyNoteTables(before[0], before[1]);
    for (int which = 0; which < 2; ++which)
        EXPECT_EQ(std::memcmp(before[which], part->noteTable(which), sizeof before[which]), 0);

    const int queued = engine->eventQueue().pendingCount();
    shown.editor->insertSampleIntoSoundSource(0, "/nowhere/sample.wav");
    // The audition of key 130 is refused rather than wrapped onto another note.
    EXPECT_EQ(engine->eventQueue().pendingCount(), queued);
    // A flag other than 0 or no sample does nothing at all.
    shown.editor->insertSampleIntoSoundSource(1, "/nowhere/sample.wav");
    shown.editor->insertSampleIntoSoundSource(0, nullptr);
    // Played through the host: the part stays silent and its tables unchanged.
    static float channels[16][512];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    for (int block = 0; block < 4; ++block)
        s.host.processReplacing(nullptr, outputs, 512);
    float peak = 0.0f;
    for (int i = 0; i < 16; ++i)
        for (float v : channels[i])
            peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak, 0.0f);
    std::int32_t after[2][128];
    shown.editor->copyNoteTables(after[0], after[1]);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    // The engine's own audition of an out-of-range key queues nothing either.
    part->auditionNote(130, 127, -1, 0);
    EXPECT_EQ(engine->eventQueue().pendingCount(), queued);
}

} // namespace productpartops
