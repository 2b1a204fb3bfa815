// The unison page and the granular pane in the product: the plug-in started by the
// test host through its entry point, its editor opened headless, part 0's layer A page
// on show. The layer edit pane builds both pages but keeps them off its synth switch;
// their controls reach the part's parameters (and the sound: numpy counts the peaks
// of the unison voices and of the scattered grains around the played pitch); the
// granular pane's presets are one undo step, its files read by xmllint and python3;
// and its display, drawn headless, shows samples made by sox and the grains of voices
// the host plays (drawing its last copy again while another thread holds the engine).
#include "BitmapButtons.h"
#include "DrawContext.h"
#include "GranularDisplay.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "KnobsAndFaders.h"
#include "ToolkitResources.h"
#include "UnisonView.h"
#include "GranularPane.h"
#include "LayerEditPane.h"
#include "LibraryItemRef.h"
#include "ModalResponder.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "ProductEditorSupport.h"
#include "ProductLayerLibrary.h"
#include "ProductPaneSupport.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SimpleString.h"
#include "SteppedSwitch.h"
#include "SteppersAndContextMenus.h"
#include "PagePanes.h"
#include "SynthEngine.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "UnisonPage.h"
#include "ValueConversions.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace productunisongranular {

using brastel::test::runCommand;

constexpr std::int32_t kP = 756;
constexpr std::int32_t kL = 7;  // layer A's part-local offset
constexpr std::int32_t kB = kP + kL;
constexpr std::int32_t kSoundSource = 10000;

std::string script(const std::string& arguments)
{
    return brastel::test::systemPython() + " '" +
           brastel::test::sourcePath("tests/gui/editor/scripts/granular_files.py") + "' " + arguments;
}

// Part 0's editor on show, on its layer A page, as a musician reaches it.
struct Shown {
    explicit Shown(bool withFactoryData = false)
    {
        editor = productpane::openOnLayerA(s, withFactoryData);
        if (!editor)
            return;
        pane = dynamic_cast<LayerEditPane*>(editor->layerEditPane(0));
        part = dynamic_cast<VexoEngine*>(s.master->getPartEngine(0));
        unison = pane ? dynamic_cast<UnisonPage*>(pane->sectionPage(LayerSubPage::kUnison)) : nullptr;
        granular = pane ? dynamic_cast<GranularPane*>(pane->sectionPage(LayerSubPage::kGranular)) : nullptr;
        ok = pane && part && unison && granular;
        if (ok)
            s.host.startPlaying(44100.0f, 512);
    }
    void set(std::int32_t partParameter, float value)
    {
        s.master->setParameterAndNotifyHooks(kP + partParameter, 0, 0, value);
    }
    float get(std::int32_t partParameter) { return s.master->getParameter(kP + partParameter); }
    // Blocks of the host's render; the left channel of part 0 is kept.
    std::vector<float> render(int blocks)
    {
        static float channels[16][512];
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b) {
            s.host.processReplacing(nullptr, outputs, 512);
            left.insert(left.end(), channels[0], channels[0] + 512);
        }
        return left;
    }

    PartEditorInstalled installed;
    producteditor::Session s;
    PartEditor* editor = nullptr;
    LayerEditPane* pane = nullptr;
    VexoEngine* part = nullptr;
    UnisonPage* unison = nullptr;
    GranularPane* granular = nullptr;
    bool ok = false;
};

// The display drawn on its own surface, as the window would draw it: into a picture
// of its size over a black ground.
struct Picture {
    explicit Picture(GranularDisplay* display)
        : rect(display->getViewSize()), context(rect.width(), rect.height())
    {
        context.clear(kit::Color(0, 0, 0, 255));
        context.setOffset(kit::Point(-rect.left, -rect.top));
        display->draw(&context);
        context.setOffset(kit::Point());
    }
    kit::Color at(double x, double y) const
    {
        return context.pixelAt(static_cast<int>(x - rect.left), static_cast<int>(y - rect.top));
    }
    kit::Rect rect;
    kit::DrawContext context;
};

// The library of granular_files.py in the product's sound-source folder.
bool installGrainLibrary()
{
    return productlibrary::installLibrary("tests/gui/editor/scripts/granular_files.py", "library", "GrainSounds");
}

// The sox file of an instrument of that library.
std::string grainSample(const char* instrument)
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Soundsources/GrainSounds/SampledInstruments/" + instrument +
           " Samples/AudioFiles/k60.wav";
}

// Layer A takes the instrument, with every sub-layer on (2032 + 5 ... 8) so that its
// sample loads, until the layer finds the instrument's own sample for key 60: the
// slot's name changes before the layer's sources do, and until they do key 60 still
// finds the instrument loaded before, whose outline the display would draw.
bool loadIntoLayerA(Shown& shown, const char* instrument)
{
    for (int i = 0; i < 4; ++i)
        shown.set(2032 + 5 + i, 1.0f);
    if (!productlibrary::loadIntoLayer(shown.s, shown.editor, shown.part, 0, "GrainSounds", instrument, true))
        return false;
    const std::string own = std::string(instrument) + " Samples/";
    auto ownSampleAt60 = [&] {
        SampleFileSpigot* sample = shown.part->layerSources(0).findZones(60, 120, 0, nullptr, nullptr, 0, 1, 0, 0);
        return sample != nullptr && (std::strstr(sample->path.text(), own.c_str()) != nullptr ||
                                     std::strstr(sample->physicalPath.text(), own.c_str()) != nullptr);
    };
    // The load finishes on the loader's thread; a busy machine may take long.
    if (brastel::test::eventually(ownSampleAt60, [&] {
            shown.s.master->runMainThreadTasks();
            shown.s.idle(1);
        }))
        return true;
    SampleFileSpigot* sample = shown.part->layerSources(0).findZones(60, 120, 0, nullptr, nullptr, 0, 1, 0, 0);
    ADD_FAILURE() << "key 60 of layer A never found " << own << ": it finds "
                  << (sample ? sample->path.text() : "nothing");
    return false;
}

// ---------------------------------------------------------------------------
// The pages in the product

TEST(ProductUnisonGranular, TheLayerEditPaneOwnsBothPagesAndKeepsThemOffItsSynthSwitch)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    // Every synth page shown in turn: the frame holds the five pages and neither of these.
    SwitchedPagePane* synth = shown.pane->synthPages();
    ASSERT_EQ(synth->getPageCount(), 5);
    std::vector<std::string> shownPages;
    shown.pane->showPage(LayerEditPane::kSynth, false);
    for (int page = 0; page < synth->getPageCount(); ++page) {
        synth->showPage(page, false);
        shown.s.idle(1);
        shownPages.push_back(shown.pane->shownSynthPage() ? shown.pane->shownSynthPage() : "");
        const std::string tree = shown.s.driver->dumpTree();
        EXPECT_EQ(tree.find("UnisonPage"), std::string::npos) << page;
        EXPECT_EQ(tree.find("UnisonView"), std::string::npos) << page;
        EXPECT_EQ(tree.find("GranularPane"), std::string::npos) << page;
        EXPECT_EQ(tree.find("GranularDisplay"), std::string::npos) << page;
    }
    EXPECT_EQ(shownPages, (std::vector<std::string>{"MAIN", "FM", "RING", "WS", "HARM"}));
    EXPECT_EQ(shown.unison->getFrame(), nullptr);
    EXPECT_EQ(shown.granular->getFrame(), nullptr);
    // Built for layer A: the octave menu carries "uoct", the granular pane's id is the
    // layer's base, and both on switches are the pane's multiplier switches.
    EXPECT_EQ(shown.unison->octaveMenu()->getTag(), 862);
    EXPECT_EQ(shown.granular->getPaneId(), kB);
    EXPECT_EQ(shown.unison->getOwner(), shown.pane);
    EXPECT_EQ(shown.granular->getOwner(), shown.pane);
    // The granular pane's idle call (the layer pane's) does nothing while unattached.
    shown.granular->display()->setDirty(false);
    shown.pane->idle();
    EXPECT_FALSE(shown.granular->display()->isDirty());

    // The multiplier's display sets the granular pane's switch for the granular type.
    shown.set(kL + 25, indexToParameterValue(2));
    shown.set(kL + 26, 1.0f);
    shown.s.idle(2);
    EXPECT_EQ(shown.granular->granularSwitch()->getValue(), 1.0f);
    EXPECT_EQ(shown.unison->multiplierSwitch()->getValue(), 0.0f);
    shown.set(kL + 25, indexToParameterValue(0));
    shown.s.idle(2);
    EXPECT_EQ(shown.unison->multiplierSwitch()->getValue(), 1.0f);
    EXPECT_EQ(shown.granular->granularSwitch()->getValue(), 0.0f);
}

TEST(ProductUnisonGranular, UnisonControlsStoreTheirEncodingsInThePart)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    UnisonPage* page = shown.unison;

    // The octave menu: "-2" stores step 0, "+2" step 4; a stored step shows its entry.
    const struct {
        int menuIndex;
        int step;
        const char* text;
    } octaves[] = {{4, 0, "-2"}, {0, 4, "+2"}, {2, 2, "0"}, {1, 3, "+1"}};
    for (const auto& o : octaves) {
        page->octaveMenu()->selectIndex(o.menuIndex);
        page->valueChanged(nullptr, page->octaveMenu());
        shown.s.idle(1);
        EXPECT_EQ(shown.get(kL + UnisonPage::kOctaveOffset), indexToParameterValue(o.step)) << o.text;
    }
    for (const auto& o : octaves) {
        page->setParameter(kB + UnisonPage::kOctaveOffset, indexToParameterValue(o.step));
        SimpleString text;
        page->octaveMenu()->getSelectedText(text);
        EXPECT_STREQ(text.text(), o.text) << o.step;
    }

    // The phase-sync switch: positions 0 to 4 store 1, 0.75, 0.5, 0.25 and 0, stepped by
    // its lower button; a stored value shows its position again.
    SteppedSwitch* sync = page->phaseSyncSwitch();
    sync->setPosition(0);
    page->valueChanged(nullptr, sync);
    EXPECT_EQ(shown.get(kL + UnisonPage::kPhaseSyncOffset), 1.0f);
    // The page is on no switch, so the lower button is pressed where it lies.
    auto pressDown = [&] {
        const kit::Rect r = sync->downButtonRect();
        kit::Point where((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        sync->onMouseDown(where, kit::kLButton);
        sync->onMouseUp(where, kit::kLButton);
    };
    for (int p = 1; p <= 4; ++p) {
        pressDown();
        shown.s.idle(1);
        EXPECT_EQ(sync->getPosition(), p);
        EXPECT_FLOAT_EQ(shown.get(kL + UnisonPage::kPhaseSyncOffset), 1.0f - 0.25f * p) << p;
    }
    for (int p = 0; p <= 4; ++p) {
        page->setParameter(kB + UnisonPage::kPhaseSyncOffset, 1.0f - 0.25f * p);
        EXPECT_EQ(sync->getPosition(), p);
    }
    // At the last position the lower button tells nobody.
    shown.set(kL + UnisonPage::kPhaseSyncOffset, 0.6f);
    sync->setPosition(4);
    {
        const kit::Rect r = sync->downButtonRect();
        kit::Point where((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        sync->onMouseDown(where, kit::kLButton);
        sync->onMouseUp(where, kit::kLButton);
    }
    EXPECT_EQ(sync->getPosition(), 4);
    EXPECT_EQ(shown.get(kL + UnisonPage::kPhaseSyncOffset), 0.6f);

    // The sound source as oscillator type hides drift, analog and phase sync; a synth
    // type shows them again.
    page->setParameter(kB + UnisonPage::kTypeOffset, indexToParameterValue(kSoundSource));
    EXPECT_FALSE(page->driftSlider()->isVisible());
    EXPECT_FALSE(page->analogSlider()->isVisible());
    EXPECT_FALSE(sync->isVisible());
    EXPECT_FALSE(page->smallPicture()->isVisible());
    page->setParameter(kB + UnisonPage::kDriftOffset, 0.8f);
    EXPECT_EQ(page->picture()->pictureValue(UnisonView::kDrift), 0.0f);
    page->setParameter(kB + UnisonPage::kTypeOffset, indexToParameterValue(1));
    EXPECT_TRUE(page->driftSlider()->isVisible());
    EXPECT_TRUE(page->analogSlider()->isVisible());
    EXPECT_TRUE(sync->isVisible());
    page->setParameter(kB + UnisonPage::kDriftOffset, 0.8f);
    EXPECT_EQ(page->picture()->pictureValue(UnisonView::kDrift), 0.8f);
}

// A 16-bit mono WAV of the samples, for numpy.
std::string writeTestWav(const std::vector<float>& samples, const std::string& name)
{
    std::string bytes = "RIFF????WAVEfmt ";
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&](std::uint16_t v) {
        bytes.push_back(char(v & 0xff));
        bytes.push_back(char(v >> 8));
    };
    put32(16);
    put16(1);
    put16(1);
    put32(44100);
    put32(88200);
    put16(2);
    put16(16);
    bytes += "data";
    put32(std::uint32_t(samples.size() * 2));
    for (float v : samples)
        put16(std::uint16_t(std::int16_t(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767.0f))));
    const std::uint32_t riff = std::uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((riff >> (8 * i)) & 0xff);
    const std::string path = brastel::test::makeTempDir("unisonwav") + "/" + name + ".wav";
    EXPECT_TRUE(brastel::test::writeFileBytes(path, bytes));
    return path;
}

// Key 57 held through the host for `blocks` blocks, after 8 blocks of its start, as a
// 16-bit WAV for numpy (empty, with a test failure, for silence).
std::string heldNoteWav(Shown& shown, int blocks)
{
    shown.s.host.sendMidi(0x90, 57, 100);
    shown.render(8);
    const std::vector<float> held = shown.render(blocks);
    shown.s.host.sendMidi(0x80, 57, 0);
    shown.render(40);
    float peak = 0.0f;
    for (float v : held)
        peak = std::max(peak, std::fabs(v));
    if (!(peak > 0.001f)) {
        ADD_FAILURE() << "the note is silent";
        return "";
    }
    return writeTestWav(held, "held");
}

// What granular_files.py says of a WAV: its first number.
double numpyAnswer(const std::string& arguments)
{
    std::string said;
    if (runCommand(script(arguments), &said) != 0) {
        ADD_FAILURE() << said;
        return 0.0;
    }
    return std::stod(said);
}

TEST(ProductUnisonGranular, TheUnisonDepthSliderWidensTheSoundAroundItsPitch)
{
    Shown shown(true);
    ASSERT_TRUE(shown.ok);
    UnisonPage* page = shown.unison;
    // Unison on, at full detune: the multiplier switch, as the page's on switch.
    page->multiplierSwitch()->setValue(1.0f);
    page->valueChanged(nullptr, page->multiplierSwitch());
    page->detuneSlider()->setValue(1.0f);
    page->valueChanged(nullptr, page->detuneSlider());
    shown.s.idle(3);
    ASSERT_GT(shown.get(kL + 26), 0.5f);
    ASSERT_EQ(shown.get(kL + 25), indexToParameterValue(0));
    ASSERT_EQ(shown.get(kL + UnisonPage::kDetuneOffset), 1.0f);

    std::map<float, int> peaks;
    for (float depth : {0.0f, 1.0f}) {
        page->depthSlider()->setValue(depth);
        page->valueChanged(nullptr, page->depthSlider());
        shown.s.idle(3);
        ASSERT_EQ(shown.get(kL + UnisonPage::kDepthOffset), depth);
        const std::string wav = heldNoteWav(shown, 64);
        ASSERT_FALSE(wav.empty()) << depth;
        peaks[depth] = int(numpyAnswer("peaks '" + wav + "'"));
    }
    // Two unison voices beside the layer's own sound at depth 0, eight at depth 1:
    // more detuned peaks around the pitch.
    EXPECT_GE(peaks[1.0f], peaks[0.0f] + 3) << peaks[0.0f] << " " << peaks[1.0f];
}

TEST(ProductUnisonGranular, TheGranularDetuneKnobScattersThePitchOfTheGrains)
{
    Shown shown(true);
    ASSERT_TRUE(shown.ok);
    GranularPane* pane = shown.granular;
    // Granular on, through the pane's own switch.
    shown.set(kL + 25, indexToParameterValue(2));
    pane->granularSwitch()->setValue(1.0f);
    shown.pane->valueChanged(nullptr, pane->granularSwitch());
    shown.s.idle(4);
    ASSERT_GT(shown.get(kL + 26), 0.5f);
    ASSERT_EQ(shown.get(kL + 25), indexToParameterValue(2));

    // The share of the energy near the pitch the grains play without detune (from an
    // octave below to an octave above), with the knob at 0 and at 1. Scattered grains
    // pick their pitches at random, so one note's share ranges from almost none to
    // near the undetuned share: the mean of five notes stands for the knob at 1.
    double pitch = 0.0;
    std::map<float, double> close;
    for (float detune : {0.0f, 1.0f}) {
        BitmapKnob* knob = pane->knob(4);  // knob 5, "GranDetune"
        knob->setValue(detune);
        pane->valueChanged(nullptr, knob);
        shown.s.idle(3);
        ASSERT_EQ(shown.get(kL + GranularPane::kDetuneOffset), detune);
        const int notes = detune == 0.0f ? 1 : 5;
        for (int note = 0; note < notes; ++note) {
            const std::string wav = heldNoteWav(shown, 160);
            ASSERT_FALSE(wav.empty()) << detune;
            if (pitch == 0.0) {
                std::string said;
                ASSERT_EQ(runCommand(script("peaks '" + wav + "'"), &said), 0) << said;
                std::istringstream words(said);
                int count = 0;
                words >> count >> pitch;
                ASSERT_GT(pitch, 50.0);
            }
            close[detune] += numpyAnswer("near '" + wav + "' " + std::to_string(pitch)) / notes;
        }
    }
    // Grains at one pitch keep most of the energy there; scattered, they spread it.
    EXPECT_GT(close[0.0f], 0.6) << pitch << " Hz";
    EXPECT_LT(close[1.0f], close[0.0f] - 0.1) << close[0.0f] << " " << close[1.0f];
}

// ---------------------------------------------------------------------------
// The granular pane's presets and menus

std::string granularFolder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/Factory/Granularity";
}

int entryPosition(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

std::map<std::string, float> readPreset(const std::string& path)
{
    std::map<std::string, float> out;
    std::string said;
    if (runCommand(script("read '" + path + "'"), &said) != 0) {
        ADD_FAILURE() << said;
        return out;
    }
    std::istringstream lines(said);
    std::string key;
    float value;
    while (lines >> key >> value)
        out[key] = value;
    return out;
}

TEST(ProductUnisonGranular, APresetChosenInTheMenuIsOneUndoStepAndItsFilesAreReadByOthers)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    const std::string folder = granularFolder();
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    // Written by python3: only two keys; the others take the block's defaults.
    ASSERT_EQ(runCommand(script("preset '" + folder + "/Python Cloud.granularity' gran=0.25 granSprd=0.5")), 0);
    ASSERT_EQ(runCommand(script("preset '" + folder + "/Empty.granularity'")), 0);

    kit::ScriptedResponder user;
    productpane::ResponderScope scope(&user);
    PartEditorInterface* partPane = shown.s.window()->getPartPane(0);
    ASSERT_NE(partPane, nullptr);
    // The pane put in the window beside the product's own, so the menu takes a click.
    auto* pane = new GranularPane(20, 120, kB, partPane, shown.part, kL, nullptr, nullptr, nullptr, nullptr, 0);
    partPane->addSubPane(pane);
    partPane->updateParameterIndex(true);
    shown.s.idle(1);

    // Settings that differ from the file's.
    shown.set(kL + GranularPane::kDepthOffset, 0.9f);
    shown.set(kL + GranularPane::kSpreadOffset, 0.1f);
    shown.set(kL + GranularPane::kIntervalOffset, 0.3f);
    UndoManager* undo = shown.s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const int steps = undo->stepCount();
    user.queueMenuCancel();
    productpane::click(shown.s, pane->presetMenu());
    ASSERT_FALSE(user.requests().empty());
    const int at = entryPosition(user.requests().back(), "Python Cloud");
    ASSERT_GE(at, 0) << "no granular preset entry";
    user.queueMenuEntry(at);
    productpane::click(shown.s, pane->presetMenu());
    shown.s.idle(1);
    EXPECT_EQ(shown.get(kL + GranularPane::kDepthOffset), 0.25f);
    EXPECT_EQ(shown.get(kL + GranularPane::kSpreadOffset), 0.5f);
    // A key the file lacks takes its default (the interval's is 1).
    EXPECT_EQ(shown.get(kL + GranularPane::kIntervalOffset), 1.0f);
    ASSERT_EQ(undo->stepCount(), steps + 1);
    EXPECT_STREQ(undo->getStep(undo->stepCount() - 1)->label.text(), "Granular Preset");
    EXPECT_EQ(undo->getStep(undo->stepCount() - 1)->part, 0);
    EXPECT_FALSE(undo->isSuspended());

    // A file of another kind changes nothing and leaves recording on.
    const std::string foreign = folder + "/Foreign.granularity";
    ASSERT_TRUE(brastel::test::writeFileBytes(foreign, "<LFOModule rate=\"3f000000\" />"));
    pane->loadPreset(SimpleString(foreign.c_str()), 0);
    EXPECT_EQ(shown.get(kL + GranularPane::kDepthOffset), 0.25f);
    EXPECT_STREQ(undo->getStep(undo->stepCount() - 1)->label.text(), "Granular Preset");
    EXPECT_FALSE(undo->isSuspended());
    // Inside a suspension the load records nothing and leaves the token alone.
    const int recorded = undo->stepCount();
    undo->suspend(5);
    pane->loadPreset(SimpleString((folder + "/Empty.granularity").c_str()), 0);
    EXPECT_EQ(undo->stepCount(), recorded);
    EXPECT_EQ(undo->suspensionToken(), 5);
    undo->resume(5);

    // A file with no keys at all: every granular place takes its default.
    EXPECT_EQ(shown.get(kL + GranularPane::kDepthOffset), 0.0f);
    EXPECT_EQ(shown.get(kL + GranularPane::kIntervalOffset), 1.0f);

    // What the pane saves: valid XML for xmllint, read back by python3 as the layer's values.
    shown.set(kL + GranularPane::kGrainsOffset, 0.625f);
    shown.set(kL + GranularPane::kDepthOffset, 0.3125f);
    shown.set(kL + GranularPane::kSpreadOffset, 0.75f);
    const std::string saved = brastel::test::makeTempDir("granular") + "/Saved.granularity";
    pane->savePreset(SimpleString(saved.c_str()), 0);
    if (brastel::test::haveTool("xmllint")) {
        std::string out;
        EXPECT_EQ(runCommand("xmllint --noout '" + saved + "' 2>&1", &out), 0) << out;
        EXPECT_EQ(runCommand("xmllint --xpath 'name(/*)' '" + saved + "' 2>&1", &out), 0) << out;
        EXPECT_EQ(out.substr(0, out.find_last_not_of("\n") + 1), "Granularity");
    }
    const std::map<std::string, float> values = readPreset(saved);
    EXPECT_EQ(values.at("grain3"), 0.625f);
    EXPECT_EQ(values.at("gran"), 0.3125f);
    EXPECT_EQ(values.at("granSprd"), 0.75f);
    // And read again, through the menu's owner, into the layer.
    shown.set(kL + GranularPane::kDepthOffset, 0.9f);
    pane->loadPreset(SimpleString(saved.c_str()), 0);
    EXPECT_EQ(shown.get(kL + GranularPane::kDepthOffset), 0.3125f);

    partPane->removeSubPane(pane, true);
    pane->forget();
}

TEST(ProductUnisonGranular, ThePitchMenuSendsNormalOrWildAndAnyValueButZeroShowsWild)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    GranularPane* pane = shown.granular;
    PopupMenu* pitch = pane->pitchMenu();
    for (int index : {1, 0, 1}) {
        pitch->selectIndex(index);
        pane->valueChanged(nullptr, pitch);
        shown.s.idle(1);
        EXPECT_EQ(shown.get(kL + GranularPane::kPitchOffset), index == 0 ? 0.0f : 1.0f) << index;
    }
    const struct {
        float value;
        const char* shownText;
    } cases[] = {{0.3f, "Wild"}, {0.0f, "Normal"}, {1.0f, "Wild"}, {1e-6f, "Wild"}};
    for (const auto& c : cases) {
        pane->setParameter(kB + GranularPane::kPitchOffset, c.value);
        SimpleString text;
        pitch->getSelectedText(text);
        EXPECT_STREQ(text.text(), c.shownText) << c.value;
    }
    EXPECT_EQ(pitch->getValue(), indexToParameterValue(1));
    // The other controls reach the part unchanged.
    pane->knob(0)->setValue(0.4f);
    pane->valueChanged(nullptr, pane->knob(0));
    shown.s.idle(1);
    EXPECT_EQ(shown.get(kL + GranularPane::kDepthOffset), 0.4f);
    pane->pitchDirectionMenu()->selectIndex(3);
    pane->valueChanged(nullptr, pane->pitchDirectionMenu());
    shown.s.idle(1);
    EXPECT_EQ(shown.get(kL + GranularPane::kPitchDirectionOffset), pane->pitchDirectionMenu()->getValue());
}

// ---------------------------------------------------------------------------
// The display

TEST(ProductUnisonGranular, ANewOscillatorTypeMakesTheNextDrawFetchTheOutlineAgain)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    GranularDisplay* display = shown.granular->display();
    const int first = display->outlineFetches();
    { Picture p(display); }
    EXPECT_EQ(display->outlineFetches(), first + (first == 0 ? 1 : 0));
    const int fetched = display->outlineFetches();
    { Picture p(display); }
    EXPECT_EQ(display->outlineFetches(), fetched);
    // A sine oscillator (type 3 in the menu's steps): another outline.
    shown.set(kL, indexToParameterValue(3));
    shown.granular->setParameter(kB, indexToParameterValue(3));
    EXPECT_TRUE(shown.granular->outlineStale());
    { Picture p(display); }
    EXPECT_EQ(display->outlineFetches(), fetched + 1);
    EXPECT_EQ(shown.granular->oscillatorType(), 3);
    EXPECT_FALSE(shown.granular->outlineStale());
    // Other tags leave the outline alone but the values reach the display's slots.
    shown.granular->setParameter(kB + GranularPane::kSpreadOffset, 0.25f);
    EXPECT_EQ(display->slotValue(GranularDisplay::kSpread), 0.25f);
    { Picture p(display); }
    EXPECT_EQ(display->outlineFetches(), fetched + 1);
}

bool samePicture(const Picture& a, const Picture& b)
{
    for (int y = 0; y < a.context.pixelHeight(); ++y)
        for (int x = 0; x < a.context.pixelWidth(); ++x)
            if (!(a.context.pixelAt(x, y) == b.context.pixelAt(x, y)))
                return false;
    return true;
}

// Columns of a picture as python3 reads the PNG: x -> (top, bottom, count).
std::map<int, std::vector<int>> pictureColumns(const Picture& picture, const std::string& name)
{
    const std::string png = brastel::test::makeTempDir("granularpng") + "/" + name + ".png";
    EXPECT_TRUE(picture.context.writePng(png));
    std::string said;
    EXPECT_EQ(runCommand(script("columns '" + png + "'"), &said), 0) << said;
    std::map<int, std::vector<int>> columns;
    std::istringstream lines(said);
    int x, top, bottom, count;
    while (lines >> x >> top >> bottom >> count)
        columns[x] = {top, bottom, count};
    return columns;
}

TEST(ProductUnisonGranular, SoxSamplesDrawFlatForSilenceNumpysBucketsForASineReversedWithReverseOnAndShortOnesFlat)
{
    Shown shown;
    ASSERT_TRUE(shown.ok);
    ASSERT_TRUE(brastel::test::haveTool("sox"));
    ASSERT_TRUE(installGrainLibrary());
    shown.set(kL, indexToParameterValue(kSoundSource));
    GranularPane* pane = shown.granular;
    GranularDisplay* display = pane->display();
    const int half = int(display->getViewSize().height() / 2);
    const int first = GranularDisplay::kLeftMargin + 1;  // the first column's x in the picture
    const int last = first + GranularDisplay::kColumns - 1;

    // Silence: one flat line on the middle row; the peak stays 0.01.
    ASSERT_TRUE(loadIntoLayerA(shown, "Silent"));
    pane->setParameter(kB, indexToParameterValue(kSoundSource));
    Picture silent(display);
    ASSERT_EQ(shown.get(kL), indexToParameterValue(kSoundSource));
    EXPECT_EQ(pane->oscillatorType(), kSoundSource);
    EXPECT_FLOAT_EQ(display->lastPeak(), 0.01f);
    std::map<int, std::vector<int>> columns = pictureColumns(silent, "silent");
    ASSERT_GE(columns.size(), size_t(GranularDisplay::kColumns - 2));
    for (const auto& [x, c] : columns) {
        EXPECT_GE(c[0], half - 2) << x;
        EXPECT_LE(c[1], half + 1) << x;
    }

    // The sine: the outline is numpy's minima and maxima of the sox file in 840
    // buckets, drawn up to 80 % of the half height at the peak.
    ASSERT_TRUE(loadIntoLayerA(shown, "Sine"));
    pane->setParameter(kB, indexToParameterValue(kSoundSource));
    Picture sine(display);
    EXPECT_NEAR(display->lastPeak(), 0.5f, 0.01f);
    // The outline the display holds is numpy's minima and maxima of the instrument's
    // sox file in 840 buckets.
    auto outlineIsNumpys = [&](const char* instrument) {
        std::string said;
        EXPECT_EQ(runCommand(script("buckets '" + grainSample(instrument) + "' 840"), &said), 0) << said;
        std::istringstream lines(said);
        int bucket = 0, wrong = 0;
        float low, high;
        while (lines >> low >> high && bucket < GranularDisplay::kOutlinePoints) {
            const bool near = std::fabs(display->outlineMinima()[bucket] - low) <= 1e-4f &&
                              std::fabs(display->outlineMaxima()[bucket] - high) <= 1e-4f;
            if (!near && wrong++ < 5)
                ADD_FAILURE() << instrument << " bucket " << bucket << ": " << display->outlineMinima()[bucket]
                              << " .. " << display->outlineMaxima()[bucket] << " vs numpy's " << low << " .. "
                              << high;
            ++bucket;
        }
        EXPECT_EQ(bucket, GranularDisplay::kOutlinePoints) << instrument;
        return bucket == GranularDisplay::kOutlinePoints && wrong == 0;
    };
    EXPECT_TRUE(outlineIsNumpys("Sine"));
    columns = pictureColumns(sine, "sine");
    int top = 999, bottom = -1;
    for (const auto& [x, c] : columns) {
        top = std::min(top, c[0]);
        bottom = std::max(bottom, c[1]);
    }
    EXPECT_GE(int(columns.size()), GranularDisplay::kColumns - 2);
    EXPECT_NEAR(top, half - 0.8 * half, 2.5);
    EXPECT_NEAR(bottom, half + 0.8 * half, 2.5);

    // The fading sweep is loud at its start: on the left, or with Reverse on, the right.
    ASSERT_TRUE(loadIntoLayerA(shown, "Sweep"));
    pane->setParameter(kB, indexToParameterValue(kSoundSource));
    for (int reverse : {0, 1}) {
        shown.set(GranularPane::kReverseOffset, reverse ? 1.0f : 0.0f);
        Picture sweep(display);
        EXPECT_EQ(display->lastDrawnReversed(), reverse == 1);
        // The picture counted below is the sweep's: its outline is the file's.
        ASSERT_TRUE(outlineIsNumpys("Sweep")) << reverse;
        columns = pictureColumns(sweep, reverse ? "reversed" : "forward");
        long left = 0, right = 0;
        for (const auto& [x, c] : columns) {
            if (x < first + 100)
                left += c[2];
            else if (x > last - 100)
                right += c[2];
        }
        const long loud = reverse ? right : left;
        const long quiet = reverse ? left : right;
        // The quiet end keeps the two-pixel line and little more.
        EXPECT_GT(loud, 3 * quiet) << reverse << ": " << left << " " << right;
        // Reversed, column j shows bucket 831 - j.
        if (reverse) {
            const float* highs = display->outlineMaxima();
            const float* lows = display->outlineMinima();
            const int j = 500;
            const int x = first + j;
            ASSERT_TRUE(columns.count(x));
            const double peak = display->lastPeak();
            const double yHigh = half - highs[831 - j] * 0.8 * half / peak;
            const double yLow = half - lows[831 - j] * 0.8 * half / peak;
            EXPECT_NEAR(columns[x][0], std::min(yHigh, yLow), 2.5);
            EXPECT_NEAR(columns[x][1], std::max(yHigh, yLow), 2.5);
        }
    }
    shown.set(GranularPane::kReverseOffset, 0.0f);

    // A sample shorter than the outline's 840 points leaves every bucket empty (the
    // engine's overview says 999 and -999 there): drawn as silence, not as a peak of 999.
    ASSERT_TRUE(loadIntoLayerA(shown, "Short"));
    pane->setParameter(kB, indexToParameterValue(kSoundSource));
    Picture shortSample(display);
    EXPECT_FLOAT_EQ(display->lastPeak(), 0.01f);
    for (int i = 0; i < GranularDisplay::kOutlinePoints; ++i) {
        ASSERT_EQ(display->outlineMinima()[i], 0.0f) << i;
        ASSERT_EQ(display->outlineMaxima()[i], 0.0f) << i;
    }
    for (const auto& [x, c] : pictureColumns(shortSample, "short")) {
        EXPECT_GE(c[0], half - 2) << x;
        EXPECT_LE(c[1], half + 1) << x;
    }
    // A synth type never draws reversed.
    shown.set(kL, indexToParameterValue(1));
    shown.set(GranularPane::kReverseOffset, 1.0f);
    pane->setParameter(kB, indexToParameterValue(1));
    { Picture p(display); }
    EXPECT_FALSE(display->lastDrawnReversed());
    shown.set(GranularPane::kReverseOffset, 0.0f);
}

TEST(ProductUnisonGranular, TwentyOfTheHostsGranularVoicesAreTrackedAndTheirGrainsFollowTheColourRule)
{
    Shown shown(true);
    ASSERT_TRUE(shown.ok);
    GranularPane* pane = shown.granular;
    GranularDisplay* display = pane->display();
    // Granular on for layer A's synth oscillator, through the pane's own switch.
    shown.set(kL, indexToParameterValue(1));
    shown.set(kL + 25, indexToParameterValue(2));
    pane->granularSwitch()->setValue(1.0f);
    shown.pane->valueChanged(nullptr, pane->granularSwitch());
    shown.s.idle(4);
    ASSERT_GT(shown.get(kL + 26), 0.5f);
    ASSERT_EQ(shown.get(kL + 25), indexToParameterValue(2));
    ASSERT_TRUE(pane->granularOn());
    pane->setParameter(kB, indexToParameterValue(1));

    // 24 held notes through the host's MIDI input.
    for (int note = 40; note < 64; ++note)
        shown.s.host.sendMidi(0x90, note, 100);
    shown.render(4);
    shown.s.idle(4);
    shown.render(40);
    GrainVoiceRecord listing[64];
    const int playing = shown.part->collectGrainVoices(listing, 64, 0);
    ASSERT_GT(playing, GranularDisplay::kTrackedVoices);

    // Spread 0: full-height grains; no marked grains, no detune: the standard colour.
    for (auto [offset, value] : {std::pair<int, float>{GranularPane::kSpreadOffset, 0.0f},
                                 {GranularPane::kGrainsOffset, 0.0f},
                                 {GranularPane::kDetuneOffset, 0.0f}})
        pane->setParameter(kB + offset, value);
    Picture plain(display);
    EXPECT_FALSE(display->lastCopyBusy());
    EXPECT_EQ(display->trackedCount(), GranularDisplay::kTrackedVoices);
    ASSERT_GT(display->lastGrainCount(), 0);
    // Each tracked voice is a different voice of the listing.
    for (int i = 0; i < GranularDisplay::kTrackedVoices; ++i)
        for (int j = i + 1; j < GranularDisplay::kTrackedVoices; ++j)
            EXPECT_NE(display->trackedVoice(i).id, display->trackedVoice(j).id);
    // Chosen pixels: the top row of columns holding exactly one grain (the outline
    // never reaches that row) shows that grain's colour over black, first the
    // standard colour, then with marked grains and detune.
    auto checkSingleGrainColumns = [&](const Picture& picture, const char* what) {
        std::map<int, std::vector<int>> grainsAt;  // x -> grain numbers k
        for (int t = 0; t < GranularDisplay::kTrackedVoices; ++t) {
            const GranularDisplay::TrackedVoice& v = display->trackedVoice(t);
            if (v.id < 0 || !v.state.active)
                continue;
            for (int k = 0; k < GrainPicture::kGrains; ++k)
                if (!v.state.idle[k] && v.state.position[k] >= 0.0f && v.state.position[k] < 1.0f)
                    grainsAt[int(display->grainX(v.state.position[k]))].push_back(k);
        }
        int checked = 0;
        for (const auto& [x, ks] : grainsAt) {
            // Alone in its column and its neighbours'.
            if (ks.size() != 1 || grainsAt.count(x - 1) || grainsAt.count(x + 1))
                continue;
            const kit::Color want = display->grainColour(ks[0]);
            const kit::Color got = picture.at(x, display->getViewSize().top + 1);
            EXPECT_NEAR(got.red, want.red * want.alpha / 255.0, 2.0) << what << " k " << ks[0];
            EXPECT_NEAR(got.green, want.green * want.alpha / 255.0, 2.0) << what << " k " << ks[0];
            EXPECT_NEAR(got.blue, want.blue * want.alpha / 255.0, 2.0) << what << " k " << ks[0];
            ++checked;
        }
        EXPECT_GT(checked, 0) << what;
    };
    checkSingleGrainColumns(plain, "standard");

    // Another thread holding the engine: the draw neither waits nor reads the voices,
    // it draws its last copy again.
    {
        const int grainsBefore = display->lastGrainCount();
        std::mutex gate;
        std::condition_variable changed;
        bool held = false, release = false;
        std::thread holder([&] {
            shown.part->lockEngine();
            {
                std::lock_guard<std::mutex> lock(gate);
                held = true;
            }
            changed.notify_all();
            std::unique_lock<std::mutex> lock(gate);
            changed.wait(lock, [&] { return release; });
            shown.part->unlockEngine();
        });
        {
            std::unique_lock<std::mutex> lock(gate);
            changed.wait(lock, [&] { return held; });
        }
        Picture again(display);
        EXPECT_TRUE(display->lastCopyBusy());
        EXPECT_EQ(display->trackedCount(), GranularDisplay::kTrackedVoices);
        EXPECT_EQ(display->lastGrainCount(), grainsBefore);
        EXPECT_TRUE(samePicture(again, plain));
        {
            std::lock_guard<std::mutex> lock(gate);
            release = true;
        }
        changed.notify_all();
        holder.join();
    }

    // The colour rule itself: every n-th grain in the palette colour, detune dims red
    // and green only.
    pane->setParameter(kB + GranularPane::kGrainsOffset, 1.0f);     // n = 2
    pane->setParameter(kB + GranularPane::kIntervalOffset, 0.5f);   // palette 5 + 18
    pane->setParameter(kB + GranularPane::kDetuneOffset, 0.5f);
    kit::Color palette;
    getPaletteColor(23, palette);
    const kit::Color marked = display->grainColour(4);
    const float fade4 = 1.0f - 0.5f * (28 % 99) / 100.0f;
    EXPECT_EQ(marked.red, std::uint8_t(int(palette.red * fade4)));
    EXPECT_EQ(marked.green, std::uint8_t(int(palette.green * fade4)));
    EXPECT_EQ(marked.blue, palette.blue);
    EXPECT_EQ(marked.alpha, 0xdc);
    const kit::Color standard = display->grainColour(3);
    const float fade3 = 1.0f - 0.5f * (21 % 99) / 100.0f;
    EXPECT_EQ(standard.red, std::uint8_t(int(0x5e * fade3)));
    EXPECT_EQ(standard.green, std::uint8_t(int(0xb6 * fade3)));
    EXPECT_EQ(standard.blue, 0xff);
    EXPECT_EQ(standard.alpha, 0xa0);
    {
        // Drawn with the copies of this draw, which the check reads after it.
        Picture marked(display);
        EXPECT_EQ(display->trackedCount(), GranularDisplay::kTrackedVoices);
        checkSingleGrainColumns(marked, "marked and detuned");
    }
    // Spread shortens grain k by ((186 k + 23) mod 100) % of a third of the height.
    pane->setParameter(kB + GranularPane::kSpreadOffset, 1.0f);
    EXPECT_EQ(display->grainHalfLength(1), int(166 * 0.09 * 0.33 / 2));

    // The granular switch off: no grains.
    pane->granularSwitch()->setValue(0.0f);
    { Picture off(display); }
    EXPECT_EQ(display->lastGrainCount(), 0);

    for (int note = 40; note < 64; ++note)
        shown.s.host.sendMidi(0x80, note, 0);
    shown.render(20);
}

} // namespace productunisongranular
