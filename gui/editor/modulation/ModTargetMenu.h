#pragma once
// The control with which one modulation row chooses what it modulates: a menu of the
// part's targets in submenus, then the parameters of the effects loaded in the layer's
// rack, the part rack and the part's aux rack, and a last check entry "Modulate All
// Layers". A choice becomes the row's target parameter (the engine's index of the
// registered target + 1); a target value shows as the menu entry again. The row's
// target-value slider is kept bound to the chosen target. A target of the other layer
// shows greyed, with the menu disabled.
//
// Menu indexes count across the submenus: 0 "OFF", 1 to s the table rows shown, then the
// effect parameters, "-" and "Modulate All Layers" last. Main thread only.
#include "GOPane.h"
#include "KitTypes.h"
#include "PopupMenu.h"
#include "SenderControls.h"
#include "StringList.h"

#include <cstdint>

class NestedPopupMenu;
class SimpleString;
class SynthEngine;

class ModTargetMenu : public GOPane, public PopupMenuOwner {
public:
    struct TargetRow {
        const char* key;      // a layer key has a blank second character; its letter is 'A'
        const char* name;     // the entry's text
        bool extended;        // left out while the extended flag is 0
        const char* submenu;  // opens a submenu with this title, or null
    };
    static constexpr int kTableRows = 101;
    static const TargetRow kTargetTable[kTableRows];
    // The all-layers switch of a row lies this far after its target.
    static constexpr std::int32_t kAllLayersOffset = 5;
    static constexpr double kMenuHeight = 21;

    // valueSlider may be null; `unused` is kept for the builders' argument lists.
    ModTargetMenu(double x, double y, GOControlListener* owner, std::int32_t targetTag, std::int32_t parameterBase,
                  kit::Control* valueSlider, std::int32_t firstEffectTypeTag, std::int32_t unused,
                  SynthEngine* engine, int layer, int extendedFlag, const kit::Color& standardColour,
                  const kit::Color& greyColour, double menuWidth);
    ~ModTargetMenu() override;
    const char* getTypeName() const override { return "ModTargetMenu"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    // Phase 0 (before the menu opens) rebuilds it on the engine's present target.
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;
    void menuWillOpen(int flag);
    bool isMenuEnabled() const;
    // Binds the menu to another row's target tag and shows that row's target.
    void retarget(std::int32_t tag);
    // The display name of registered target n - 1 as the menu knows it ("OFF" for 0):
    // 1 when the menu knows it, else 0. otherLayer looks among the other layer's.
    int targetDisplayName(int n, SimpleString& out, int otherLayer);
    bool hasTag(std::int32_t tag) const { return tag == targetTag_; }
    // The menu index of a registered target name, or -1 (0 for a name of another
    // layer that the table lacks, with otherLayer set); display gets the entry's text.
    int findMenuIndex(const char* name, int otherLayer, SimpleString* display) const;
    // The key an index stands for: "OFF", a table row's key with the layer letter, or an
    // effect parameter's key; "" past them.
    void valueText(int index, SimpleString& out) const;
    // Refills the menu from the table and the loaded effects; nothing while it is open.
    void rebuild();

    // ---- state, for the panes that hold the menu and for tests
    NestedPopupMenu* menu() const { return menu_; }
    kit::Control* valueSlider() const { return valueSlider_; }
    std::int32_t targetTag() const { return targetTag_; }
    int layer() const { return layer_; }
    // The number of table rows shown (s).
    int shownRows() const { return shownRows_; }
    int effectCount() const { return effectKeys_[currentEffects_].count(); }
    // The flat index of "Modulate All Layers".
    std::int32_t allLayersIndex() const;
    int rebuildCount() const { return rebuilds_; }
    const kit::Color& standardColour() const { return standard_; }
    const kit::Color& greyColour() const { return grey_; }

private:
    // The table row of shown row i (1-based), or -1.
    int rowOfShownIndex(int i) const;
    bool rowShown(int row) const;
    // The key of a table row with this layer's letter.
    void layerKey(int row, char* out, int size) const;
    float engineValue(std::int32_t tag) const;
    // Group 4 of the target applied: binds the slider, then shows the entry.
    void bindValueSlider(int n);
    // Shows registered target n - 1 (n = 0: off); answers the menu index or -1.
    int showTarget(int n);
    // The check and availability of "Modulate All Layers" for the selected entry.
    void updateAllLayersEntry();

    NestedPopupMenu* menu_ = nullptr;
    HiddenControl valueHolder_{-1, 0.0f};
    HiddenControl effectTypes_[4] = {{-1, 0.0f}, {-1, 0.0f}, {-1, 0.0f}, {-1, 0.0f}};
    int layer_;
    std::int32_t base_;
    std::int32_t targetTag_;
    kit::Control* valueSlider_;
    SynthEngine* engine_;
    // Two sets of the effects' names and keys: a rebuild collects into the spare one,
    // which becomes the current one when the effects changed.
    StringList effectNames_[2];
    StringList effectKeys_[2];
    int currentEffects_ = 0;
    kit::Color standard_;
    kit::Color grey_;
    int extended_;
    int shownRows_ = 0;
    // The entries the table's rows take at the top of the menu, and the flag they were
    // made for (0 entries: not made yet).
    int tableEntries_ = 0;
    int tableExtended_ = 0;
    // The effect parameters listed in each of the three groups.
    int effectGroups_[3] = {};
    int rebuilds_ = 0;
};
