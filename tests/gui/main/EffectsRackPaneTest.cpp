// The effects-rack pane on a small engine and a rack of its own: the kind menu's
// groups, the kind change's parameter writes and preset load, the row drag's swap of
// all 17 parameters, the preset buttons' name hint, slot pages laid out from a type
// table, and needle meters following the unit's readings.
#include "ScopedUnitType.h"
#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "EffectsRackPane.h"
#include "HorizSlider.h"
#include "KnobsAndFaders.h"
#include "MenuSelectors.h"
#include "RhEngine.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace effectsrackpane {

// A slot takes 17 parameters from here on: its type at offset 0, its on switch at 1 and the
// effect's own values from 2. Slot 2 therefore begins at 413 + 34 = 447, and its first effect
// value is 449.
constexpr std::int32_t kR = 413;  // the master rack's first parameter
// The top of row 0 in the pane. Rows follow each other at 87 pixels, so row 2 begins at 98 + 174 =
// 272.
constexpr int kRows = 98;

// ---- a type table of the tests' own -----------------------------------------------

constexpr int kTwelve = 5;      // 12 knobs, no mix slider
// The six numbers lie within the range of the real types 1 to 59. TestTable answers for them
// itself, so the layouts checked here do not depend on the product's table.
constexpr int kEight = 7;       // 8 knobs
constexpr int kWideMenu = 9;    // a menu over two covered columns, then a knob
constexpr int kMetered = 11;    // two needle meters (73 wide), an indicator, a knob
constexpr int kKeeps = 13;      // 9 knobs, P0 a mix slider
constexpr int kReduction = 17;  // one gain-reduction meter (78 wide)

// Shared by every MeterUnit, because the pane and the rack create units through makers that take
// no reading. A test sets it just before updateMeters(), and all metered slots then see the same
// decibels.
float gMeterReading = 0.0f;

class MeterUnit : public EffectUnit {
public:
    MeterUnit() : EffectUnit(4) {}
    float getMeterValue() override { return gMeterReading; }
    int getEffectName(char* text) override
    {
        std::strcpy(text, "Meter Unit");
        return 1;
    }
    // The names Q0, Q1 and so on give a page words for its labels. The text is cut at
    // kEffectTextSize, the size the caller's buffer must have.
    void getParameterName(int index, char* text) override { std::snprintf(text, kEffectTextSize, "Q%d", index); }
};

// A plain function, since ScopedUnitType takes a maker for a type number and not an object.
EffectUnit* makeMeterUnit() { return new MeterUnit; }

// Describes the six test types. Counts, kinds, the kept first parameter and units fall back to
// SlotTypeTable for other types, so real types such as 24 still work in the same fixture. Choice
// texts and image numbers have no such fallback.
struct TestTable : SlotTypeTable {
    int parameterCount(int type) const override
    {
        switch (type) {
        case kTwelve: return 12;
        case kEight: return 8;
        case kWideMenu: return 4;
        case kMetered: return 4;
        case kKeeps: return 9;
        case kReduction: return 1;
        default: return SlotTypeTable::parameterCount(type);
        }
    }
    int parameterKind(int type, int p) const override
    {
        // Kind 1 is the menu, 8 a column it covers and 0 a knob. P0 thus opens over P1 and P2, and
        // P3 is the first knob.
        if (type == kWideMenu)
            return p == 0 ? 1 : p < 3 ? 8 : 0;
        // Kind 5 is a needle meter and 6 an indicator, so P0 and P1 are meters, P2 the indicator
        // and P3 a knob.
        if (type == kMetered)
            return p < 2 ? 5 : p == 2 ? 6 : 0;
        if (type == kReduction)
            return 5;
        if (type == kTwelve || type == kEight || type == kKeeps)
            return 0;
        return SlotTypeTable::parameterKind(type, p);
    }
    void choiceText(int type, int p, int choice, SimpleString& text) const override
    {
        // Cleared first, so choice 3 and above come back empty. That empty text ends the list,
        // which is why the built menu has three entries.
        text.assign("");
        if (type == kWideMenu && p == 0 && choice < 3)
            text.appendFormat("Choice %d", choice);
    }
    void imageNumbers(int type, int numbers[6]) const override
    {
        const int none[6] = {-1, -1, 0, -1, 0, -1};
        // The size is taken from the local array, because numbers is only a pointer here in spite
        // of its [6].
        std::memcpy(numbers, none, sizeof none);
        if (type == kMetered)
            numbers[3] = 34100;
        if (type == kReduction)
            numbers[3] = 34101;
    }
    bool keepsFirstParameter(int type) const override
    {
        // The five other test types answer false before the base table is asked; otherwise the
        // real type with the same number could turn their P0 into a mix slider and shift the
        // expected columns.
        return type == kKeeps || (type != kTwelve && type != kEight && type != kWideMenu && type != kMetered &&
                                  type != kReduction && SlotTypeTable::keepsFirstParameter(type));
    }
    EffectUnit* createUnit(int type) const override
    {
        if (type == kTwelve || type == kEight || type == kWideMenu || type == kMetered || type == kKeeps ||
            type == kReduction)
            return new MeterUnit;
        return SlotTypeTable::createUnit(type);
    }
};

// ---- the engine and the editor's part of the listener chain ---------------------

class CountingEngine : public RhEngine {
public:
    CountingEngine() : RhEngine(1, 756) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 0; }
    // The slot argument is the tag of the slot's type parameter and not a row number: a choice in
    // slot 2 arrives as 447. Returns success without touching any parameter.
    int loadFactoryEffectPreset(int type, int slot) override
    {
        factoryLoads.push_back({type, slot});
        return 1;
    }
    int loadEffectPreset(const char* path, int slot, int keep) override
    {
        effectLoads.push_back({path, slot});
        // Unlike the two other loads, this one goes on to the real engine after recording, so a
        // test that presses the preset buttons needs files that exist.
        return RhEngine::loadEffectPreset(path, slot, keep);
    }
    int loadRackPreset(const char* path, int rack, int keep) override
    {
        rackLoads.push_back({path, rack});
        return 1;
    }
    void swapModulationTargets(int a, int b) override { swaps.push_back({a, b}); }
    std::vector<std::pair<int, int>> factoryLoads;
    std::vector<std::pair<std::string, int>> effectLoads;
    std::vector<std::pair<std::string, int>> rackLoads;
    std::vector<std::pair<int, int>> swaps;
};

// Writes what reaches it into the engine and the rack and shows it in the pane, as
// the editor and the engine's notifications do.
struct EditorStandIn : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        const std::int32_t tag = control->getTag();
        const float value = control->getValue();
        // Recorded before the sign is looked at, so tests can also check the notices with negative
        // tags, which carry no parameter and stop at the return below.
        tags.push_back(tag);
        if (tag < 0)
            return;
        engine->setParameter(tag, 0, 0, value);
        // Expects tags from kR up. Tag 447 gives 34 % 17 = 0, a type write for slot 34 / 17 = 2;
        // tag 448 gives 1, the switch, and leaves the rack's type alone.
        const int k = (tag - kR) % 17;
        if (rack && k == 0)
            rack->setSlotType((tag - kR) / 17, parameterValueToIndex(value));
        // The pane is still null while its own constructor runs, so a change sent that early is
        // not passed back into a half-built pane.
        if (pane)
            pane->setParameter(tag, value);
    }
    void showControlHint(kit::Control* control, bool keep, const char* text, bool) override
    {
        // A null control is kept as it is, since that is how the pane hides the hint; a null text
        // becomes an empty string because std::string cannot be made from null.
        hints.push_back({control, text ? text : ""});
        (void)keep;
    }
    CountingEngine* engine = nullptr;
    EffectsRack* rack = nullptr;
    EffectsRackPane* pane = nullptr;
    std::vector<std::int32_t> tags;
    std::vector<std::pair<kit::Control*, std::string>> hints;
};

struct Fixture {
    explicit Fixture(const std::string& folder = "", const SlotTypeTable& table = table_)
        : rack(4)
    {
        editor.engine = &engine;
        editor.rack = &rack;
        BitmapCache::getBitmap(2035);
        pane = new EffectsRackPane(0, 0, &editor, kR, &engine, nullptr, nullptr, 4, 0, true,
                                   SimpleString(folder.c_str()), -1, &rack, table);
        editor.pane = pane;
    }
    ~Fixture() { pane->forget(); }
    // Acts as a user's choice: the menu is first set to the type, then the pane is told that the
    // menu changed. The pane reads the type from the menu, so the order matters.
    void choose(int slot, int type)
    {
        pane->kindMenu(slot)->showType(type);
        pane->valueChanged(nullptr, pane->kindMenu(slot));
    }
    static TestTable table_;
    CountingEngine engine;
    EffectsRack rack;
    EditorStandIn editor;
    EffectsRackPane* pane = nullptr;
};
// Static because a default argument of the constructor cannot name an ordinary member; one table
// serves all fixtures.
TestTable Fixture::table_;

std::string title(NestedPopupMenu* menu, int position)
{
    SimpleString text;
    menu->getEntryTitle(position, text);
    // Copied into a std::string on return, since the SimpleString that holds the characters ends
    // with this function.
    return text.text();
}

TEST(EffectKindMenu, GroupsListTheirTypesInOrderWithSeparators)
{
    EffectKindMenu menu(0, 0, nullptr, 0, SlotTypeTable::product());
    ASSERT_EQ(menu.getSubmenuCount(), EffectKindMenu::kGroupCount);
    SimpleString first;
    menu.getEntryText(0, first, true);
    EXPECT_STREQ(first.text(), "No Effect");
    for (int g = 0; g < EffectKindMenu::kGroupCount; ++g) {
        NestedPopupMenu* group = menu.getSubmenu(g);
        SCOPED_TRACE(EffectKindMenu::kGroupNames[g]);
        int position = 0;
        // A zero ends the group's list and a negative entry is a separator. The continue below
        // still advances both counters, so separators take up a place, and the count compared at
        // the end includes them.
        for (int i = 0; EffectKindMenu::kGroupTypes[g][i] != 0; ++i, ++position) {
            const int type = EffectKindMenu::kGroupTypes[g][i];
            if (type < 0)
                continue;
            SimpleString name;
            EffectsRack::getTypeName(type, name);
            EXPECT_EQ(title(group, position), name.text());
        }
        EXPECT_EQ(group->countEntries(), position);
    }
    // Every type 1..59 is in exactly one group.
    for (int t = 1; t < 60; ++t) {
        EXPECT_GE(menu.flatIndexOfType(t), 0) << t;
        menu.showType(t);
        EXPECT_EQ(menu.currentType(), t);
    }
    // Flanger: the twelfth place of "Modulation", counting the separators.
    NestedPopupMenu* modulation = menu.getSubmenu(5);
    EXPECT_EQ(title(modulation, 11), "Flanger");
}

TEST(EffectsRackPane, AKindChoiceWritesTypeSwitchesOnAndLoadsTheDefaultPreset)
{
    Fixture f;
    f.choose(2, 24);
    const std::int32_t type = kR + 34;
    EXPECT_EQ(parameterValueToIndex(f.engine.getParameter(type)), 24);
    EXPECT_EQ(f.engine.getParameter(type + 1), 1.0f);
    ASSERT_EQ(f.engine.factoryLoads.size(), 1u);
    // The preset is asked for with the type and the slot's first tag, here 24 and 447.
    EXPECT_EQ(f.engine.factoryLoads[0], std::make_pair(24, int(type)));
    EXPECT_EQ(f.rack.getType(2), 24);
    // The type write before the switch; the menu's own change is not passed on; a
    // refresh notice follows.
    ASSERT_GE(f.editor.tags.size(), 3u);
    EXPECT_EQ(f.editor.tags[0], type);
    EXPECT_EQ(f.editor.tags[1], type + 1);
    EXPECT_EQ(f.editor.tags.back(), GOPane::kRefreshTag);
    EXPECT_EQ(f.pane->slotSwitch(2)->getCurrentPage(), 24);
    EXPECT_TRUE(f.pane->isBuilt(2, 24));
    EXPECT_TRUE(f.pane->rowSurface(2)->getMouseEnabled());
    EXPECT_TRUE(f.pane->effectPresetMenu(2)->getMouseEnabled());

    // "No Effect": the preset menu off, the row not draggable.
    f.choose(2, 0);
    EXPECT_EQ(parameterValueToIndex(f.engine.getParameter(type)), 0);
    EXPECT_FALSE(f.pane->effectPresetMenu(2)->getMouseEnabled());
    EXPECT_FALSE(f.pane->rowSurface(2)->getMouseEnabled());
    // Still the one load from the first choice: picking "No Effect" asks for no preset.
    EXPECT_EQ(f.engine.factoryLoads.size(), 1u);
}

TEST(EffectsRackPane, TheEnginesTypeShowsInTheKindMenuAndThePageSwitch)
{
    Fixture f;
    // The opposite direction from choose(): the engine already holds the type and the pane is only
    // told of it, as when a value changes outside the pane.
    f.engine.setParameter(kR + 17, 0, 0, indexToParameterValue(41));
    f.pane->setParameter(kR + 17, indexToParameterValue(41));
    EXPECT_EQ(f.pane->kindMenu(1)->currentType(), 41);
    EXPECT_EQ(f.pane->slotSwitch(1)->getCurrentPage(), 41);
    SimpleString shown;
    f.pane->effectPresetMenu(1)->getRootFolder();
    f.pane->typeFolder(41, shown);
    EXPECT_STREQ(f.pane->effectPresetMenu(1)->getRootFolder().text(), shown.text());
    // A type out of range shows "No Effect".
    f.pane->setParameter(kR + 17, 0.99999f);
    EXPECT_EQ(f.pane->kindMenu(1)->currentType(), 0);
}

TEST(EffectsRackPane, DraggingRowZeroOntoRowTwoSwapsAllSeventeenParameters)
{
    Fixture f;
    f.choose(0, kTwelve);
    f.choose(2, kEight);
    // Slot 0 gets 0.02 to 0.16 and slot 2 gets 0.52 to 0.66, so no two values agree and a
    // parameter that landed in the wrong place would show.
    for (int k = 2; k < 17; ++k) {
        f.engine.setParameter(kR + k, 0, 0, 0.01f * k);
        f.engine.setParameter(kR + 34 + k, 0, 0, 0.5f + 0.01f * k);
    }
    // Both choices switched their slots on. Turning slot 0 off makes the two switches differ, so
    // their exchange can be seen as well.
    f.engine.setParameter(kR + 1, 0, 0, 0.0f);
    // The source shows its second panel: it goes along with the effect.
    f.pane->valueChanged(nullptr, f.pane->slotPage(0, kTwelve).moreArrow);
    ASSERT_EQ(f.pane->slotPage(0, kTwelve).page->getCurrentPage(), 1);

    // Three slots of 17, so index 34 + k is parameter k of slot 2.
    std::vector<float> before(51);
    for (int i = 0; i < 51; ++i)
        before[size_t(i)] = f.engine.getParameter(kR + i);
    TextButton* surface = f.pane->rowSurface(0);
    ASSERT_TRUE(surface->getMouseEnabled());
    // The pane in a frame of its own, dragged there by injected events.
    kit::Frame frame(kit::Rect(0, 0, 1200, 700), nullptr, nullptr);
    // The fixture's destructor gives up one reference and the frame gives up another on removal.
    // Without this extra one the pane would be released twice.
    f.pane->remember();
    frame.addView(f.pane);
    kit::FrameDriver driver(&frame);
    // Pressed low in the row, below the slot's preset menu (whose mouse area is 40 high).
    auto drag = [&driver](double x, int down) { driver.drag(x, kRows + 80, x, kRows + 80 + down, down); };
    // A press in the middle of the row is refused: the row stays.
    EXPECT_EQ(f.pane->dropRow(false, surface, 0, 300), 1);
    drag(300, 60);
    EXPECT_EQ(surface->getViewSize().top, kRows);
    EXPECT_EQ(f.engine.getParameter(kR), before[0]);
    // Dragged by its left end 180 down: its middle lies in row 2 at the release.
    drag(60, 180);
    // Moved by 180, the row's top is at 98 + 180 = 278, close to row 2's 272. For k = 5, tag 418
    // must now hold 0.55 and tag 452 must hold 0.05; k = 0 exchanges the types and k = 1 the
    // switches.
    for (int k = 0; k < 17; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(f.engine.getParameter(kR + k), before[size_t(34 + k)]);
        EXPECT_EQ(f.engine.getParameter(kR + 34 + k), before[size_t(k)]);
    }
    EXPECT_EQ(f.rack.getType(0), kEight);
    EXPECT_EQ(f.rack.getType(2), kTwelve);
    ASSERT_EQ(f.engine.swaps.size(), 1u);
    // Modulation targets are exchanged from the first effect value of each slot, 415 and 449, past
    // the type and the switch.
    EXPECT_EQ(f.engine.swaps[0], std::make_pair(kR + 2, kR + 36));
    // The second panel now shows in slot 2's page of the moved effect.
    EXPECT_EQ(f.pane->slotPage(2, kTwelve).page->getCurrentPage(), 1);
    // The next value puts the dragged row home.
    EXPECT_EQ(f.pane->droppedRow(), 0);
    // Sends the value the engine already holds, so that nothing but the row's return can change.
    f.pane->setParameter(kR + 5, f.engine.getParameter(kR + 5));
    EXPECT_EQ(f.pane->droppedRow(), -1);
    EXPECT_EQ(surface->getViewSize().top, kRows);
    // The frame lets go of the reference taken above.
    frame.removeView(f.pane, true);
}

TEST(EffectsRackPane, PresetButtonsLoadNeighboursAndHintTheirNamesAboveTheUpperButton)
{
    const std::string root = brastel::test::makeTempDir("rackpresets");
    SimpleString typeName;
    EffectsRack::getTypeName(24, typeName);
    // The pane looks for a type's presets in a subfolder with the type's name, so the files must
    // be put there.
    const std::string folder = root + "/" + typeName.text();
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + folder + "'"), 0);
    for (const char* name : {"00. Default Preset", "01. Alpha", "02. Beta"})
        brastel::test::writeFileBytes(folder + "/" + name + ".fxp_qdx", "<KIVOEffect Type=\"Flanger\"/>\n");
    Fixture f(root);
    f.choose(1, 24);
    // The choice above may have left hints of its own; the counts below are to cover the buttons
    // alone.
    f.editor.hints.clear();
    PushButton* upper = f.pane->presetButton(1, 0);
    PushButton* lower = f.pane->presetButton(1, 1);
    // Lower: the next preset after the first; its name shows above the upper button.
    lower->setValue(1.0f);
    f.pane->valueChanged(nullptr, lower);
    // This list was not cleared after choose(), so a size of one also shows that the default
    // preset came by the factory load and not from a file.
    ASSERT_EQ(f.engine.effectLoads.size(), 1u);
    EXPECT_EQ(f.engine.effectLoads[0].first, folder + "/01. Alpha.fxp_qdx");
    EXPECT_EQ(f.engine.effectLoads[0].second, kR + 17);
    ASSERT_EQ(f.editor.hints.size(), 1u);
    EXPECT_EQ(f.editor.hints[0].first, upper);
    EXPECT_EQ(f.editor.hints[0].second, "01. Alpha");
    lower->setValue(1.0f);
    f.pane->valueChanged(nullptr, lower);
    upper->setValue(1.0f);
    f.pane->valueChanged(nullptr, upper);
    // Lower, lower, upper walks from preset 00 to 01, 02 and back to 01.
    ASSERT_EQ(f.engine.effectLoads.size(), 3u);
    EXPECT_EQ(f.engine.effectLoads[1].first, folder + "/02. Beta.fxp_qdx");
    EXPECT_EQ(f.engine.effectLoads[2].first, folder + "/01. Alpha.fxp_qdx");
    EXPECT_EQ(f.editor.hints.back().first, upper);
    // A choice in the menu itself hides the hint.
    f.pane->loadPreset(SimpleString((folder + "/02. Beta.fxp_qdx").c_str()), 1);
    EXPECT_EQ(f.editor.hints.back().first, nullptr);
}

TEST(EffectsRackPane, TwelveParametersSpreadOverTwoPanelsAndEightFitOnOne)
{
    Fixture f;
    f.pane->showSlotPage(1, kTwelve);
    const EffectsRackPane::SlotPage& twelve = f.pane->slotPage(1, kTwelve);
    // Slot 0's controls are measured from 122, and slot 1 lies one row of 87 lower.
    const double rowY = 122 + 87;
    for (int p = 0; p < 12; ++p) {
        SCOPED_TRACE(p);
        kit::Control* knob = twelve.controls[p].control;
        ASSERT_NE(dynamic_cast<BitmapKnob*>(knob), nullptr);
        EXPECT_EQ(knob->getTag(), kR + 17 + 2 + p);
        // Column 0 is left free. P0 to P6 take columns 1 to 7 of the first panel and P7 to P11
        // start again at column 1 of the second: P7 gives 7 - 6 = 1, with its middle at 136 + 68 +
        // 38 = 242.
        const int column = p < 7 ? p + 1 : p - 6;
        EXPECT_EQ(twelve.controls[p].panel, p < 7 ? 0 : 1);
        // A knob is centred on the column's middle, h being half its film's width.
        const double h = std::floor(knob->getViewSize().width() / 2);
        // With a missing film the width would be 0 and the two position checks below could still
        // pass, so the size is checked first.
        EXPECT_GT(h, 0);
        EXPECT_EQ(knob->getViewSize().left, 136 + 68 * column + 38 - h);
        EXPECT_EQ(knob->getViewSize().top, rowY + 15 - h);
    }
    ASSERT_NE(twelve.moreArrow, nullptr);
    ASSERT_NE(twelve.backArrow, nullptr);
    // The arrow stands where column 8 would be, which begins at 136 + 68 * 8 = 680. That is why a
    // page with two panels has only seven knobs on its first.
    EXPECT_EQ(twelve.moreArrow->getViewSize(), kit::Rect::ofSize(694, 110 + 87, 57, 67));
    EXPECT_EQ(twelve.mixSlider, nullptr);
    // The arrows switch the panels.
    EXPECT_EQ(twelve.page->getCurrentPage(), 0);
    f.pane->valueChanged(nullptr, twelve.moreArrow);
    EXPECT_EQ(twelve.page->getCurrentPage(), 1);
    f.pane->valueChanged(nullptr, twelve.backArrow);
    EXPECT_EQ(twelve.page->getCurrentPage(), 0);

    f.pane->showSlotPage(1, kEight);
    const EffectsRackPane::SlotPage& eight = f.pane->slotPage(1, kEight);
    EXPECT_EQ(eight.moreArrow, nullptr);
    EXPECT_EQ(eight.backArrow, nullptr);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(eight.controls[p].panel, 0);
    const kit::Rect last = eight.controls[7].control->getViewSize();
    // Without an arrow, column 8 is free for P7, whose middle is at 718.
    EXPECT_EQ(last.left, 136 + 68 * 8 + 38 - std::floor(last.width() / 2));

    // P0 kept on load: a mix slider on the page, P1 in column 1, and 9 fit on one panel.
    f.pane->showSlotPage(1, kKeeps);
    // The mix slider takes no column, so the eight remaining knobs just fill columns 1 to 8.
    const EffectsRackPane::SlotPage& keeps = f.pane->slotPage(1, kKeeps);
    ASSERT_NE(dynamic_cast<HorizSlider*>(keeps.mixSlider), nullptr);
    EXPECT_EQ(keeps.mixSlider->getTag(), kR + 17 + 2);
    const kit::Rect second = keeps.controls[1].control->getViewSize();
    EXPECT_EQ(second.left, 136 + 68 + 38 - std::floor(second.width() / 2));
    EXPECT_EQ(keeps.moreArrow, nullptr);
}

TEST(EffectsRackPane, AMenuOverTwoCoveredColumnsIsOneMenuWideAndASecondShowBuildsNothing)
{
    Fixture f;
    f.pane->showSlotPage(0, kWideMenu);
    const EffectsRackPane::SlotPage& page = f.pane->slotPage(0, kWideMenu);
    auto* menu = dynamic_cast<MenuSelector*>(page.controls[0].control);
    ASSERT_NE(menu, nullptr);
    // Three columns of 68 are 204, less the 9 of indent on the left: the menu runs from 213 to
    // 408, where column 4 begins.
    EXPECT_EQ(menu->getViewSize().width(), 195);
    EXPECT_EQ(menu->getViewSize().height(), 15);
    EXPECT_EQ(menu->getViewSize().left, 136 + 68 + 9);
    EXPECT_EQ(menu->getMenu()->countEntries(), 3);
    // A covered parameter still has a control, a text label, so its entry in the page is not null.
    for (int p : {1, 2})
        EXPECT_NE(dynamic_cast<WhiteTextLabel*>(page.controls[p].control), nullptr);
    EXPECT_NE(dynamic_cast<BitmapKnob*>(page.controls[3].control), nullptr);
    // The page is labelled in words from a unit of the type.
    EXPECT_TRUE(page.wordLabels);
    ASSERT_FALSE(page.labels.empty());

    // Pages are kept once built. Neither leaving and returning nor a direct call to
    // buildSlotPage() may add to the count, and the page of type 0 adds nothing either.
    const int builds = f.pane->buildCount();
    f.pane->showSlotPage(0, 0);
    f.pane->showSlotPage(0, kWideMenu);
    f.pane->buildSlotPage(0, kWideMenu);
    EXPECT_EQ(f.pane->buildCount(), builds);
}

// The width of the meter's picture selects its curve; the position runs from 0 at the left to 1 at
// the right.
struct NeedleCase {
    int width;
    float decibels;
    float position;
};

TEST(EffectsRackPane, NeedlePositionsFollowTheMeterCurves)
{
    // Includes readings beyond both ends, which stay at 0 or 1. The 78 wide curve runs the other
    // way, from 0 at 0 dB to 1 at -20 dB, and a width without a curve, such as 50, gives 0.
    const NeedleCase cases[] = {
        {73, -12.0f, 0.1f}, {73, -30.0f, 0.0f}, {73, 6.0f, 1.0f},  {73, 0.0f, 0.682f}, {73, -16.0f, 0.05f},
        {78, 0.0f, 0.0f},   {78, -20.0f, 1.0f}, {78, -40.0f, 1.0f}, {78, -6.0f, 0.41f}, {78, 3.0f, 0.0f},
        {92, -10.0f, 0.135f}, {92, 3.0f, 1.0f}, {92, -25.0f, 0.0f}, {50, -3.0f, 0.0f},
    };
    for (const NeedleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.decibels);
        EXPECT_NEAR(EffectsRackPane::needlePosition(c.width, c.decibels), c.position, 1e-5);
    }
}

TEST(EffectsRackPane, NeedleMetersFollowTheUnitsReadingsAtChosenPixels)
{
    // The rack is not given the test table, so it must learn the makers of both types separately.
    // They are declared outside the inner block so that they last longer than the fixture and its
    // units.
    const ScopedUnitType metered(kMetered, makeMeterUnit);
    const ScopedUnitType reduction(kReduction, makeMeterUnit);
    {
        Fixture f;
        if (BitmapCache::getBitmap(34100)->getWidth() != 73)
            GTEST_SKIP() << "the meter strips are not in " << BitmapCache::resourceBundle();
        f.choose(0, kMetered);
        f.choose(1, kReduction);
        const EffectsRackPane::SlotPage& page = f.pane->slotPage(0, kMetered);
        auto* meter = dynamic_cast<StripSwitch*>(page.controls[0].control);
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->getStateCount(), 120);
        // A meter only displays: with tag -1 it belongs to no parameter.
        EXPECT_EQ(meter->getTag(), -1);
        EXPECT_EQ(meter->getViewSize().left, 136 + 68 + 58);
        EXPECT_EQ(meter->getViewSize().top, 122 - 2);
        auto* indicator = dynamic_cast<StripSwitch*>(page.controls[2].control);
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->getStateCount(), 2);
        auto* reduction = dynamic_cast<StripSwitch*>(f.pane->slotPage(1, kReduction).controls[0].control);
        ASSERT_NE(reduction, nullptr);
        EXPECT_EQ(reduction->getViewSize().left, 136 + 68 + 47);

        struct Reading {
            float decibels;
            float needle;
            float reductionNeedle;
        };
        // One reading moves both meters at once, so each row holds the expected place on the 73
        // wide and on the 78 wide curve.
        for (const Reading& r : {Reading{-12.0f, 0.1f, 0.612f}, Reading{-30.0f, 0.0f, 1.0f},
                                 Reading{6.0f, 1.0f, 0.0f}, Reading{0.0f, 0.682f, 0.0f}}) {
            SCOPED_TRACE(r.decibels);
            gMeterReading = r.decibels;
            f.pane->updateMeters();
            EXPECT_NEAR(meter->getValue(), r.needle, 1e-5);
            EXPECT_NEAR(reduction->getValue(), r.reductionNeedle, 1e-5);
            // The frame shown is the one of the needle's place among the 120.
            const int frame = std::min(119, int(std::floor(120 * r.needle + 1e-4)));
            EXPECT_EQ(meter->getIndex(), frame);
            // As drawn: the strip's frames fill from the left in green, so the pixels
            // at chosen places tell the frame apart.
            kit::DrawContext context(400, 200);
            meter->draw(&context);
            const kit::Rect at = meter->getViewSize();
            // Frame 12 fills floor(73 * 12 / 119) = 7 pixels, so 2 and 6 are green and 30 and 50
            // are not; frame 81 fills 49, which adds 30. Frames 0 and 119 give none and all four.
            const int filled = int(std::floor(73.0 * frame / 119));
            for (int x : {2, 6, 30, 50}) {
                SCOPED_TRACE(x);
                const kit::Color c = context.pixelAt(int(at.left) + x, int(at.top) + 20);
                EXPECT_EQ(c == kit::Color(60, 200, 90), x < filled);
            }
        }
        // An empty slot keeps its last value.
        gMeterReading = -12.0f;
        f.pane->updateMeters();
        // Emptied in the rack alone, so the page and its meter stay in the pane. Had the 6 dB
        // reading been taken, the needle would stand at 1.0 and not at 0.1.
        f.rack.setSlotType(0, 0);
        gMeterReading = 6.0f;
        f.pane->updateMeters();
        EXPECT_NEAR(meter->getValue(), 0.1f, 1e-5);
        // A hidden pane reads nothing.
        f.rack.setSlotType(0, kMetered);
        f.pane->setVisible(false);
        f.pane->updateMeters();
        EXPECT_NEAR(meter->getValue(), 0.1f, 1e-5);
    }
}

TEST(EffectsRackPane, RackPresetsComeFromTheRacksFolderAndLoadIntoTheRack)
{
    Fixture f("/presets/Effects");
    EXPECT_STREQ(f.pane->rackPresetMenu()->getRootFolder().text(), "/presets/Effects/Racks");
    // The kind stands where a slot number would and sends the path to the rack load. The file need
    // not exist, since the engine here only records the call.
    f.pane->loadPreset(SimpleString("/presets/Effects/Racks/A.fxr_qdx"), EffectsRackPane::kRackPresetKind);
    ASSERT_EQ(f.engine.rackLoads.size(), 1u);
    EXPECT_EQ(f.engine.rackLoads[0].second, kR);
    EXPECT_EQ(f.editor.tags.back(), GOPane::kRefreshTag);
}

TEST(EffectsRackPane, TheOverlayComesOnTopWhenShownAndTakesTheMouseOnlyThen)
{
    Fixture f;
    if (BitmapCache::getBitmap(34020)->getWidth() <= 0)
        GTEST_SKIP() << "no overlay picture in " << BitmapCache::resourceBundle();
    kit::View* overlay = f.pane->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    f.pane->setOverlayVisible(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->getMouseEnabled());
    // The last child lies on top of the others, so its place in the list is what is checked.
    EXPECT_EQ(f.pane->getChildren().back(), overlay);
    // A slot page shown later goes below it again.
    f.pane->showSlotPage(1, kEight);
    f.pane->setSubPanesActive(true);
    EXPECT_EQ(f.pane->getChildren().back(), overlay);
    f.pane->setOverlayVisible(false);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->getMouseEnabled());
}

TEST(EffectsRackPane, KindMenusTellTheWindowBeforeTheyOpenAndAfterTheyClose)
{
    Fixture f;
    f.pane->menuMouseDown(f.pane->kindMenu(0), 0, 0, kit::Point(0, 0));
    f.pane->menuMouseDown(f.pane->kindMenu(0), 0, 1, kit::Point(0, 0));
    ASSERT_EQ(f.editor.tags.size(), 2u);
    EXPECT_EQ(f.editor.tags[0], -8);
    EXPECT_EQ(f.editor.tags[1], -9);
}

} // namespace effectsrackpane
