// The waveform-bundle pane over layer 1 of part 1's engine in the product's editor:
// waveforms that sox writes are loaded into slots through the pane, "---- empty ----"
// ends the bundle before its slot, "Save Bundle Archive" asks for a name through the
// save chooser and packs the slots before the first empty one with their list into a
// packed-folder archive, which the project's reader unpacks and cmp compares; the
// list is checked with xmllint and python3. Every box the pane opens is recorded.
#include "ArchivePacking.h"
#include "KnobsAndFaders.h"
#include "MenuSelectors.h"
#include "ModalResponder.h"
#include "PartEditorInterface.h"
#include "PartParameterLayout.h"
#include "PresetMenus.h"
#include "ProductEditorSupport.h"
#include "ProductPaneSupport.h"
#include "RhLayeredSynth.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "TableWaveform.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "WaveformBundlePresetsPane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace waveformbundlepanetest {

using productpane::click;
using productpane::ResponderScope;

using brastel::test::runCommand;

// Also keeps the name each save chooser proposes.
class User : public kit::ScriptedResponder {
public:
    bool runFileSelector(kit::FileSelector& selector, std::vector<std::string>& paths) override
    {
        saveNames.push_back(selector.getDefaultSaveName());
        return ScriptedResponder::runFileSelector(selector, paths);
    }
    std::vector<std::string> saveNames;
};

struct Recorder : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override { tags.push_back(control->getTag()); }
    std::vector<std::int32_t> tags;
};

constexpr int kLayer = PartLayout::layerFirstIndex(0);

// One pane over part 1's layer 1 in the product's window, with six waveforms sox wrote
// into the wavetable folder ("W0.mrvwf" .. "W5.mrvwf") and one too short to be one.
class BundleScene {
public:
    bool open()
    {
        if (!s.open())
            return false;
        part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
        if (!part)
            return false;
        SimpleString folder;
        part->getWavetableFolder(folder);
        wavetables = folder.text();
        if (runCommand("mkdir -p '" + wavetables + "'") != 0)
            return false;
        const char* shapes[6] = {"sine 440", "square 220", "triangle 330", "sawtooth 110", "sine 55", "square 880"};
        for (int i = 0; i < 6; ++i)
            if (runCommand("sox -n -t f32 -c 1 -r 48000 '" + waveform(i) + "' synth 262144s " + shapes[i]) != 0)
                return false;
        if (!brastel::test::writeFileBytes(wavetables + "/Short.mrvwf", "too short"))
            return false;
        s.window()->showMainPage(0);
        s.idle(1);
        partPane = s.window()->getPartPane(0);
        if (!partPane)
            return false;
        pane = new WaveformBundlePresetsPane(part, 0, &owner, kLayer);
        partPane->addSubPane(pane);
        pane->showPage(1, false);
        s.idle(1);
        return true;
    }
    ~BundleScene()
    {
        if (pane) {
            partPane->removeSubPane(pane, true);
            pane->forget();
        }
        runCommand("rm -rf '" + wavetables + "'");
    }
    std::string waveform(int i) const { return wavetables + "/W" + std::to_string(i) + ".mrvwf"; }
    // The engine's name of the slot's waveform, empty for none.
    std::string engineName(int slot)
    {
        SimpleString name;
        return part->getWaveformName(0, slot, name, -1) ? name.text() : "";
    }
    void loadSlots(int count)
    {
        for (int i = 0; i < count; ++i)
            pane->loadPreset(SimpleString(waveform(i).c_str()), i + 2);
        pane->refreshSlots();
    }

    producteditor::Session s;
    RhLayeredSynth* part = nullptr;
    PartEditorInterface* partPane = nullptr;
    Recorder owner;
    WaveformBundlePresetsPane* pane = nullptr;
    std::string wavetables;
};

TEST(WaveformBundlePresetsPane, EmptyInSlotThreeKeepsSlotsZeroToTwoAndEndsTheBundle)
{
    BundleScene scene;
    ASSERT_TRUE(scene.open());
    User user;
    ResponderScope scope(&user);
    scene.loadSlots(6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(scene.engineName(i), "W" + std::to_string(i) + ".mrvwf") << i;
        EXPECT_FALSE(scene.pane->slotShowsEmpty(i)) << i;
    }
    // The menu's first entry, chosen in slot 3's chooser.
    PresetMenu* menu = scene.pane->slotMenu(3);
    menu->selectIndex(0, false);
    scene.pane->valueChanged(nullptr, menu);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene.engineName(i), "W" + std::to_string(i) + ".mrvwf") << i;
    for (int i = 3; i < WaveformBundlePresetsPane::kSlots; ++i) {
        EXPECT_EQ(scene.engineName(i), "") << i;
        EXPECT_TRUE(scene.pane->slotShowsEmpty(i)) << i;
    }
    // The choice went on to the owner; no box was opened.
    ASSERT_FALSE(scene.owner.tags.empty());
    EXPECT_EQ(scene.owner.tags.back(), 3 + 2);
    EXPECT_TRUE(user.requests().empty());

    // Clear empties every slot, in the engine and on screen, and tells the owner the shape.
    click(scene.s, scene.pane->clearButton());
    for (int i = 0; i < WaveformBundlePresetsPane::kSlots; ++i)
        EXPECT_EQ(scene.engineName(i), "") << i;
    EXPECT_TRUE(scene.pane->slotShowsEmpty(0));
    EXPECT_EQ(scene.owner.tags.back(), kLayer + 14);
}

TEST(WaveformBundlePresetsPane, TheArchiveHoldsTheSlotsBeforeTheFirstEmptyOneAndTheirList)
{
    BundleScene scene;
    ASSERT_TRUE(scene.open());
    User user;
    ResponderScope scope(&user);
    scene.loadSlots(6);
    // Slot 5 emptied: slot 4 is the bundle's last.
    scene.pane->slotMenu(5)->selectIndex(0, false);
    scene.pane->valueChanged(nullptr, scene.pane->slotMenu(5));
    // Slot 1's knob asks for the engine's frames, which a rotation made differ from
    // the file; the others stay at exactly 0 and are copied.
    scene.pane->slotKnob(1)->setValue(0.5f);
    ASSERT_EQ(scene.part->alignWaveform(0, 1, 1000), 0);
    const TableWaveform* turned = scene.part->getLoadedWaveform(0, 1);
    ASSERT_NE(turned, nullptr);
    const std::string turnedBytes(reinterpret_cast<const char*>(turned->frames), TableWaveform::kBundleBytes);
    ASSERT_NE(turnedBytes, brastel::test::readFileBytes(scene.waveform(1)));

    const std::string dir = brastel::test::makeTempDir("bundles");
    const std::string chosen = dir + "/My Bundle.bundle";
    user.queuePaths({chosen});
    click(scene.s, scene.pane->archiveButton());
    ASSERT_EQ(user.requests().size(), 1u) << "the press reached the archive button";
    EXPECT_EQ(user.requests()[0].kind, "file");
    EXPECT_EQ(user.requests()[0].title, "Save bundle archive ");
    SimpleString archives;
    scene.part->getBundleArchiveFolder(archives);
    EXPECT_EQ(user.requests()[0].message, archives.text());
    EXPECT_STREQ(WaveformBundlePresetsPane::lastArchivePath().text(), chosen.c_str());

    // The project's reader unpacks the archive: five waveforms and their list.
    ASSERT_EQ(runCommand("test -f '" + dir + "/My Bundle.db'"), 0);
    const std::string out = dir + "/unpacked";
    ASSERT_EQ(unpackFolder((dir + "/My Bundle.db").c_str(), out.c_str(), 1), 1);
    std::string listing;
    runCommand("ls '" + out + "' | sort", &listing);
    EXPECT_EQ(listing, "W0.mrvwf\nW1.mrvwf\nW2.mrvwf\nW3.mrvwf\nW4.mrvwf\narchiveMetadata.wfbarmd\n");
    for (int i : {0, 2, 3, 4})
        EXPECT_EQ(runCommand("cmp '" + scene.waveform(i) + "' '" + out + "/W" + std::to_string(i) + ".mrvwf'"), 0)
            << i;
    EXPECT_EQ(brastel::test::readFileBytes(out + "/W1.mrvwf"), turnedBytes);
    const std::string list = out + "/archiveMetadata.wfbarmd";
    if (brastel::test::haveTool("xmllint")) {
        std::string lint;
        EXPECT_EQ(runCommand("xmllint --noout '" + list + "' 2>&1", &lint), 0) << lint;
    }
    std::string names;
    ASSERT_EQ(runCommand(brastel::test::systemPython() +
                             " -c \"import sys,xml.etree.ElementTree as E;r=E.parse(sys.argv[1]).getroot();"
                             "print(r.tag, len(list(r)), ' '.join(k + '=' + r.get(k) for k in sorted(r.attrib)))\" '" +
                             list + "'",
                         &names),
              0);
    EXPECT_EQ(names, "WaveformBundle 0 wf0=W0.mrvwf wf1=W1.mrvwf wf2=W2.mrvwf wf3=W3.mrvwf wf4=W4.mrvwf\n");
    // No work folder is left behind in the temporary folder.
    std::string left;
    runCommand("ls \"${TMPDIR:-/tmp}\" | grep -c '^BundleArchive' || true", &left);
    EXPECT_EQ(left, "0\n");

    // A folder named like an archive beside it is neither emptied nor removed.
    ASSERT_EQ(runCommand("mkdir -p '" + dir + "/Second' && echo kept > '" + dir + "/Second/notes.txt'"), 0);
    ASSERT_EQ(scene.pane->saveBundleArchive((dir + "/Second.bundle").c_str()), 1);
    EXPECT_EQ(brastel::test::readFileBytes(dir + "/Second/notes.txt"), "kept\n");
    EXPECT_EQ(runCommand("test -f '" + dir + "/Second.db'"), 0);

    // The next archive proposes the first one's path.
    SimpleString suggested;
    scene.pane->suggestedArchivePath(suggested);
    EXPECT_STREQ(suggested.text(), chosen.c_str());
    user.queueFileCancel();
    click(scene.s, scene.pane->archiveButton());
    ASSERT_EQ(user.requests().size(), 2u);
    EXPECT_EQ(user.requests()[1].message, dir);
    ASSERT_EQ(user.saveNames.size(), 2u);
    EXPECT_EQ(user.saveNames[0], "Unnamed");
    EXPECT_EQ(user.saveNames[1], "My Bundle.bundle");

    // A pack that cannot write its archive says why and keeps the gathered files.
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/plain", "a file, not a folder"));
    EXPECT_EQ(scene.pane->saveBundleArchive((dir + "/plain/Lost.bundle").c_str()), 0);
    ASSERT_EQ(user.requests().size(), 3u);
    EXPECT_EQ(user.requests()[2].title, "Notice");
    EXPECT_EQ(user.requests()[2].message.rfind("Archiving failed: unable to pack. Cannot open output", 0), 0u)
        << user.requests()[2].message;
    std::string kept;
    runCommand("ls \"${TMPDIR:-/tmp}\"/BundleArchive.*/Lost", &kept);
    EXPECT_EQ(kept, "W0.mrvwf\nW1.mrvwf\nW2.mrvwf\nW3.mrvwf\nW4.mrvwf\narchiveMetadata.wfbarmd\n");
    runCommand("rm -rf \"${TMPDIR:-/tmp}\"/BundleArchive.*");
    runCommand("rm -rf '" + dir + "'");
}

TEST(WaveformBundlePresetsPane, BundlesRoundTripAndEveryNoticeIsABoxTheResponderSees)
{
    BundleScene scene;
    ASSERT_TRUE(scene.open());
    User user;
    ResponderScope scope(&user);
    scene.loadSlots(3);
    const std::string dir = brastel::test::makeTempDir("wfb");
    const std::string bundle = dir + "/Three.wfb";
    scene.pane->savePreset(SimpleString(bundle.c_str()), 0);
    click(scene.s, scene.pane->clearButton());
    ASSERT_EQ(scene.engineName(0), "");
    scene.pane->loadPreset(SimpleString(bundle.c_str()), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene.engineName(i), "W" + std::to_string(i) + ".mrvwf") << i;
        SimpleString path;
        ASSERT_TRUE(scene.pane->slotMenu(i)->getCurrentPath(path)) << i;
        EXPECT_EQ(std::string(path.text()), scene.waveform(i)) << i;
    }
    EXPECT_TRUE(scene.pane->slotShowsEmpty(3));
    EXPECT_TRUE(user.requests().empty());

    // A bundle naming a waveform that is gone: the rest loads and one notice names it.
    ASSERT_EQ(runCommand("rm '" + scene.waveform(1) + "'"), 0);
    scene.pane->loadPreset(SimpleString(bundle.c_str()), 0);
    ASSERT_EQ(user.requests().size(), 1u);
    EXPECT_EQ(user.requests()[0].kind, "panel");
    EXPECT_EQ(user.requests()[0].title, "Notice");
    EXPECT_EQ(user.requests()[0].message, "Cannot find some waveforms named in the preset: W1.mrvwf");
    EXPECT_EQ(scene.engineName(0), "W0.mrvwf");
    EXPECT_EQ(scene.engineName(2), "W2.mrvwf");

    // A file too short to be a waveform: its own notice, the other slots stay.
    scene.pane->loadPreset(SimpleString((scene.wavetables + "/Short.mrvwf").c_str()), 4 + 2);
    ASSERT_EQ(user.requests().size(), 2u);
    EXPECT_EQ(user.requests()[1].title, "Notice");
    EXPECT_EQ(user.requests()[1].message, "Could not load waveform.  File may be corrupted.");
    EXPECT_EQ(scene.engineName(0), "W0.mrvwf");
    runCommand("rm -rf '" + dir + "'");
}

TEST(WaveformBundlePresetsPane, TheOscillatorTypeAndTheSlotKnobsReachThePane)
{
    BundleScene scene;
    ASSERT_TRUE(scene.open());
    scene.loadSlots(2);
    WaveformBundlePresetsPane* pane = scene.pane;
    // A slot knob moved by the engine tells the owner of the voice's shape, once it
    // moved by a thousandth or more.
    scene.owner.tags.clear();
    pane->setParameter(kLayer + 62, 0.5f);
    EXPECT_EQ(pane->slotKnob(0)->getValue(), 0.5f);
    ASSERT_EQ(scene.owner.tags, (std::vector<std::int32_t>{kLayer + 14}));
    pane->setParameter(kLayer + 62, 0.5005f);
    EXPECT_EQ(scene.owner.tags.size(), 1u);
    // Another oscillator type empties what the pane shows (the engine keeps its
    // waveforms); the bundle type lists the engine's waveforms again.
    pane->setParameter(kLayer, indexToParameterValue(3));
    EXPECT_TRUE(pane->slotShowsEmpty(0));
    EXPECT_EQ(pane->slotKnob(0)->getValue(), 0.0f);
    EXPECT_EQ(scene.engineName(0), "W0.mrvwf");
    pane->setParameter(kLayer, indexToParameterValue(WaveformBundlePresetsPane::kBundleTypeStep));
    EXPECT_FALSE(pane->slotShowsEmpty(0));
    EXPECT_FALSE(pane->slotShowsEmpty(1));
    EXPECT_TRUE(pane->slotShowsEmpty(2));
    // On the empty page the type changes nothing shown.
    pane->showPage(0, false);
    pane->setParameter(kLayer, indexToParameterValue(3));
    EXPECT_FALSE(pane->slotShowsEmpty(0));
}

} // namespace waveformbundlepanetest
