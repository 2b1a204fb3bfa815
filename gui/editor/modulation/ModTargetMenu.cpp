/*
 * Offers the modulation targets of one row and translates between three forms of a target: the
 * engine's value (0 for "OFF", otherwise table entry + 1), the key, and the flat menu index. From
 * the engine, setParameter and retarget go through showTarget, which refreshes the menu and looks
 * the key up. From the user, valueChanged turns the index into a key and the key into an entry,
 * and sends it to the owner in valueHolder_, since menu_ itself holds only a menu index. These
 * translations rely on the shown rows and effect lists left by the last rebuild.
 */
#include "ModTargetMenu.h"

#include "DiagnosticsLog.h"
#include "ModSourceTable.h"
#include "ModalResponder.h"
#include "NestedPopupMenu.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "ValueConversions.h"

#include <cstdio>
#include <cstring>

// Each row gives the key, the menu text, whether the row is extended, and the title of a submenu
// to start. A row with a title opens a submenu that takes the rows after it until the next title.
// Row order is menu order, so moving a row changes menu indexes. The letter in front of a layer's
// key is only a placeholder for the layer in use.
const ModTargetMenu::TargetRow ModTargetMenu::kTargetTable[kTableRows] = {
    {"A tune", "Pitch Coarse", false, "Oscillator"},
    {"A tuneFine", "Pitch Fine", false, nullptr},
    {"A udpth", "Unison Detune", true, nullptr},
    {"A ucnt", "Unison Depth", true, nullptr},
    {"A uwdth", "Unison Spread", true, nullptr},
    {"A modint", "FM Frequency", false, nullptr},
    {"A moddepth", "FM Depth", false, nullptr},
    {"A fmpd", "FM Shape", false, nullptr},
    {"A fmpw", "FM Symmetry", false, nullptr},
    {"A fmhs", "FM Hard Sync", false, nullptr},
    {"A AMmodint", "Ring Mod Frequency", false, nullptr},
    {"A AMmoddepth", "Ring Mod Depth", false, nullptr},
    {"A ampd", "Ring Mod Shape", true, nullptr},
    {"A ampw", "Ring Mod Symmetry", true, nullptr},
    {"A amhs", "Ring Mod Hard Sync", true, nullptr},
    {"A WSdpth", "Waveshaper Depth", false, nullptr},
    {"A WSmix", "Waveshaper Mix", false, nullptr},
    {"A WSbc", "Waveshaper Bit Crush", false, nullptr},
    {"A WSmgrfy2", "Waveshaper Bit Crush Force", false, nullptr},
    {"A WSsrrdc", "Waveshaper Sample Rate", false, nullptr},
    {"A WSmgrfy1", "Waveshaper Sample Rate Animation", false, nullptr},
    {"A Harmmix", "Vennira Mix", false, nullptr},
    {"A Harmlvl1", "Vennira Level 1", false, nullptr},
    {"A Harmlvl2", "Vennira Level 2", false, nullptr},
    {"A Harmlvl3", "Vennira Level 3", false, nullptr},
    {"A Harmlvl4", "Vennira Level 4", false, nullptr},
    {"A Harmtun1", "Vennira Detune 1", false, nullptr},
    {"A Harmtun2", "Vennira Detune 2", false, nullptr},
    {"A Harmtun3", "Vennira Detune 3", false, nullptr},
    {"A Harmtun4", "Vennira Detune 4", false, nullptr},
    {"A timbre", "Sample Timbre", false, nullptr},
    {"A mogrify", "Sample Start", false, nullptr},
    {"A ngrains", "Sample Granular Intensity", true, nullptr},
    {"A grain5", "Sample Granular Gliding", true, nullptr},
    {"A grain3", "Sample Pitch Grains", true, nullptr},
    {"A granExp", "Sample Granular Speed/Position", true, nullptr},
    {"A granTrg", "Sample Granular Trigger", true, nullptr},
    {"A pdepth", "Synth Shape", true, nullptr},
    {"A hrdsnc", "Synth Hard Sync", true, nullptr},
    {"A pwidth", "Synth Symmetry", true, nullptr},
    {"A spha", "Synth Phase", true, nullptr},
    {"A sana", "Synth Analog", true, nullptr},
    {"A freq", "Cutoff", false, "Filter"},
    {"A res", "Resonance", false, nullptr},
    {"A bal", "Filter Mix", false, nullptr},
    {"A sprd", "Variant", false, nullptr},
    {"A freq1", "Filter 1 Cutoff Offset", false, nullptr},
    {"A freq2", "Filter 2 Cutoff Offset", false, nullptr},
    {"A res1", "Filter 1 Res Offset", false, nullptr},
    {"A res2", "Filter 2 Res Offset", false, nullptr},
    {"A pan1", "Filter 1 Variant", false, nullptr},
    {"A pan2", "Filter 2 Variant", false, nullptr},
    {"A atrm", "Amplitude", false, "Amp"},
    {"A pan", "Pan", false, nullptr},
    {"A Layer0Mt", "Sublayer Mute 1", false, nullptr},
    {"A Layer1Mt", "Sublayer Mute 2", false, nullptr},
    {"A Layer2Mt", "Sublayer Mute 3", false, nullptr},
    {"A Layer3Mt", "Sublayer Mute 4", false, nullptr},
    {"LFO1 rate", "LFO1 Rate", false, "LFO"},
    {"LFO1 swing", "LFO1 Depth", false, nullptr},
    {"LFO2 rate", "LFO2 Rate", false, nullptr},
    {"LFO2 swing", "LFO2 Depth", false, nullptr},
    {"LFO3 rate", "LFO3 Rate", false, nullptr},
    {"LFO3 swing", "LFO3 Depth", false, nullptr},
    {"LFO4 rate", "LFO4 Rate", false, nullptr},
    {"LFO4 swing", "LFO4 Depth", false, nullptr},
    {"LFO5 rate", "LFO5 Rate", false, nullptr},
    {"LFO5 swing", "LFO5 Depth", false, nullptr},
    {"LFO6 rate", "LFO6 Rate", false, nullptr},
    {"LFO6 swing", "LFO6 Depth", false, nullptr},
    {"LFO7 rate", "LFO7 Rate", true, nullptr},
    {"LFO7 swing", "LFO7 Depth", true, nullptr},
    {"LFO8 rate", "LFO8 Rate", true, nullptr},
    {"LFO8 swing", "LFO8 Depth", true, nullptr},
    {"A pauxl", "Layer Aux Send", false, "Aux Sends"},
    {"irsendaux", "Common Aux Send", false, nullptr},
    {"pauxrl", "Common Aux Return", false, nullptr},
    {"A AmpEnvAtk", "Amp Env Attack Trim", false, "Envelope"},
    {"A AmpEnvDcy", "Amp Env Decay Trim", false, nullptr},
    {"A AmpEnvRls", "Amp Env Release Trim", false, nullptr},
    {"A AmpEnv Speed", "Amp Env Speed", false, nullptr},
    {"A FEnvAtk", "Filter Env Attack Trim", false, nullptr},
    {"A FEnvDcy", "Filter Env Decay Trim", false, nullptr},
    {"A FEnvRls", "Filter Env Release Trim", false, nullptr},
    {"A envdpth", "Filter Env Depth", false, nullptr},
    {"A FilterEnv Speed", "Filter Env Speed", false, nullptr},
    {"Mod Env 1 Depth", "Mod Env1 Depth", false, nullptr},
    {"Mod Env 1 Speed", "Mod Env1 Speed", false, nullptr},
    {"Mod Env 2 Depth", "Mod Env2 Depth", false, nullptr},
    {"Mod Env 2 Speed", "Mod Env2 Speed", false, nullptr},
    {"Mod Env 3 Depth", "Mod Env3 Depth", true, nullptr},
    {"Mod Env 3 Speed", "Mod Env3 Speed", true, nullptr},
    {"Mod Env 4 Depth", "Mod Env4 Depth", true, nullptr},
    {"Mod Env 4 Speed", "Mod Env4 Speed", true, nullptr},
    {"dsia", "Morphing Input A", false, "Morphing Modulation"},
    {"dsib", "Morphing Input B", false, nullptr},
    {"dsabxf", "Morphing Input A/B Xfade", false, nullptr},
    {"ArpLen", "Arp Length", false, "Arpeggiator"},
    {"ArpSwing", "Arp Swing", false, nullptr},
    {"ArpSpd", "Arp Speed", false, nullptr},
    {"ArpReset", "Arp Reset", false, nullptr},
};

namespace {

// Menu indexes of effect parameters begin past every table row, then come down by the
// rows left out before them.
constexpr int kFirstEffectResult = ModTargetMenu::kTableRows + 1;
// In the same order as the racks array in rebuild: the layer's own rack, then 2, then 3.
constexpr const char* kEffectGroupTitles[3] = {"Layer Effects", "Part Effects", "Part Aux Effects"};
constexpr const char* kAllLayersText = "Modulate All Layers";
constexpr const char* kOtherLayerText = "Other layer";
// The effect-type parameters of a layer's rack slots lie this far apart.
constexpr std::int32_t kRackSlotStride = 17;

// "A pan" belongs to a layer, "LFO1 rate" and "irsendaux" do not. The empty test comes first, as
// key[1] of an empty string would lie past its end.
bool isLayerKey(const char* key)
{
    return key && key[0] != '\0' && key[1] == ' ';
}

// The menu as the editor's read-outs and the learn see it: its choice is the key of the
// entry chosen, with the layer's letter, not the entry's text.
class TargetPopupMenu : public NestedPopupMenu {
public:
    TargetPopupMenu(double x, double y, ModTargetMenu* owner, std::int32_t tag)
        : NestedPopupMenu(x, y, owner, tag), target_(owner)
    {
    }
    std::int32_t getChoiceCount(char* text) override
    {
        // The base class is asked for the count only, so that its own text never replaces the key
        // written below.
        const std::int32_t count = NestedPopupMenu::getChoiceCount(nullptr);
        if (text) {
            SimpleString key;
            target_->valueText(getSelectedIndex(), key);
            std::snprintf(text, 256, "%s", key.text());
        }
        return count;
    }

private:
    ModTargetMenu* target_;
};

} // namespace

ModTargetMenu::ModTargetMenu(double x, double y, GOControlListener* owner, std::int32_t targetTag,
                             std::int32_t parameterBase, kit::Control* valueSlider, std::int32_t firstEffectTypeTag,
                             std::int32_t, SynthEngine* engine, int layer, int extendedFlag,
                             const kit::Color& standardColour, const kit::Color& greyColour, double menuWidth)
    : GOPane(owner, targetTag), layer_(layer), base_(parameterBase), targetTag_(targetTag),
      valueSlider_(valueSlider), engine_(engine), standard_(standardColour), grey_(greyColour),
      extended_(extendedFlag)
{
    menu_ = new TargetPopupMenu(x, y, this, targetTag);
    resizeControl(menu_, menuWidth, kMenuHeight);
    addControl(menu_);
    menu_->setOwnerData(this);
    menu_->setFontColor(standard_);
    menu_->setMouseEnabled(false);
    menu_->setFixedLabel("");

    valueHolder_.setTag(targetTag);
    for (int k = 0; k < 4; ++k) {
        // The holders sit 17 tags apart, at the first tag + 0, 17, 34 and 51.
        effectTypes_[k].setTag(firstEffectTypeTag + kRackSlotStride * k);
        // Registered only: the holders make the pane hear of the rack's effect types.
        registerControl(&effectTypes_[k]);
    }
    rebuild();
}

ModTargetMenu::~ModTargetMenu()
{
    deleteOwnedViews();
}

bool ModTargetMenu::rowShown(int row) const
{
    return extended_ != 0 || !kTargetTable[row].extended;
}

// Counts shown rows from 1, as index 0 is "OFF". With extended rows left out, index 3 skips rows 2
// to 4 and gives row 5, "FM Frequency"; findMenuIndex goes the other way with 5 + 1 - 3 = 3. Index
// 0 or one past the shown rows gives -1.
int ModTargetMenu::rowOfShownIndex(int i) const
{
    int shown = 0;
    for (int row = 0; row < kTableRows; ++row)
        if (rowShown(row) && ++shown == i)
            return row;
    return -1;
}

// row must be a valid table row, not the -1 of a failed search. On layer 1 "A pan" becomes "B
// pan", while "LFO1 rate" stays as it is.
void ModTargetMenu::layerKey(int row, char* out, int size) const
{
    std::snprintf(out, size_t(size), "%s", kTargetTable[row].key);
    if (isLayerKey(out))
        out[0] = char('A' + layer_);
}

// Takes a full tag and subtracts the part's base, as the engine counts places within the part.
float ModTargetMenu::engineValue(std::int32_t tag) const
{
    return engine_ ? engine_->getParameter(tag - base_) : 0.0f;
}

std::int32_t ModTargetMenu::allLayersIndex() const
{
    return menu_->flatCount() - 1;
}

bool ModTargetMenu::isMenuEnabled() const
{
    return menu_->getMouseEnabled();
}

void ModTargetMenu::rebuild()
{
    // Entries taken away under an open menu would leave it choosing from freed items.
    if (kit::isMenuOpen(*menu_))
        return;
    ++rebuilds_;
    menu_->setStyle(menu_->getStyle() & ~kit::kCheckStyle);
    // This is a flat index, so it can point at another effect once the racks have changed;
    // showTarget therefore selects again by key after a rebuild.
    const std::int32_t remembered = menu_->getSelectedIndex();
    const bool tableKept = tableEntries_ > 0 && tableExtended_ == extended_;
    if (!tableKept) {
        menu_->removeAllEntry();
        menu_->addEntry("OFF");
        NestedPopupMenu* into = menu_;
        shownRows_ = 0;
        for (int row = 0; row < kTableRows; ++row) {
            if (kTargetTable[row].submenu)
                into = menu_->addSubMenu(kTargetTable[row].submenu);
            if (rowShown(row)) {
                into->addEntry(kTargetTable[row].name);
                ++shownRows_;
            }
        }
        tableEntries_ = menu_->getNbEntries();
        tableExtended_ = extended_;
    }
    // The new lists go into the spare pair, so the ones matching the present menu stay whole for
    // the comparison. The pairs change places only when something differs.
    StringList& names = effectNames_[1 - currentEffects_];
    StringList& keys = effectKeys_[1 - currentEffects_];
    names.clear();
    keys.clear();
    int counts[3] = {};
    if (engine_) {
        const int racks[3] = {layer_, 2, 3};
        for (int g = 0; g < 3; ++g) {
            const int before = names.count();
            engine_->listRackTargets(racks[g], names, keys);
            counts[g] = names.count() - before;
        }
    }
    // The rows' part is the same at every rebuild, and so is the effects' part while the
    // racks hold the same effects: only what changed is made again.
    const bool effectsKept = tableKept && names.differsFrom(effectNames_[currentEffects_]) == 0 &&
                             keys.differsFrom(effectKeys_[currentEffects_]) == 0 && counts[0] == effectGroups_[0] &&
                             counts[1] == effectGroups_[1] && counts[2] == effectGroups_[2];
    if (!effectsKept) {
        // Removing from the end down to tableEntries_ takes away the effect groups, the separator
        // and the all-layers entry, and leaves "OFF" and the table's submenus.
        while (menu_->getNbEntries() > tableEntries_)
            menu_->removeEntry(menu_->getNbEntries() - 1);
        currentEffects_ = 1 - currentEffects_;
        // next walks one joined list through the groups. With counts 2, 0 and 3, the first group
        // takes names 0 and 1, the second gets no submenu, and the third takes names 2 to 4.
        int next = 0;
        for (int g = 0; g < 3; ++g) {
            effectGroups_[g] = counts[g];
            if (counts[g] == 0)
                continue;
            NestedPopupMenu* group = menu_->addSubMenu(kEffectGroupTitles[g]);
            for (int i = next; i < next + counts[g]; ++i)
                group->addEntry(names.textAt(i));
            next += counts[g];
        }
        menu_->addEntry("-");
        menu_->addEntry(kAllLayersText);
    }
    menu_->selectIndex(remembered);
    menu_->setStyle(menu_->getStyle() | kit::kCheckStyle);
    updateAllLayersEntry();
}

// Modulating all layers makes sense only for a target that each layer has, so the entry is enabled
// just for table rows with a layer key, and not for "OFF" or an effect. The title test guards
// against marking some other last entry.
void ModTargetMenu::updateAllLayersEntry()
{
    kit::MenuItem* all = menu_->getEntry(menu_->getNbEntries() - 1);
    if (!all || all->getTitle() != kAllLayersText)
        return;
    all->setChecked(engineValue(targetTag_ + kAllLayersOffset) > 0.01f);
    const std::int32_t i = menu_->getSelectedIndex();
    const int row = i >= 1 && i <= shownRows_ ? rowOfShownIndex(i) : -1;
    all->setEnabled(row >= 0 && isLayerKey(kTargetTable[row].key));
}

// Gives the flat menu index of a key, 0 for "OFF" and -1 when nothing fits. With otherLayer set, a
// layer key must carry a letter other than this layer's: on layer 0 "B pan" is found only that
// way, and display then gets "Pan". Keys without a layer letter must match whole in both cases.
// display is written only when a row or an effect is found.
int ModTargetMenu::findMenuIndex(const char* name, int otherLayer, SimpleString* display) const
{
    if (!name)
        return -1;
    if (std::strcmp(name, "OFF") == 0)
        return 0;
    if (name[0] == '\0')
        return -1;
    const char letter = char('A' + layer_);
    int leftOut = 0;
    for (int row = 0; row < kTableRows; ++row) {
        if (!rowShown(row)) {
            ++leftOut;
            continue;
        }
        const char* key = kTargetTable[row].key;
        bool match = false;
        if (!isLayerKey(key))
            match = std::strcmp(name, key) == 0;
        else if (name[0] != '\0' && std::strcmp(name + 1, key + 1) == 0)
            match = otherLayer ? name[0] != letter : name[0] == letter;
        if (match) {
            if (display)
                display->assign(kTargetTable[row].name);
            return row + 1 - leftOut;
        }
    }
    // Effects are not searched for the other layer. A key of that layer's form without a table row
    // gives 0, which tells showTarget that it is foreign but has no name to show.
    if (otherLayer)
        return name[0] == letter || name[1] != ' ' ? -1 : 0;
    const int j = effectKeys_[currentEffects_].indexOf(name);
    if (j < 0)
        return -1;
    if (display)
        display->assign(effectNames_[currentEffects_].textAt(j));
    // After the full loop leftOut holds all hidden rows, so the first effect gets the index right
    // after the last shown row. valueText undoes this with index - 1 - shownRows_.
    return kFirstEffectResult + j - leftOut;
}

// Returns 1 only when out holds the name of a real target. "OFF" and a target not found both
// return 0, the latter with out empty. It does not rebuild, so effects are looked up in the lists
// of the last rebuild.
int ModTargetMenu::targetDisplayName(int n, SimpleString& out, int otherLayer)
{
    if (n <= 0) {
        out.assign("OFF");
        return 0;
    }
    out.assign("");
    if (!engine_)
        return 0;
    const char* name = engine_->modulationTable().getEntryName(n - 1);
    return findMenuIndex(name, otherLayer, &out) > 0 ? 1 : 0;
}

void ModTargetMenu::valueText(int index, SimpleString& out) const
{
    if (index <= 0) {
        out.assign("OFF");
        return;
    }
    if (index <= shownRows_) {
        char key[40];
        layerKey(rowOfShownIndex(index), key, sizeof key);
        out.assign(key);
        return;
    }
    out.assign(effectKeys_[currentEffects_].textAt(index - 1 - shownRows_));
}

void ModTargetMenu::bindValueSlider(int n)
{
    if (!valueSlider_)
        return;
    // Without an engine id stays -1, so the branch below can use engine_ unchecked. The slider
    // takes the tag of the target parameter itself, and moving it therefore sets that parameter.
    const int id = n >= 1 && engine_ ? engine_->modulationTable().getEntryId(n - 1) : -1;
    // A target that names no parameter leaves the slider unbound, as "OFF" does.
    if (id >= 0) {
        valueSlider_->setTag(base_ + id);
        valueSlider_->setValue(engine_->getParameter(id));
    } else {
        valueSlider_->setTag(-1);
        valueSlider_->setValue(0.5f);
    }
    valueSlider_->setDirty(true);
}

int ModTargetMenu::showTarget(int n)
{
    int m = 0;
    int f = -1;
    SimpleString display;
    if (n >= 1) {
        const char* name = engine_ ? engine_->modulationTable().getEntryName(n - 1) : "";
        // Has to come before the search, which reads the effect lists: an effect loaded since the
        // last rebuild would not be found otherwise.
        rebuild();
        m = findMenuIndex(name, 0, nullptr);
        if (m < 0)
            f = findMenuIndex(name, 1, &display);
    }
    // The look is reset first because the target shown before may have been one of the other
    // layer, which leaves the menu grey, locked and with a fixed label.
    menu_->setFontColor(standard_);
    menu_->setMouseEnabled(true);
    menu_->setFixedLabel(nullptr);
    if (m >= 0) {
        if (n == 0)
            rebuild();
        menu_->selectIndex(m);
        updateAllLayersEntry();
    } else if (f >= 0) {
        menu_->setFontColor(grey_);
        menu_->setMouseEnabled(false);
        menu_->setFixedLabel(display.length() > 0 ? display.text() : kOtherLayerText);
    }
    menu_->setDirty(true);
    return m;
}

void ModTargetMenu::setParameter(std::int32_t tag, float value)
{
    if (tag != targetTag_)
        return;
    const int n = parameterValueToIndex(value);
    // Kept so that valueChanged can return to this target when a choice turns out to have no entry
    // in the engine.
    valueHolder_.setValue(value);
    bindValueSlider(n);
    showTarget(n);
}

// The tag is held in four places, which must move together. A target found in the menu is then
// reported as if chosen, under the new tag. When showTarget returns -1 nothing is sent, as the
// menu's selection would not be the row's target.
void ModTargetMenu::retarget(std::int32_t tag)
{
    targetTag_ = tag;
    paneId_ = tag;
    menu_->setTag(tag);
    valueHolder_.setTag(tag);
    const float value = engineValue(tag);
    valueHolder_.setValue(value);
    const int n = parameterValueToIndex(value);
    // The row's slider follows the row now shown.
    bindValueSlider(n);
    if (showTarget(n) >= 0)
        valueChanged(nullptr, menu_);
}

void ModTargetMenu::menuWillOpen(int flag)
{
    if (flag != 0)
        return;
    // Refreshes the entries from the racks' present effects while the menu is still closed, since
    // rebuild does nothing once it is open.
    showTarget(parameterValueToIndex(engineValue(targetTag_)));
}

void ModTargetMenu::menuMouseDown(PopupMenu*, std::int32_t, std::int32_t phase, const kit::Point&)
{
    if (phase == 0)
        menuWillOpen(0);
}

void ModTargetMenu::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control != menu_) {
        GOPane::valueChanged(context, control);
        return;
    }
    if (!owner_)
        return;
    const std::int32_t i = menu_->getSelectedIndex();
    if (i == 0) {
        valueHolder_.setValue(indexToParameterValue(0));
        owner_->valueChanged(context, &valueHolder_);
        return;
    }
    if (i == allLayersIndex()) {
        // This entry is a switch, not a target. It flips the parameter at kAllLayersOffset from
        // the target's tag, where up to 0.01 counts as off. setParameter then puts the selection
        // back on the real target and updates the check mark from the engine.
        const std::int32_t allTag = targetTag_ + kAllLayersOffset;
        HiddenControl flip(allTag, engineValue(allTag) <= 0.01f ? 1.0f : 0.0f);
        owner_->valueChanged(context, &flip);
        setParameter(targetTag_, engineValue(targetTag_));
        return;
    }
    SimpleString key;
    valueText(i, key);
    const int entry = engine_ && key.length() > 0 ? engine_->modulationTable().findEntryByName(key.text(), 0) : -1;
    if (entry < 0) {
        // A key the engine never registered would otherwise route to its first target.
        logMessage("ModTargetMenu: no modulation target \"%s\"; the row keeps its target", key.text());
        setParameter(targetTag_, valueHolder_.getValue());
        return;
    }
    // Entry 0 is sent as index 1, because index 0 means "OFF".
    valueHolder_.setValue(indexToParameterValue(entry + 1));
    owner_->valueChanged(context, &valueHolder_);
}
