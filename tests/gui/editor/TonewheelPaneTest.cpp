// The tonewheel organ pane over part 1's engine in the product's own editor (the
// plug-in started by the test host through its entry point, editor opened headless):
// a preset written by python3 and chosen in the pane's menu sets the layer's organ
// settings as the file says, in one undo step, and the speaker and vibrato switches
// follow; the pane draws its own five panels (read back from the rendered window by
// python3); the registration icons take "DrawbarPresets.dat" files python3 writes,
// clamped, line by line, with the injected random values where a file says nothing.
#include "ImageControl.h"
#include "LabelledComposites.h"
#include "ModalResponder.h"
#include "OrganSettings.h"
#include "PartEditorInterface.h"
#include "PartParameterLayout.h"
#include "PresetMenus.h"
#include "ProductEditorSupport.h"
#include "ProductPaneSupport.h"
#include "RhLayeredSynth.h"
#include "SteppedKnobs.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "TextLabel.h"
#include "TonewheelPane.h"
#include "UndoManager.h"
#include "VexoProduct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tonewheelpanetest {

using productpane::click;
using productpane::ResponderScope;

using brastel::test::runCommand;

const std::string kScript = "tests/gui/editor/scripts/tonewheel_files.py";

std::string script(const std::string& arguments)
{
    return brastel::test::systemPython() + " " + brastel::test::sourcePath(kScript) + " " + arguments;
}

int positionOf(const kit::ScriptedResponder::Request& request, const std::string& text)
{
    for (size_t i = 0; i < request.entries.size(); ++i)
        if (request.entries[i] == text)
            return int(i);
    return -1;
}

std::string presetFolder()
{
    SimpleString data;
    VexoProduct::getProductDataFolder(data);
    return std::string(data.text()) + "/Settings Library/Presets/Factory/Tonewheel";
}

// A known sequence in place of rand(), so the icons' first values can be foretold.
struct CountingRandom : RegistrationRandom {
    std::int32_t next() override
    {
        n = (n * 1103515245u + 12345u) & 0x7fffffffu;
        return std::int32_t(n);
    }
    std::uint32_t n = 7;
    // The registrations the pane makes from the sequence, icon by icon.
    std::vector<std::vector<int>> foretell()
    {
        CountingRandom copy = *this;
        std::vector<std::vector<int>> out(TonewheelPane::kIconCount, std::vector<int>(9));
        for (auto& icon : out)
            for (int& bar : icon)
                bar = std::clamp(int(double(copy.next()) * 9.0 / 2147483647.0), 0, 8);
        return out;
    }
};

std::vector<std::vector<int>> iconValues(TonewheelPane* pane)
{
    std::vector<std::vector<int>> out(TonewheelPane::kIconCount, std::vector<int>(9));
    for (int k = 0; k < TonewheelPane::kIconCount; ++k)
        for (int b = 0; b < 9; ++b)
            out[k][b] = pane->icon(k)->getSetting(b);
    return out;
}

// The layer's first parameter: the organ block starts 32 places on.
constexpr int kLayer = PartLayout::layerFirstIndex(0);

TEST(ProductTonewheel, APresetChosenInTheMenuSetsPartOnesOrganWithOneUndoStep)
{
    const std::string folder = presetFolder();
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const std::string preset = folder + "/Python Organ.tonewheel";
    // Every stored key of the block with a value of its own.
    struct Key {
        const char* key;
        int index;
        float value;
    };
    const Key keys[] = {{"drw1", 0, 0.0f},     {"drw2", 1, 0.125f},   {"drw3", 2, 0.25f},    {"drw4", 3, 0.375f},
                        {"drw5", 4, 0.5f},     {"drw6", 5, 0.625f},   {"drw7", 6, 0.75f},    {"drw8", 7, 0.875f},
                        {"drw9", 8, 1.0f},     {"ped1", 10, 0.25f},   {"ped2", 11, 0.75f},   {"SpOn", 13, 1.0f},
                        {"VOn", 14, 1.0f},     {"Vmode", 15, 0.5f},   {"Pon", 16, 1.0f},     {"Psoft", 17, 1.0f},
                        {"Pfast", 18, 0.0f},   {"Pharm", 19, 1.0f},   {"Spkr", 20, 0.5f},    {"Click", 21, 0.25f},
                        {"Hum", 22, 0.125f},   {"Age", 23, 0.375f},   {"Xtalk", 24, 0.625f}, {"Lowfold", 25, 0.0f},
                        {"P9d", 26, 0.0f},     {"Pleg", 27, 1.0f},    {"Pdim", 28, 0.0f}};
    std::string arguments = "preset '" + preset + "'";
    for (const Key& k : keys)
        arguments += " " + std::string(k.key) + "=" + std::to_string(k.value);
    ASSERT_EQ(runCommand(script(arguments)), 0);
    if (brastel::test::haveTool("xmllint")) {
        std::string out;
        ASSERT_EQ(runCommand("xmllint --noout '" + preset + "' 2>&1", &out), 0) << out;
    }

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    ResponderScope scope(&user);
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    ASSERT_NE(part, nullptr);
    s.window()->showMainPage(0);
    s.idle(1);
    PartEditorInterface* partPane = s.window()->getPartPane(0);
    ASSERT_NE(partPane, nullptr);
    // Before: the layer's speaker and vibrato are off.
    EXPECT_EQ(part->getParameter(kLayer + 32 + OrganSettings::kSpeakerOn), 0.0f);
    EXPECT_EQ(part->getParameter(kLayer + 32 + OrganSettings::kVibratoOn), 0.0f);

    // The pane's tags are the part's host indexes; the presets address the engine.
    CountingRandom random;
    auto* pane = new TonewheelPane(20, 120, s.master->partParameterBase(0) + kLayer, partPane, part, kLayer, 0,
                                   nullptr, nullptr, &random);
    // Placed as a builder places a pane: the part pane's tag ranges take its tags.
    partPane->addSubPane(pane);
    partPane->updateParameterIndex(true);
    s.idle(1);
    EXPECT_EQ(pane->leslieSwitch()->getValue(), 0.0f);
    EXPECT_EQ(pane->vibratoSwitch()->getValue(), 0.0f);

    UndoManager* undo = s.master->getUndoManager();
    ASSERT_NE(undo, nullptr);
    const int steps = undo->stepCount();
    user.queueMenuCancel();
    click(s, pane->presetMenu());
    ASSERT_FALSE(user.requests().empty()) << "the press reached the preset menu";
    const int at = positionOf(user.requests().back(), "Python Organ");
    ASSERT_GE(at, 0) << "no tonewheel preset entry";
    user.queueMenuEntry(at);
    click(s, pane->presetMenu());
    s.idle(1);

    for (const Key& k : keys)
        EXPECT_EQ(part->getParameter(kLayer + 32 + k.index), k.value) << k.key;
    ASSERT_EQ(undo->stepCount(), steps + 1);
    EXPECT_STREQ(undo->getStep(undo->stepCount() - 1)->label.text(), "Tonewheel Preset");
    EXPECT_EQ(undo->getStep(undo->stepCount() - 1)->part, 0);
    EXPECT_FALSE(undo->isSuspended());
    EXPECT_EQ(pane->leslieSwitch()->getValue(), 1.0f);
    EXPECT_EQ(pane->vibratoSwitch()->getValue(), 1.0f);
    EXPECT_EQ(pane->loadingFlag(), 0);
    // The pane's refresh request brought the new values to its drawbars.
    for (int j = 0; j < 9; ++j)
        EXPECT_FLOAT_EQ(pane->drawbar(j)->getValue(), keys[j].value) << j;

    // Read back through the organ block: the pane's own save gives the file's values.
    const std::string dir = brastel::test::makeTempDir("tonewheel");
    const std::string written = dir + "/written.tonewheel";
    ASSERT_TRUE(pane->savePresetFile(written.c_str()));
    std::string out;
    EXPECT_EQ(runCommand(script("compare '" + preset + "' '" + written + "'"), &out), 0) << out;
    if (brastel::test::haveTool("xmllint")) {
        EXPECT_EQ(runCommand("xmllint --noout '" + written + "' 2>&1", &out), 0) << out;
    }

    // A file with another root changes nothing; another tag records "Tonewheel" and
    // reads nothing.
    const std::string other = dir + "/other.tonewheel";
    ASSERT_TRUE(brastel::test::writeFileBytes(other, "<Harmony  drw1=\"3f800000\" >\n</Harmony>\n"));
    pane->loadPresetFile(other.c_str(), TonewheelPane::kPresetTag);
    EXPECT_EQ(part->getParameter(kLayer + 32), 0.0f);
    EXPECT_FALSE(undo->isSuspended());
    // (A run of equal engine steps keeps its first: start the ring afresh.)
    undo->removeSteps(-1);
    ASSERT_TRUE(brastel::test::writeFileBytes(other, "<Tonewheel  drw1=\"3f800000\" >\n</Tonewheel>\n"));
    pane->loadPresetFile(other.c_str(), 0);
    EXPECT_EQ(part->getParameter(kLayer + 32), 0.0f);
    ASSERT_EQ(undo->stepCount(), 1);
    EXPECT_STREQ(undo->getStep(undo->stepCount() - 1)->label.text(), "Tonewheel");
    EXPECT_FALSE(undo->isSuspended());

    partPane->removeSubPane(pane, true);
    pane->forget();
    runCommand("rm -rf '" + folder + "' '" + dir + "'");
}

TEST(ProductTonewheel, ItsOwnFivePanelsAreDrawnLargeOneFirst)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    s.window()->showMainPage(0);
    s.idle(1);
    PartEditorInterface* partPane = s.window()->getPartPane(0);
    ASSERT_NE(partPane, nullptr);
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));
    const int x = 20, y = 120;
    auto* pane = new TonewheelPane(x, y, s.master->partParameterBase(0) + kLayer, partPane, part, kLayer, 0, nullptr,
                                   nullptr);
    partPane->addSubPane(pane);
    s.idle(2);

    // The panels come before every control, the large black one first.
    const kit::Rect expected[5] = {{x, y, x + 800.0, y + 400.0},
                                   {x + 7.0, y + 8.0, x + 123.0, y + 392.0},
                                   {x + 517.0, y + 78.0, x + 640.0, y + 392.0},
                                   {x + 659.0, y - 45.0, x + 794.0, y + 392.0},
                                   {x + 152.0, y + 337.0, x + 485.0, y + 395.0}};
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(pane->ownedViewAt(i), pane->panel(i)) << i;
        EXPECT_EQ(pane->panel(i)->getViewSize(), expected[i]) << i;
    }
    // The complexity knob is made but never placed; the volume choice stands above the origin.
    ASSERT_NE(pane->vibratoComplexity(), nullptr);
    EXPECT_EQ(pane->vibratoComplexity()->getParentView(), nullptr);
    for (int i = 0; i < pane->ownedViewCount(); ++i)
        EXPECT_NE(pane->ownedViewAt(i), pane->vibratoComplexity());
    EXPECT_EQ(pane->percussionVolume()->choice->getViewSize().top, y - 20);

    const std::string dir = brastel::test::makeTempDir("tonewheelpixels");
    const std::string png = dir + "/window.png";
    ASSERT_TRUE(s.driver->renderToPng(png));
    std::string out;
    EXPECT_EQ(runCommand(script("panels '" + png + "' " + std::to_string(x) + " " + std::to_string(y)), &out), 0)
        << out;

    partPane->removeSubPane(pane, true);
    pane->forget();
    runCommand("rm -rf '" + dir + "'");
}

TEST(ProductTonewheel, RegistrationFilesFillTheirIconsLineByLineClamped)
{
    const std::string folder = presetFolder();
    ASSERT_EQ(runCommand("mkdir -p '" + folder + "'"), 0);
    const std::string file = folder + "/DrawbarPresets.dat";
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* part = dynamic_cast<RhLayeredSynth*>(s.master->part(0));

    using Icons = std::vector<std::vector<int>>;
    struct Case {
        const char* name;
        // Which icons take which values from the file; the rest keep the random ones.
        std::vector<std::pair<int, std::vector<int>>> fromFile;
        // Icons of which only the first bars come from the file.
        std::vector<std::pair<int, std::vector<int>>> partly;
    };
    std::vector<Case> cases;
    {
        Case ten{"ten", {}, {}};
        for (int k = 0; k < 10; ++k) {
            std::vector<int> bars;
            for (int b = 0; b < 9; ++b)
                bars.push_back((k + b) % 9);
            ten.fromFile.push_back({k, bars});
        }
        cases.push_back(ten);
        Case thirty{"thirty", {}, {}};
        for (int k = 0; k < 22; ++k) {
            std::vector<int> bars;
            for (int b = 0; b < 9; ++b)
                bars.push_back((k * 2 + b) % 9);
            thirty.fromFile.push_back({k, bars});
        }
        cases.push_back(thirty);
    }
    cases.push_back({"short", {{0, {8, 7, 6, 5, 4, 3, 2, 1, 0}}, {3, {8, 8, 8, 8, 8, 8, 8, 8, 8}}}, {{1, {1, 2}}}});
    cases.push_back({"letters", {{0, {8, 0, 8, 8, 0, 0, 8, 0, 8}}}, {}});
    cases.push_back({"nofinal", {{0, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {1, {2, 2, 2, 2, 2, 2, 2, 2, 2}}}, {}});
    cases.push_back({"long", {{0, {1, 2, 3, 4, 5, 6, 7, 8, 1}}, {1, {3, 4, 5, 6, 7, 8, 0, 1, 2}}}, {}});
    cases.push_back({"missing", {}, {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "missing")
            runCommand("rm -f '" + file + "'");
        else
            ASSERT_EQ(runCommand(script("drawbars '" + file + "' " + c.name)), 0);
        CountingRandom random;
        random.n = 1000 + unsigned(c.name[0]);
        Icons expected = random.foretell();
        for (const auto& [icon, bars] : c.fromFile)
            expected[icon] = bars;
        for (const auto& [icon, bars] : c.partly)
            for (size_t b = 0; b < bars.size(); ++b)
                expected[icon][b] = bars[b];
        auto* pane = new TonewheelPane(0, 50, 0, nullptr, part, kLayer, 0, nullptr, nullptr, &random);
        EXPECT_EQ(iconValues(pane), expected);
        pane->forget();
    }

    // What the pane writes is the file's own form, and reads back the same.
    CountingRandom random;
    auto* pane = new TonewheelPane(0, 50, 0, nullptr, part, kLayer, 0, nullptr, nullptr, &random);
    const Icons before = iconValues(pane);
    ASSERT_TRUE(pane->saveDrawbarPresets());
    std::string out;
    EXPECT_EQ(runCommand(script("registrations '" + file + "'"), &out), 0) << out;
    CountingRandom other;
    other.n = 99;
    auto* again = new TonewheelPane(0, 50, 0, nullptr, part, kLayer, 0, nullptr, nullptr, &other);
    EXPECT_EQ(iconValues(again), before);
    again->forget();
    pane->forget();
    runCommand("rm -rf '" + folder + "'");
}

} // namespace tonewheelpanetest
