// The musician's own sounds in the product: the plug-in started by the test host
// through its entry point, its editor opened headless, part 0's layer A page on
// show. Files made by sox (WAV, AIFF and AIFC, mono and stereo, 16 and 24 bits),
// a FLAC copy made by flac and a text file named ".wav" are dropped on layer A or
// chosen in the import chooser; the sounds land in the "User" library (read back by
// a second sample database as after a restart), the report names them, and layer A
// plays the first one (numpy finds its pitch). Saving the patch asks before it
// overwrites a user patch (xmllint reads the file written) and opens the save pane
// for factory and default patches.
#include "Alerts.h"
#include "ArpeggiatorPane.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "LayerEditPane.h"
#include "LayerHitStack.h"
#include "LibraryItemRef.h"
#include "KnobCurves.h"
#include "ModalResponder.h"
#include "MultisampleZone.h"
#include "NoticeBoard.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartSettingsPane.h"
#include "PopupMenu.h"
#include "ProductMasterPane.h"
#include "PreferenceStore.h"
#include "RhLayeredSynth.h"
#include "ProductEditorSupport.h"
#include "ProductPaneSupport.h"
#include "SampleDatabase.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFile.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SaveItemPane.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "UserSoundImport.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
// Last: it brings in Xlib, whose macros would break the headers above.
#include "../XvfbTestSupport.h"

namespace productusersounds {

using brastel::test::runCommand;

// Parameter numbers in these tests are built on this base: kTypeA below is 756 + 7 = 763, and the
// report of the patch name in the last test is 756 + 5 = 761. Offsets from
// RhLayeredSynth::playbackParameter are added to it as well.
constexpr std::int32_t kP = 756;
constexpr std::int32_t kTypeA = kP + 7;
// What kTypeA reads, once turned back from a parameter value to an index, after an import has put
// a sound on layer A.
constexpr int kSoundSource = 10000;

// Part 0's editor on show, on its layer A page, as a musician reaches it.
struct Shown {
    // With a host's window, the editor opens in it on the X server, as a host opens it.
    explicit Shown(bool withFactoryData = false, void* hostWindow = nullptr)
    {
        // The host's window must be set before openOnLayerA, which is the call that opens the
        // editor. A null window leaves the editor headless.
        s.parentWindow = hostWindow;
        editor = productpane::openOnLayerA(s, withFactoryData);
        // A gtest ASSERT can't be used in a constructor, so a failed opening is left in ok, which
        // is still false here. Each test asserts ok before it touches pane or part, which may be
        // null.
        if (!editor)
            return;
        pane = dynamic_cast<LayerEditPane*>(editor->layerEditPane(0));
        part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        // Playback starts at 44100 Hz with blocks of 512 frames. renderNote's buffers and
        // numpyPitch's sample rate are fixed to the same two numbers, so they have to change
        // together.
        ok = pane && part && pane->isVisible();
        if (ok)
            s.host.startPlaying(44100.0f, 512);
    }
    // The report the import leaves for the window, as the "Notice" it shows (after
    // the window's idles ran the import's queued work); empty after 20 s.
    std::string awaitReport()
    {
        // Each round looks at the requests that came in since the last one, then lets the window
        // idle once so that queued work can go on. The import isn't waited for in any other way.
        for (int i = 0; i < 1000; ++i) {
            // Starting at seen keeps the report of an earlier import from being returned twice,
            // which matters where one test drops two files and expects two different reports.
            for (size_t k = seen; k < user.requests().size(); ++k) {
                const kit::ScriptedResponder::Request& r = user.requests()[k];
                if (r.kind == "panel" && r.title == "Notice" && !isStartupNotice(r.message)) {
                    // Only the requests up to this one are marked as read. A notice that came
                    // right behind it stays for the next call.
                    seen = k + 1;
                    s.idle(3);
                    return r.message;
                }
            }
            // Requests that didn't match, such as a file chooser or a startup notice, are passed
            // over for good.
            seen = user.requests().size();
            s.idle(1);
        }
        // An empty text equals none of the expected reports, so a timeout shows up as a failed
        // comparison in the calling test.
        return std::string();
    }
    // Startup notices carry the same "Notice" title as an import report, so only their wording
    // tells them apart. A new startup message has to be added here, or awaitReport would hand it
    // out as the report of an import.
    static bool isStartupNotice(const std::string& message)
    {
        return message.find("Data properties file") != std::string::npos ||
               message.find("folder is not writable") != std::string::npos ||
               message.find("does not have write permission") != std::string::npos ||
               message.find("Multi data") != std::string::npos;
    }
    // A drop of the files at the middle of layer A's edit pane in the window.
    bool dropOnLayerA(const std::vector<std::string>& paths)
    {
        kit::DragItems items;
        for (const std::string& p : paths)
            items.push_back({kit::DragItem::File, p});
        // The point lies 40 units right of and below the pane's top left corner. It is turned from
        // the pane's coordinates into the frame's, because the driver drops on the window and the
        // hit pane is found from there.
        const kit::Rect r = pane->getViewSize();
        const kit::Point at = pane->localToFrame(kit::Point(r.left + 40, r.top + 40));
        return s.driver->drop(at.x, at.y, items);
    }

    // The order of the members matters, as they are built from the top and destroyed from the
    // bottom. scope keeps user's address, so user comes first, and both stand before s so that
    // they exist before the session is made and are still there while it is torn down.
    PartEditorInstalled installed;
    kit::ScriptedResponder user;
    productpane::ResponderScope scope{&user};
    // Index into user.requests() of the first request awaitReport hasn't looked at yet.
    size_t seen = 0;
    producteditor::Session s;
    PartEditor* editor = nullptr;
    LayerEditPane* pane = nullptr;
    VexoEngine* part = nullptr;
    bool ok = false;
};

// A sine of the frequency in a file made by sox; extra: sox's output options.
std::string soxTone(const std::string& folder, const std::string& name, double hz, const std::string& extra = "")
{
    // The tone lasts one second, which is 44100 frames at the fixed rate, at half of full scale.
    // sox has no input file (-n), and extra stands before the path so that it applies to the
    // output. The path is in single quotes, so blanks and '#' are fine but a single quote in a
    // name is not. A failed command gives an empty path, which callers assert against.
    const std::string path = folder + "/" + name;
    const std::string command = "sox -n -r 44100 " + extra + " '" + path + "' synth 1 sine " + std::to_string(hz) +
                                " vol 0.5";
    return runCommand(command) == 0 ? path : std::string();
}

SampleLibrary* userLibrary()
{
    return SampleDatabaseWithSpigots::getInstance()->findLibrary("User");
}

// Both look-ups of the library happen under one hold of the load mutex, so a thread that takes the
// same mutex can't change it between them. A missing library counts as 0, so the number can be
// taken before anything was imported.
int userSoundCount()
{
    std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
    return userLibrary() ? userLibrary()->getInstrumentMultisampleCount() : 0;
}

// The "User" library as a second sample database reads it from disk, as the product
// does after a restart.
struct UserOnDisk {
    // The database is a new one of its own, not the product's instance, so what it finds comes
    // from the files and not from objects the import left in memory.
    UserOnDisk()
    {
        SimpleString user;
        UserSoundImport::userFolder(user);
        library = database.addLibrary(user.text(), 1, nullptr, 0);
    }
    // The sound's multisample when it has exactly one zone, else null.
    MultisampleZone* onlyZone(const std::string& sound, InstrumentMultisample** out = nullptr)
    {
        SimpleString name(sound.c_str());
        int found = 0;
        InstrumentMultisample* multisample =
            library ? database.loadInstrumentMultisample("User", name, nullptr, nullptr, 0, &found) : nullptr;
        // The multisample is handed out before the zone count is judged, so a caller can look at
        // one that doesn't have exactly one zone. It is null when the library or the sound wasn't
        // found.
        if (out)
            *out = multisample;
        return multisample && multisample->getZoneCount() == 1 ? multisample->getZone(0) : nullptr;
    }
    SampleDatabase database{0};
    SampleLibrary* library = nullptr;
};

// The root key of the sound read back from disk; -1 when it is not there.
int rootOnDisk(const std::string& sound)
{
    // A new database is opened on each call, so the result reflects the files as they are now. The
    // key is copied out while disk is still alive. Keys count C4 as 60, so A2 is 12 * 3 + 9 = 45.
    // A sound with no zone, or with more than one, also gives -1.
    UserOnDisk disk;
    MultisampleZone* zone = disk.onlyZone(sound);
    return zone ? zone->hitKind : -1;
}

// The frequency of the strongest peak of the left channel, as numpy measures it.
double numpyPitch(const std::vector<float>& left)
{
    const std::string data = brastel::test::sandboxDir() + "/user_tone.f32";
    // The samples go out as raw 4-byte floats with no header, the layout n.fromfile expects for
    // float32.
    brastel::test::writeFileBytes(data, std::string(reinterpret_cast<const char*>(left.data()), left.size() * 4));
    const std::string script = brastel::test::sandboxDir() + "/user_tone.py";
    // The first 4410 samples (0.1 s) are left out to get past the note's start, then 32768 are
    // windowed and transformed, so at least 37178 samples are needed. One bin is 44100 / 32768 =
    // 1.346 Hz wide. For 220 Hz the peak lies at bin 163.47, and bin 163 alone would read 219.4
    // Hz. The parabola through the logarithms of the peak and its two neighbours gives the
    // fraction d; the 1e-30 keeps the logarithm away from zero.
    brastel::test::writeFileBytes(script, "import numpy as n, sys\n"
                                          "a = n.fromfile(sys.argv[1], dtype=n.float32).astype(n.float64)\n"
                                          "a = a[4410:4410 + 32768] * n.hanning(32768)\n"
                                          "s = n.abs(n.fft.rfft(a))\n"
                                          "f = n.fft.rfftfreq(32768, 1 / 44100.0)\n"
                                          "k = int(n.argmax(s))\n"
                                          "y0, y1, y2 = n.log(s[k - 1:k + 2] + 1e-30)\n"
                                          "d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2)\n"
                                          "print('%.3f %.6f' % ((k + d) * 44100.0 / 32768, s.max()))\n");
    std::string out;
    EXPECT_EQ(runCommand(brastel::test::systemPython() + " '" + script + "' '" + data + "'", &out), 0) << out;
    // Output that can't be parsed leaves both numbers at 0. That case and a peak of 1e-3 or less
    // return 0.0, which is far from any pitch the tests expect.
    double hz = 0, peak = 0;
    std::istringstream(out) >> hz >> peak;
    return peak > 1e-3 ? hz : 0.0;
}

// Plays one note and returns the first output channel, blocks * 512 samples long. The tests ask
// for 80 blocks, 40960 samples, which covers the 37178 that numpyPitch needs.
std::vector<float> renderNote(Shown& shown, int key, int blocks)
{
    // The 16 buffers are static and shared by all calls, so two threads must not render at once.
    // Each block overwrites the one before, which is why the samples are copied into left inside
    // the loop.
    static float channels[16][512];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = channels[i];
    std::vector<float> left;
    // Status 0x90 is a note-on for the first MIDI channel. The velocity of 110 is the one the
    // tests also pass to findZones when they wait for the sound to be ready.
    shown.s.host.sendMidi(0x90, key, 110);
    for (int b = 0; b < blocks; ++b) {
        shown.s.host.processReplacing(nullptr, outputs, 512);
        left.insert(left.end(), channels[0], channels[0] + 512);
    }
    // After the note-off another 100 blocks, about 1.16 s, are rendered and thrown away so that
    // the note can fade before the next one is played.
    shown.s.host.sendMidi(0x80, key, 0);
    for (int b = 0; b < 100; ++b)
        shown.s.host.processReplacing(nullptr, outputs, 512);
    return left;
}

// Matches don't overlap, since the search goes on behind each one: "aa" is found twice in "aaaa".
// The part must not be empty, because its length is the step.
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// ---------------------------------------------------------------------------

TEST(ProductUserSoundImport, ASoxToneDroppedOnLayerAIsImportedAndPlayedAtTheRootItsNameGives)
{
    Shown shown(true);
    ASSERT_TRUE(shown.ok);
    const std::string folder = brastel::test::makeTempDir("tone");
    // 110 Hz is the true pitch of A2, so the note in the file's name and the tone inside agree,
    // and the pitch heard later can be worked out from either.
    const std::string tone = soxTone(folder, "Tone_A2.wav", 110.0, "-b 16 -c 1");
    ASSERT_FALSE(tone.empty());
    // Every sub-layer of layer A on at unity gain (the default multi keeps them silent).
    for (int i = 0; i < 4; ++i) {
        shown.s.master->setParameterAndNotifyHooks(
            kP + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0, 1.0f);
        shown.s.master->setParameterAndNotifyHooks(
            kP + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0, unityGainKnob());
    }

    ASSERT_TRUE(shown.dropOnLayerA({tone}));
    const std::string report = shown.awaitReport();
    // The comparison is exact, including the three blanks before the name and the blank after the
    // full stop.
    EXPECT_EQ(report, "1 file(s) successfully imported:   Tone_A2. ");
    // The layer became a sound-source layer and loads the sound in the background.
    EXPECT_EQ(parameterValueToIndex(shown.s.master->getParameter(kTypeA)), kSoundSource);
    // The slot's name alone doesn't prove that the sound can be heard. The wait therefore also
    // asks for no load queued or unfinished, and for a zone that answers to the key and velocity
    // played below.
    auto arrived = [&] {
        LibraryItemRef now;
        shown.part->getLayerSlotRef(0, 0, now);
        return std::strcmp(now.name.text(), "Tone_A2") == 0 && std::strcmp(now.library.text(), "User") == 0 &&
               shown.part->loadsQueued() == 0 && shown.part->loadsUnfinished() == 0 &&
               shown.part->layerSources(0).findZones(57, 110, 0, nullptr, nullptr, 0, 1, 0, 0);
    };
    // No host loop runs in the test, so the waiting itself has to run the main thread's tasks and
    // the window's idles. Without them the load's last steps on this thread would have no chance
    // to run.
    ASSERT_TRUE(brastel::test::eventually(arrived, [&] {
        shown.s.master->runMainThreadTasks();
        shown.s.idle(1);
    }));
    EXPECT_EQ(rootOnDisk("Tone_A2"), 45);

    // Key 57 is twelve semitones above the root of 45, so the 110 Hz tone has to come out an
    // octave higher, at 220 Hz. Playing the root itself would not show that the key shifts the
    // pitch. The allowed 1.5 Hz is far less than a semitone, which is about 13 Hz here.
    const std::vector<float> left = renderNote(shown, 57, 80);
    float loudest = 0;
    for (float v : left)
        loudest = std::max(loudest, std::fabs(v));
    // Checked ahead of the pitch so that a silent layer is reported as silence and not as a wrong
    // frequency.
    ASSERT_GT(loudest, 0.01f);
    EXPECT_NEAR(numpyPitch(left), 220.0, 1.5);
}

// The same, dropped by another program's drag on the editor's window on the X server:
// the window takes the addresses by the XDND protocol and the part pane imports them.
TEST(ProductUserSoundImport, AToneDraggedByAnotherProgramOntoTheWindowIsImportedAndPlayed)
{
    // Without an X server the test is started again under Xvfb, and this run ends here. The steps
    // below are meant for the run that has a display.
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    // Declared before shown, so it is destroyed after the editor that was opened inside it.
    xvfbtest::HostWindow hostWindow(1300, 800);
    ASSERT_NE(hostWindow.display, nullptr);
    Shown shown(true, reinterpret_cast<void*>(hostWindow.window));
    ASSERT_TRUE(shown.ok);
    const kit::X11Host* onScreen = shown.s.editor->x11Host();
    ASSERT_NE(onScreen, nullptr);
    for (int i = 0; i < 4; ++i) {
        shown.s.master->setParameterAndNotifyHooks(
            kP + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0, 1.0f);
        shown.s.master->setParameterAndNotifyHooks(
            kP + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0, unityGainKnob());
    }
    const std::string folder = brastel::test::makeTempDir("dragged tones");
    // A space and a non-ASCII letter in the path travel %-escaped in the address.
    const std::string tone = soxTone(folder, "Drag\xc3\xa9_E3.wav", 164.81, "-b 16 -c 1");
    ASSERT_FALSE(tone.empty());

    const kit::Rect r = shown.pane->getViewSize();
    const kit::Point at = shown.pane->localToFrame(kit::Point(r.left + 40, r.top + 40));
    xvfbtest::DropSource source;
    // XDND is a conversation in which the target has to answer the source's messages. The editor
    // lives on this same thread, so the source is given a callback that idles the window while it
    // waits for those answers.
    const std::string said = source.drop(Window(onScreen->getWindow()), int(at.x), int(at.y),
                                         kit::X11Host::uriListOf(tone.c_str()), [&] { shown.s.idle(1); });
    EXPECT_EQ(said, "finished, taken");
    EXPECT_EQ(shown.awaitReport(), "1 file(s) successfully imported:   Drag\xc3\xa9_E3. ");
    auto arrived = [&] {
        LibraryItemRef now;
        shown.part->getLayerSlotRef(0, 0, now);
        return std::strcmp(now.name.text(), "Drag\xc3\xa9_E3") == 0 && shown.part->loadsQueued() == 0 &&
               shown.part->loadsUnfinished() == 0 &&
               shown.part->layerSources(0).findZones(52, 110, 0, nullptr, nullptr, 0, 1, 0, 0);
    };
    ASSERT_TRUE(brastel::test::eventually(arrived, [&] {
        shown.s.master->runMainThreadTasks();
        shown.s.idle(1);
    }));
    // The note is played at its own root this time, so the pitch has to come out unchanged.
    const std::vector<float> played = renderNote(shown, 52, 80);
    float loudest = 0;
    for (float v : played)
        loudest = std::max(loudest, std::fabs(v));
    ASSERT_GT(loudest, 0.01f);
    EXPECT_NEAR(numpyPitch(played), 164.81, 1.5);

    // A text file is no sound: the import refuses it and the layer keeps the tone.
    const std::string text = folder + "/notes.txt";
    ASSERT_TRUE(brastel::test::writeFileBytes(text, "not a sound\n"));
    // The drop itself is still taken, because the window accepts the address before the import
    // looks at the file. The refusal only appears in the report, so that is what has to be
    // checked.
    EXPECT_EQ(source.drop(Window(onScreen->getWindow()), int(at.x), int(at.y), kit::X11Host::uriListOf(text.c_str()),
                          [&] { shown.s.idle(1); }),
              "finished, taken");
    const std::string refused = shown.awaitReport();
    EXPECT_NE(refused.find("notes.txt is not a WAV or AIF file, skipping it."), std::string::npos) << refused;
    LibraryItemRef kept;
    shown.part->getLayerSlotRef(0, 0, kept);
    EXPECT_STREQ(kept.name.text(), "Drag\xc3\xa9_E3");

    // A MIDI file dragged onto the arpeggiator page's drop zone becomes its groove feel.
    const std::string grooves = brastel::test::makeTempDir("grooves");
    std::string made;
    ASSERT_EQ(runCommand(brastel::test::systemPython() + " '" +
                             brastel::test::sourcePath("tests/gui/main/scripts/groove_files.py") + "' '" + grooves + "'",
                         &made),
              0)
        << made;
    // The click goes to the page strip: 60 units for each page before the arpeggiator's, then 30
    // more to reach the middle of its own button. The page has to be on show before its drop zone
    // can receive anything.
    shown.s.driver->click(ProductMasterPane::kStripOffsetX + 231 + 60 * PartEditor::kArpPage + 30, 117 + 10);
    shown.s.idle(1);
    auto* arp = dynamic_cast<ArpeggiatorPane*>(shown.editor->arpeggiatorPane());
    ASSERT_NE(arp, nullptr);
    ASSERT_TRUE(arp->isVisible() && arp->dropZone());
    auto feelName = [&] {
        SimpleString text;
        arp->feelNameLabel()->getText(text);
        return std::string(text.text());
    };
    // The label shows its prompt before the drop, so the later change to "three", the file's name
    // without its extension, can only come from the dropped file.
    EXPECT_EQ(feelName(), ArpeggiatorPane::kFeelPrompt);
    const kit::Point zone = producteditor::centreInWindow(arp->dropZone());
    EXPECT_EQ(source.drop(Window(onScreen->getWindow()), int(zone.x), int(zone.y),
                          kit::X11Host::uriListOf((grooves + "/three.mid").c_str()), [&] { shown.s.idle(1); }),
              "finished, taken");
    EXPECT_TRUE(brastel::test::eventually([&] { return feelName() == "three"; }, [&] { shown.s.idle(1); }))
        << feelName();
}

// The command menu's "Import Audio Files..." opens the chooser in the editor's window on
// the X server: the musician steps down to the tone with the arrow keys and takes it with
// Return (xdotool), the sound is imported into the layer the part shows, and it plays.
TEST(ProductUserSoundImport, AToneChosenInTheWindowsChooserFromTheCommandMenuIsImportedAndPlayed)
{
    if (!xvfbtest::underXvfb()) {
        xvfbtest::rerunUnderXvfb();
        return;
    }
    ASSERT_TRUE(brastel::test::haveTool("xdotool"));
    // The chooser is answered on screen.
    unsetenv("BRASTEL_PANELS_ON_STDERR");
    xvfbtest::HostWindow hostWindow(1300, 800);
    ASSERT_NE(hostWindow.display, nullptr);
    Shown shown(true, reinterpret_cast<void*>(hostWindow.window));
    ASSERT_TRUE(shown.ok);
    const kit::X11Host* onScreen = shown.s.editor->x11Host();
    ASSERT_NE(onScreen, nullptr);
    // The window's number as decimal text, the form in which it is put on xdotool's command line.
    const std::string editorWindow = std::to_string(onScreen->getWindow());
    auto* window = dynamic_cast<ProductMasterPane*>(shown.s.window());
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 4; ++i) {
        shown.s.master->setParameterAndNotifyHooks(
            kP + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive + i), 0, 0, 1.0f);
        shown.s.master->setParameterAndNotifyHooks(
            kP + RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume + i), 0, 0, unityGainKnob());
    }
    // The chooser opens where the musician imported from last.
    const std::string folder = brastel::test::makeTempDir("chosen on screen");
    ASSERT_FALSE(soxTone(folder, "Picked_G3.wav", 196.0, "-b 16 -c 1").empty());
    // Has to be written before the menu entry is clicked, since the chooser reads its first folder
    // from this preference. The test compares that folder further down.
    ASSERT_TRUE(writePreferenceString("RhEngine", "AudIm", folder.c_str(), true));

    // Menus and the chooser open in the window and take the musician's clicks and keys;
    // the notice the import leaves is recorded and answered, as in the tests above.
    struct ChooserOnScreen : kit::ScriptedResponder {
        // Set on the thread that idles the window and read by the musician's thread, hence atomic.
        // The other fields are written and read on the window's thread alone and need no such
        // care.
        std::atomic<bool> open{false};
        std::string title, folder;
        std::vector<std::string> chosen;
        bool runFileSelector(kit::FileSelector& selector, std::vector<std::string>& paths) override
        {
            title = selector.getTitle();
            folder = selector.getInitialDirectory();
            // Raised just before the chooser runs, because the next call doesn't return until the
            // chooser has been answered.
            open.store(true);
            // Calls the base responder's chooser past the scripted one, so a real chooser opens on
            // screen. Panels still go through the scripted answers.
            const bool taken = kit::ModalResponder::runFileSelector(selector, paths);
            chosen = paths;
            return taken;
        }
    } user;
    for (int i = 0; i < 3; ++i)
        user.queueButton(0);
    // From here on requests go to this responder and not to shown.user. awaitReport reads
    // shown.user, so it can't be used in the rest of this test, and the report is looked up in
    // this responder's requests instead.
    productpane::ResponderScope scope(&user);

    PopupMenu* command = window->commandMenu(0);
    const kit::Rect m = command->frameRect();
    ASSERT_TRUE(xvfbtest::xdoClick(onScreen->getWindow(), std::floor((m.left + m.right) / 2),
                                   std::floor((m.top + m.bottom) / 2)));
    kit::View* list = nullptr;
    ASSERT_TRUE(brastel::test::eventually([&] { return (list = shown.s.frame()->getModalView()) != nullptr; },
                                          [&] { shown.s.idle(1); }, 60));
    // The entry's row is found by its title, so the click below still lands right when entries are
    // added above it. The loop stops at the first match.
    int at = -1;
    for (int i = 0; i < command->getNbEntries() && at < 0; ++i)
        if (command->getEntry(i)->getTitle() == "Import Audio Files...")
            at = i;
    ASSERT_GE(at, 0);
    EXPECT_TRUE(command->getEntry(at)->isEnabled());
    const kit::Rect r = list->getViewSize();
    // The click on the entry opens the chooser inside the idle call that takes it, which
    // returns once the chooser is answered: the musician's keys come from a thread of
    // their own, once the chooser is up ("../" is its first row, the tone its second).
    std::atomic<bool> keysSent{false};
    // Started before the click, as the click's idle call blocks this thread. If the chooser never
    // comes up, the thread gives up after its wait and ends without sending keys, so the join
    // below can't hang on it.
    std::thread musician([&] {
        if (!brastel::test::eventually([&] { return user.open.load(); },
                                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }, 60))
            return;
        keysSent.store(runCommand("xdotool key --window " + editorWindow + " Down Down Return") == 0);
        // If the keys couldn't be sent, Escape closes the chooser so that the blocked idle call
        // can return and the test can fail in an orderly way.
        if (!keysSent.load())
            runCommand("xdotool key --window " + editorWindow + " Escape");
    });
    // Rows are 18 units high, and the extra 9 hits the middle of one: the entry at index 5 would
    // be clicked 99 units below the list's top.
    EXPECT_TRUE(xvfbtest::xdoClick(onScreen->getWindow(), r.left + 20, r.top + 18 * at + 9));
    const bool answered = brastel::test::eventually(
        [&] { return user.open.load() && shown.s.frame()->getModalView() == nullptr; }, [&] { shown.s.idle(1); }, 60);
    // The join must come before the next ASSERT. A failed ASSERT returns from the test, and
    // destroying a std::thread that hasn't been joined ends the whole process. That is why only
    // EXPECT is used while the thread runs.
    musician.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(keysSent.load());
    EXPECT_EQ(user.title, "Select a WAV or AIF audio file, or folder");
    EXPECT_EQ(user.folder, folder);
    EXPECT_EQ(user.chosen, std::vector<std::string>{folder + "/Picked_G3.wav"});

    std::string report;
    // All requests are gone through on each round and the last fitting notice wins. Startup
    // notices are left out by the same test awaitReport uses.
    ASSERT_TRUE(brastel::test::eventually(
        [&] {
            for (const kit::ScriptedResponder::Request& q : user.requests())
                if (q.kind == "panel" && q.title == "Notice" && !Shown::isStartupNotice(q.message))
                    report = q.message;
            return !report.empty();
        },
        [&] { shown.s.idle(1); }));
    EXPECT_EQ(report, "1 file(s) successfully imported:   Picked_G3. ");
    auto arrived = [&] {
        LibraryItemRef now;
        shown.part->getLayerSlotRef(0, 0, now);
        return std::strcmp(now.name.text(), "Picked_G3") == 0 && shown.part->loadsQueued() == 0 &&
               shown.part->loadsUnfinished() == 0 &&
               shown.part->layerSources(0).findZones(55, 110, 0, nullptr, nullptr, 0, 1, 0, 0);
    };
    ASSERT_TRUE(brastel::test::eventually(arrived, [&] {
        shown.s.master->runMainThreadTasks();
        shown.s.idle(1);
    }));
    const std::vector<float> played = renderNote(shown, 55, 80);
    float loudest = 0;
    for (float v : played)
        loudest = std::max(loudest, std::fabs(v));
    ASSERT_GT(loudest, 0.01f);
    EXPECT_NEAR(numpyPitch(played), 196.0, 1.5);
}

TEST(ProductUserSoundImport, TheSameFileDroppedTwiceBecomesASecondSoundWithTheNumberedName)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = brastel::test::makeTempDir("bass");
    // The type wavpcm makes sox write the 24-bit samples under a plain PCM header. C2 is key 36.
    const std::string bass = soxTone(folder, "Bass_C2.wav", 65.406, "-t wavpcm -b 24 -c 2");
    ASSERT_FALSE(bass.empty());

    ASSERT_TRUE(shown.dropOnLayerA({bass}));
    EXPECT_EQ(shown.awaitReport(), "1 file(s) successfully imported:   Bass_C2. ");
    ASSERT_TRUE(shown.dropOnLayerA({bass}));
    EXPECT_EQ(shown.awaitReport(),
              "Sound name already used, changing to Bass_C2_1.   1 file(s) successfully imported:   Bass_C2_1. ");
    // Both copies have to be on disk, and the added number must not disturb the root: Bass_C2_1
    // still has key 36.
    for (const char* sound : {"Bass_C2", "Bass_C2_1"})
        EXPECT_EQ(rootOnDisk(sound), 36) << sound;
}

// The import body as the import job runs it, with the product's sample database: the
// report is read whole (the notice board keeps 300 characters of it).
struct Importing {
    std::vector<std::string> run(const std::vector<std::string>& paths, std::string& report, int pack = 1)
    {
        // Each run makes a new import object on the product's shared database. The names come from
        // that run alone, while shown keeps collecting percentages over all runs of the same
        // Importing.
        UserSoundImport import(SampleDatabaseWithSpigots::getInstance(), pack);
        import.progress = [this](int percent) { shown.push_back(percent); };
        SimpleString text;
        import.run(paths, text);
        report = text.text();
        return import.names();
    }
    std::vector<int> shown;
};

// The import body is called directly on a folder with 25 readable sounds and four files that have
// to be turned away, two by their extension and two because they don't open. The report, the
// progress steps and the sounds on disk are then compared with those numbers.
TEST(ProductUserSoundImport, AFolderOfTwentyFiveReportsThemAllListsTwentyAndSkipsWhatIsNoWavOrAif)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = brastel::test::makeTempDir("batch") + "/Batch";
    brastel::test::makeFolders(folder + "/Deeper");
    const char* const kFormats[] = {"-b 16 -c 1", "-b 24 -c 2", "-b 16 -c 2", "-b 24 -c 1"};
    // sox writes 24-bit WAVs in the extensible format unless told otherwise.
    const char* const kWavFormats[] = {"-b 16 -c 1", "-t wavpcm -b 24 -c 2", "-b 16 -c 2", "-t wavpcm -b 24 -c 1"};
    // The remainder by 5 picks the extension and the remainder by 4 the sample format. As 4 and 5
    // share no factor, the first 20 files pair each remainder with each format once. Files 20 to
    // 24 go into the subfolder.
    for (int i = 0; i < 25; ++i) {
        const std::string extension = i % 5 == 3 ? ".aif" : i % 5 == 4 ? ".aifc" : ".wav";
        const std::string where = i < 20 ? folder : folder + "/Deeper";
        char name[32];
        std::snprintf(name, sizeof name, "Batch%02d", i);
        ASSERT_FALSE(soxTone(where, name + extension, 200.0 + i, (extension == ".wav" ? kWavFormats : kFormats)[i % 4]).empty())
            << name;
    }
    // A FLAC copy made by flac and a text file are skipped; a text file named ".wav"
    // and a WAV in the extensible format do not open: none of them counts.
    ASSERT_EQ(runCommand("flac -s -f -o '" + folder + "/Copy.flac' '" + folder + "/Batch00.wav'"), 0);
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/Notes.wav", "only words, no audio\n"));
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/Readme.txt", "only words, no audio\n"));
    ASSERT_FALSE(soxTone(folder, "Wide.wav", 300.0, "-b 24 -c 2").empty());

    Importing importing;
    std::string report;
    const std::vector<std::string> names = importing.run({folder}, report);
    EXPECT_EQ(names.size(), 25u);
    // Counted and not just searched for, so a file visited twice would be noticed.
    EXPECT_EQ(count(report, "File " + folder + "/Copy.flac is not a WAV or AIF file, skipping it. "), 1u) << report;
    EXPECT_EQ(count(report, "File " + folder + "/Readme.txt is not a WAV or AIF file, skipping it. "), 1u) << report;
    for (const char* refused : {"/Notes.wav", "/Wide.wav"})
        EXPECT_EQ(count(report, "Cannot import sound " + folder + refused +
                                    ": format may not be supported - convert file to a basic WAV-PCM format then try "
                                    "again.  "),
                  1u)
            << report;
    // The messages about single files contain commas or paths of their own, so the list is cut off
    // from the summary onwards before its commas are counted.
    const size_t summary = report.find("25 file(s) successfully imported:  ");
    ASSERT_NE(summary, std::string::npos) << report;
    const std::string list = report.substr(summary);
    // Twenty names are listed, each with a comma behind it because more follow, and " ..." stands
    // for the other five.
    EXPECT_EQ(count(list, ","), 20u) << list;
    EXPECT_EQ(list.substr(list.size() - 4), " ...");
    // The two-digit numbers make this search reliable: no name is part of another, as Batch1 would
    // be of Batch10.
    EXPECT_EQ(list.find(names[20]), std::string::npos);
    // Progress: from 0, one step a file, then hidden.
    ASSERT_GE(importing.shown.size(), 3u);
    EXPECT_EQ(importing.shown.front(), 0);
    EXPECT_EQ(importing.shown.back(), -1);
    // 100 is the last step before the -1 that hides the display, so the bar reaches its end
    // although four files were turned away.
    EXPECT_EQ(importing.shown[importing.shown.size() - 2], 100);
    // The folder's own structure in the library, below the "User" folder.
    SimpleString user;
    UserSoundImport::userFolder(user);
    EXPECT_TRUE(brastel::test::runCommand("test -d '" + std::string(user.text()) + "/Batch/Deeper'") == 0);
    UserOnDisk disk;
    for (const std::string& name : names)
        EXPECT_NE(disk.onlyZone(name), nullptr) << name;
}

TEST(ProductUserSoundImport, AFailedFileDoesNotHideTheLaterFilesOfItsFolderNorNineTakenNamesCount)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string root = brastel::test::makeTempDir("later");
    const std::string folder = root + "/Later";
    brastel::test::makeFolders(folder);
    // The file has only the four letters a WAV starts with and no header behind them, so its
    // extension passes but it can't be opened.
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/A_Broken.wav", "RIFF"));
    ASSERT_FALSE(soxTone(folder, "B_Fine.wav", 300.0, "-b 16 -c 1").empty());
    Importing importing;
    std::string report;
    EXPECT_EQ(importing.run({folder}, report), (std::vector<std::string>{"B_Fine"})) << report;
    EXPECT_NE(report.find("1 file(s) successfully imported:   B_Fine. "), std::string::npos) << report;

    const std::string full = soxTone(root, "Full_E3.wav", 164.8, "-b 16 -c 1");
    ASSERT_FALSE(full.empty());
    // Nine runs use up Full_E3 and then Full_E3_1 to Full_E3_8, so each round still adds exactly
    // one sound. Pack is 0 here, unlike in the run above.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(importing.run({full}, report, 0).size(), 1u) << i << report;
    EXPECT_EQ(rootOnDisk("Full_E3_8"), 52);
    // The tenth run finds all nine names taken and adds nothing. It is reported in the same words
    // as a folder that can't be written.
    EXPECT_TRUE(importing.run({full}, report, 0).empty());
    EXPECT_EQ(report, "Unable to add sound Full_E3: perhaps permission issues with /Soundsources/User/ folder.  ");
}

TEST(ProductUserSoundImport, TwoPartsImportingOneNameAtOnceNeverChooseTheSameName)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string root = brastel::test::makeTempDir("race");
    const std::string same = soxTone(root, "Race_G3.wav", 196.0, "-b 16 -c 1");
    ASSERT_FALSE(same.empty());
    // The other thread fills second and secondReport, and this thread reads them only after the
    // join, so they need no lock.
    std::vector<std::string> first, second;
    std::string firstReport, secondReport;
    std::thread other([&] {
        Importing importing;
        second = importing.run({same, same}, secondReport, 0);
    });
    // Each thread has its own import object, but both work on the product's one database and the
    // one "User" folder. The choice of a free name is what they compete for.
    Importing importing;
    first = importing.run({same, same}, firstReport, 0);
    other.join();
    // Which thread gets which name depends on timing, so the two results are merged and sorted
    // before the comparison. Two runs with the file given twice make four imports, and those must
    // take the plain name and the numbers 1 to 3 with no gap and no repeat.
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"Race_G3", "Race_G3_1", "Race_G3_2", "Race_G3_3"}))
        << firstReport << "\n"
        << secondReport;
}

TEST(ProductUserSoundImport, TooLittleDiskSpaceImportsNothing)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    SimpleString user;
    UserSoundImport::userFolder(user);
    // A sparse file larger than the free space of the volume the library lies on (the
    // folder made first: an earlier test of the process may have made it, or none).
    std::string avail;
    ASSERT_EQ(runCommand("mkdir -p '" + std::string(user.text()) + "'"), 0);
    // df prints a heading above the number of free bytes, and tail keeps the last line. The folder
    // has to exist by now, or df would have no path to look at.
    ASSERT_EQ(runCommand("df -B1 --output=avail '" + std::string(user.text()) + "' | tail -1", &avail), 0);
    const std::string folder = brastel::test::makeTempDir("huge");
    const std::string huge = folder + "/Huge_C4.wav";
    // The file's size is the free space plus 1 GiB, yet truncate writes no data, so the test
    // doesn't fill the disk.
    ASSERT_EQ(runCommand("truncate -s " + std::to_string(std::stoull(avail) + (1ull << 30)) + " '" + huge + "'"), 0);
    const std::string small = soxTone(folder, "Small_C4.wav", 261.6, "-b 16 -c 1");
    const int before = userSoundCount();
    Importing importing;
    std::string report;
    // The small file comes first in the list and would fit, yet it must not be imported either.
    // The room is needed for the whole selection, and a half-done import would show up in the
    // checks on the disk and on the count below.
    EXPECT_TRUE(importing.run({small, huge}, report).empty());
    EXPECT_EQ(report, "Not enough disk space to import sounds:  make room then try again. ");
    EXPECT_EQ(rootOnDisk("Small_C4"), -1);
    EXPECT_EQ(userSoundCount(), before);
    // The same file alone fits.
    EXPECT_EQ(importing.run({small}, report).size(), 1u) << report;
    EXPECT_EQ(rootOnDisk("Small_C4"), 60);
}

TEST(ProductUserSoundImport, TheUserFolderIsFoundInAnyLetterCaseAndAnUncreatableOneIsReportedForEachFile)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    SimpleString user;
    UserSoundImport::userFolder(user);
    const std::string folder = user.text();
    // The parent folder of "User", which is where the renamed folder and the blocking file are
    // put.
    const std::string sounds = folder.substr(0, folder.find_last_of('/'));
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "' && mv '" + folder + "' '" + sounds + "/uSeR'"), 0);
    SimpleString found;
    UserSoundImport::userFolder(found);
    EXPECT_EQ(std::string(found.text()), sounds + "/uSeR");

    // A file where the folder should be: no library, and each file says so.
    ASSERT_TRUE(brastel::test::writeFileBytes(sounds + "/User", "in the way"));
    const std::string root = brastel::test::makeTempDir("blocked");
    const std::string tone = soxTone(root, "Blocked_C4.wav", 261.6, "-b 16 -c 1");
    // A database of the test's own, which doesn't know the "User" library yet. That makes the null
    // check on findLibrary below meaningful; the product's instance might already hold one from an
    // earlier import.
    SampleDatabase own(0);
    UserSoundImport import(&own, 0);
    SimpleString report;
    import.run({tone}, report);
    EXPECT_TRUE(import.names().empty());
    EXPECT_STREQ(report.text(),
                 "Unable to add sound Blocked_C4: perhaps permission issues with /Soundsources/User/ folder.  ");
    EXPECT_EQ(own.findLibrary("User"), nullptr);
    // Puts the folder back under its usual name, as later tests in the same process use it.
    ASSERT_EQ(runCommand("rm '" + sounds + "/User' && mv '" + sounds + "/uSeR' '" + folder + "'"), 0);
}

TEST(ProductUserSoundImport, ASecondDatabaseReadsTheImportedSoundsObjectsAsAfterARestart)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = brastel::test::makeTempDir("graph");
    // The name has a blank and a sharp before the octave. D#5 is 12 * 6 + 3 = 75, the number
    // expected below as the zone's hitKind, the bundle's bundleKind and the waveform's baseNote.
    const std::string voice = soxTone(folder, "Voice D#5.wav", 622.25, "-t wavpcm -b 24 -c 2");
    ASSERT_FALSE(voice.empty());
    for (int pack : {1, 0}) {
        SCOPED_TRACE(pack);
        Importing importing;
        std::string report;
        const std::vector<std::string> names = importing.run({voice}, report, pack);
        ASSERT_EQ(names.size(), 1u) << report;
        // The second round finds the first round's name taken, so the sound's name has to come
        // from the import's result and not from the file.
        const std::string name = names[0];

        UserOnDisk disk;
        ASSERT_NE(disk.library, nullptr);
        EXPECT_STREQ(disk.library->name.text(), "User");
        InstrumentMultisample* multisample = nullptr;
        // The multisample is taken through the out parameter and the returned zone is ignored, so
        // a wrong zone count fails in a check of its own further down.
        disk.onlyZone(name, &multisample);
        ASSERT_NE(multisample, nullptr);
        // 44100 frames x 2 channels x 3 bytes.
        EXPECT_NE(std::string(multisample->attributeText.text()).find("264600"), std::string::npos)
            << multisample->attributeText.text();
        ASSERT_EQ(multisample->getZoneCount(), 1);
        MultisampleZone* zone = multisample->getZone(0);
        // The single zone covers all 128 keys and the velocities 1 to 127. Velocity 0 is left out
        // because MIDI treats such a note-on as a note-off.
        EXPECT_EQ(zone->minPitch, 0);
        EXPECT_EQ(zone->maxPitch, 127);
        EXPECT_EQ(zone->minVelocity, 1);
        EXPECT_EQ(zone->maxVelocity, 127);
        EXPECT_EQ(zone->hitKind, 75);
        EXPECT_STREQ(zone->names.sampledInstrumentName.text(), name.c_str());
        // The zone is known to carry the instrument's name up to here. Its objects are asked for
        // only after loadZone, and from there each level holds exactly one child: instrument,
        // bundle, stack, velocity and waveform.
        ASSERT_EQ(disk.database.loadZone(zone, multisample, disk.library), 1);
        auto* instrument = dynamic_cast<SampledInstrument*>(zone->group());
        ASSERT_NE(instrument, nullptr);
        EXPECT_STREQ(instrument->name.text(), name.c_str());
        ASSERT_EQ(instrument->getHitBundleCount(), 1);
        HitBundle* bundle = instrument->getHitBundleAt(0);
        EXPECT_EQ(bundle->bundleKind, 75);
        ASSERT_EQ(bundle->getLayerHitStackCount(), 1);
        LayerHitStack* stack = bundle->getLayerHitStack(0);
        ASSERT_EQ(stack->getHitVelocityCount(), 1);
        HitVelocity* velocity = stack->getHitVelocity(0);
        EXPECT_EQ(velocity->minimum, 0);
        EXPECT_EQ(velocity->maximum, 127);
        ASSERT_EQ(velocity->getWaveformCount(), 1);
        SampleWaveform* waveform = velocity->getWaveform(0);
        EXPECT_EQ(waveform->baseNote, 75);
        EXPECT_EQ(waveform->roundRobinSequenceNum, 0);
        EXPECT_FLOAT_EQ(waveform->level, 1.0f);
        EXPECT_FLOAT_EQ(waveform->a440, 1.0f);
        SimpleString resolved;
        EXPECT_EQ(waveform->resolveAudioFilePath(resolved), 1) << waveform->audioFilePath.text();
        // The copy holds the file's samples: sox reads the folder's copy, the
        // product's reader the packed one.
        if (pack) {
            SimpleString user;
            UserSoundImport::userFolder(user);
            // The resolved path must not be a folder. sox isn't used on a packed copy; the
            // product's own reader opens it, and the unique_ptr takes over the reader it returns.
            EXPECT_EQ(runCommand("test ! -d '" + std::string(resolved.text()) + "'"), 0);
            int error = 0;
            std::unique_ptr<SampleFile> copy(openSampleFile(resolved.text(), &error));
            ASSERT_NE(copy, nullptr) << error;
            EXPECT_EQ(copy->frameCount, 44100);
            EXPECT_EQ(copy->channelCount, 2);
            EXPECT_EQ(copy->bytesPerSample, 3);
        } else {
            std::string said;
            // sox prints its statistics on the error stream, hence the redirection. The exit code
            // checked is grep's, so a missing line fails too.
            EXPECT_EQ(runCommand("sox '" + std::string(resolved.text()) + "' -n stat 2>&1 | grep 'Samples read'", &said),
                      0)
                << resolved.text();
            // sox counts the samples of both channels: 44100 * 2 = 88200.
            EXPECT_NE(said.find("88200"), std::string::npos) << said;
        }
    }
}

TEST(ProductUserSoundImport, TheChooserAsksForAudioAndACancelChangesNeitherPreferenceNorLibrary)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = brastel::test::makeTempDir("chosen");
    const std::string chosen = soxTone(folder, "Chosen_F3.wav", 174.6, "-b 16 -c 1");
    ASSERT_TRUE(writePreferenceString("RhEngine", "AudIm", folder.c_str(), true));
    const int before = userSoundCount();
    const float typeBefore = shown.s.master->getParameter(kTypeA);

    kit::ScriptedResponder& user = shown.user;
    user.queueFileCancel();
    // The chooser is answered within this call, so its request can be read right afterwards. For a
    // chooser, the request's message holds the folder it opened in.
    shown.editor->importAudioFiles(1, 0);
    ASSERT_FALSE(user.requests().empty());
    EXPECT_EQ(user.requests().back().kind, "file");
    EXPECT_EQ(user.requests().back().title, "Select a WAV or AIF audio file, or folder");
    EXPECT_EQ(user.requests().back().message, folder);
    // Gives an import that was queued by mistake the chance to run before the checks that nothing
    // changed.
    shown.s.idle(5);
    SimpleString stored;
    readPreferenceString("RhEngine", "AudIm", stored, "");
    EXPECT_STREQ(stored.text(), folder.c_str());
    EXPECT_EQ(userSoundCount(), before);
    EXPECT_EQ(shown.s.master->getParameter(kTypeA), typeBefore);

    user.queuePaths({chosen});
    shown.editor->importAudioFiles(1, 0);
    EXPECT_EQ(shown.awaitReport(), "1 file(s) successfully imported:   Chosen_F3. ");
    readPreferenceString("RhEngine", "AudIm", stored, "");
    // After a real choice the preference holds the path of the chosen file itself, not that of its
    // folder.
    EXPECT_STREQ(stored.text(), chosen.c_str());
    EXPECT_EQ(rootOnDisk("Chosen_F3"), 53);
    EXPECT_EQ(parameterValueToIndex(shown.s.master->getParameter(kTypeA)), kSoundSource);
}

TEST(ProductUserSoundImport, WithNothingImportedTheLayerKeepsItsSourceAndType)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = brastel::test::makeTempDir("nothing");
    ASSERT_TRUE(brastel::test::writeFileBytes(folder + "/Words.wav", "no audio here\n"));
    // Both the type and the slot are noted before the drop, as an import that goes through would
    // change both of them.
    const float type = shown.s.master->getParameter(kTypeA);
    LibraryItemRef before;
    shown.part->getLayerSlotRef(0, 0, before);
    ASSERT_TRUE(shown.dropOnLayerA({folder + "/Words.wav"}));
    EXPECT_EQ(shown.awaitReport(), "Cannot import sound " + folder +
                                       "/Words.wav: format may not be supported - convert file to a basic WAV-PCM "
                                       "format then try again.  ");
    shown.s.idle(5);
    EXPECT_EQ(shown.s.master->getParameter(kTypeA), type);
    LibraryItemRef after;
    shown.part->getLayerSlotRef(0, 0, after);
    EXPECT_STREQ(after.name.text(), before.name.text());
    EXPECT_STREQ(after.library.text(), before.library.text());
}

// ---------------------------------------------------------------------------
// Saving the patch

std::string userPatches()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Patches/User";
}

// The part's current patch named and placed in the folder.
void placePatch(VexoEngine* part, const char* name, const std::string& folder)
{
    // Changes the part's live reference and writes no file. Saving looks at this name and folder
    // to decide whether the patch may be overwritten, so a test can stage any kind of patch with
    // it.
    LibraryItemRef& patch = part->currentPatch();
    patch.setName(name);
    patch.path.assign(folder.c_str());
}

TEST(ProductUserSoundImport, FactoryAndDefaultPatchesOpenTheSavePaneWithoutAskingAnything)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string factory = brastel::test::makeTempDir("factorypatches");
    struct Case {
        const char* name;
        std::string folder;
    };
    // A plain folder outside the user's patches and a path inside a ".db" stand for factory
    // patches. The two in the user's own folder show that the name Default is enough by itself, in
    // capitals as well. The path inside the ".db" is never created.
    const Case cases[] = {{"Warm Pad", factory}, {"Default", userPatches()}, {"DEFAULT", userPatches()},
                          {"Warm Pad", factory + "/Packed.db/Inside"}};
    brastel::test::makeFolders(userPatches());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.folder);
        placePatch(shown.part, c.name, c.folder);
        auto* save = dynamic_cast<SaveItemPane*>(shown.editor->savePane());
        ASSERT_NE(save, nullptr);
        // Closed first, so that an open pane afterwards is the work of savePatch.
        save->show(false, nullptr);
        // A new responder for each case, so an empty list of requests speaks for this case and not
        // for startup notices or earlier rounds.
        kit::ScriptedResponder user;
        productpane::ResponderScope scope(&user);
        shown.editor->savePatch(1);
        shown.s.idle(1);
        EXPECT_TRUE(user.requests().empty());
        EXPECT_TRUE(save->isOpen());
        AttributeList tags;
        SimpleString name, category, library;
        save->collectTags(tags, &name, &category, &library);
        EXPECT_STREQ(library.text(), "User");
        save->show(false, nullptr);
    }
}

TEST(ProductUserSoundImport, AUserPatchIsOverwrittenInPlaceOnlyWhenTheCautionIsAnsweredYes)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = userPatches() + "/Mine";
    brastel::test::makeFolders(folder);
    const std::string file = folder + "/Keeper.prt_brs";
    // A marker that isn't XML: as long as the file reads "old", nothing has written to it.
    ASSERT_TRUE(brastel::test::writeFileBytes(file, "old"));
    placePatch(shown.part, "Keeper", folder);
    auto* save = dynamic_cast<SaveItemPane*>(shown.editor->savePane());
    ASSERT_NE(save, nullptr);
    save->show(false, nullptr);

    // Its list starts empty, so the positions 0 and 1 and the sizes checked below count only what
    // this test caused.
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    // Button 1 declines the question and button 0, queued further down, agrees to it.
    user.queueButton(1);
    shown.editor->savePatch(1);
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].title, "Caution");
    EXPECT_EQ(user.requests()[0].message, "Overwrite current Patch?");
    EXPECT_EQ(brastel::test::readFileBytes(file), "old");
    EXPECT_FALSE(save->isOpen());

    user.queueButton(0);
    shown.editor->savePatch(1);
    ASSERT_EQ(user.requests().size(), 2u);
    EXPECT_NE(brastel::test::readFileBytes(file), "old");
    std::string said;
    EXPECT_EQ(runCommand("xmllint --noout '" + file + "' 2>&1", &said), 0) << said;
    // The last command prints the file's first 60 bytes, which hold the XML declaration with the
    // name of the encoding.
    EXPECT_EQ(runCommand("xmllint --xpath 'string(/*/@encoding)' '" + file + "' >/dev/null 2>&1; head -c 60 '" +
                             file + "'",
                         &said),
              0);
    EXPECT_NE(said.find("ISO-8859-1"), std::string::npos) << said;
    EXPECT_FALSE(save->isOpen());

    // Without overwrite the save pane opens on the patch's own folder.
    shown.editor->savePatch(0);
    // The count is still 2, so the pane opened without a further question.
    EXPECT_EQ(user.requests().size(), 2u);
    EXPECT_TRUE(save->isOpen());
    save->show(false, nullptr);
}

TEST(ProductUserSoundImport, AFailedOverwriteShowsAnErrorAndLeavesTheIndexAsItWas)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = userPatches() + "/Blocked";
    // A folder where the patch file should be: the write cannot replace it.
    brastel::test::makeFolders(folder + "/Stuck.prt_brs/inside");
    placePatch(shown.part, "Stuck", folder);
    Index* index = shown.editor->setup().patchIndex;
    const int changes = index ? index->changeCount : 0;
    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    // Two answers are queued: the first agrees to overwrite, the second closes the error panel
    // that follows.
    user.queueButton(0);
    user.queueButton(0);
    shown.editor->savePatch(1);
    ASSERT_EQ(user.requests().size(), 2u);
    EXPECT_EQ(user.requests()[1].title, "Error");
    EXPECT_NE(user.requests()[1].message.find("Stuck"), std::string::npos) << user.requests()[1].message;
    // A changed count would mean that the index had taken in a patch that was never written.
    // Without an index there is nothing to compare.
    if (index)
        EXPECT_EQ(index->changeCount, changes);
}

TEST(ProductUserSoundImport, AModifiedPatchShowsAStarOnTheMainPageBesideItsLibraryAndSize)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    placePatch(shown.part, "Starred", userPatches());
    shown.part->currentPatch().library.assign("User");
    // 3145728 bytes are 3 * 1024 * 1024, which the page shows as "3.0mb".
    shown.part->currentPatch().attributes.setAttribute("size", "3145728", false);
    auto* main = dynamic_cast<PartSettingsPane*>(shown.editor->partSettingsPane());
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->patchNameLabel(), nullptr);
    // The modified state comes first and the clean one second, so the star has to vanish again as
    // well as appear.
    for (int modified : {1, 0}) {
        shown.part->setModified(modified);
        // The engine's report of the patch name, as the window hands it on.
        shown.editor->setParameter(kP + 5, 0.0f);
        EXPECT_STREQ(main->patchNameLabel()->text(), modified ? "Starred*" : "Starred");
        EXPECT_STREQ(main->patchLibraryLabel()->text(), "User Patch");
        EXPECT_STREQ(main->patchSizeLabel()->text(), "3.0mb");
    }
}

} // namespace productusersounds
