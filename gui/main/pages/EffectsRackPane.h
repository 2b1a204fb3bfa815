#pragma once
// The editor of one effect rack: four slot rows, each with an effect kind menu, the
// controls of the chosen effect on a slot page built from the effect type table, an
// effect preset menu with previous and next buttons, and a rack preset menu for the
// whole rack. The same pane serves the master engine's five racks and a part's racks.
//
// A rack has 17 parameters per slot from its first parameter R: R + 17s the type (a
// step value), R + 17s + 1 "Active", R + 17s + 2 .. + 16 the unit's P0 .. P14. User
// actions write parameters by sending controls with those tags up the listener chain;
// values come back through setParameter. Slot pages (4 slots x 60 types) exist from
// construction as empty panes and get their controls when first shown.
//
// Meters read the units' values (`EffectUnit::getMeterValue`) without touching the
// rack's locks. Main thread only.
#include "CurvePointList.h"
#include "IntArray.h"
#include "GOPane.h"
#include "PagePanes.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "NestedPopupMenu.h"
#include "SimpleString.h"
#include "TextButton.h"

#include <cstdint>
#include <vector>

class EffectUnit;
class EffectsRack;
class PushButton;
class RhEngine;
class StripSwitch;
class ToggleButton;
class WhiteTextLabel;

namespace kit {
class Bitmap;
class Control;
}

// What a slot page asks of the effect type table. The product's answers come from the
// effects rack's class operations; tests give tables of their own.
class SlotTypeTable {
public:
    virtual ~SlotTypeTable() = default;
    virtual int parameterCount(int type) const;
    virtual int parameterKind(int type, int parameter) const;
    virtual float defaultValue(int type, int parameter) const;
    virtual void choiceText(int type, int parameter, int choice, SimpleString& text) const;
    virtual void modelList(int type, SimpleString& text) const;
    // Knob, indicator, indicator states, meter, (unused), switch and button.
    virtual void imageNumbers(int type, int numbers[6]) const;
    virtual bool keepsFirstParameter(int type) const;
    virtual void typeName(int type, SimpleString& name) const;
    virtual int findType(const SimpleString& name) const;
    // A unit of the type for its names; the caller deletes it. Null when none.
    virtual EffectUnit* createUnit(int type) const;
    // The product's table.
    static const SlotTypeTable& product();
};

// The kind menu of a slot: "No Effect", then one submenu per group of effect types.
class EffectKindMenu : public NestedPopupMenu {
public:
    EffectKindMenu(double x, double y, GOControlListener* owner, std::int32_t tag, const SlotTypeTable& types);
    const char* getTypeName() const override { return "EffectKindMenu"; }
    // The type of the current entry; 0 when its text names no type.
    int currentType() const;
    // Shows the entry of a type (the first entry when the type is not in the menu).
    void showType(int type);
    // The flat index of a type's entry, -1 when none.
    int flatIndexOfType(int type) const;

    static constexpr int kGroupCount = 10;
    static const char* const kGroupNames[kGroupCount];
    // The types of each group in menu order; -1 is a separator, 0 ends the group.
    static const int kGroupTypes[kGroupCount][16];

private:
    const SlotTypeTable& types_;
};

class EffectsRackPane : public GOPane, public PageListener, public PresetMenuOwner, public PopupMenuOwner,
                        public TextButtonListener {
public:
    static constexpr int kMaxSlots = 4;
    static constexpr int kParametersPerSlot = 17;
    static constexpr int kTypeCount = 60;
    static constexpr int kRowHeight = 87;
    static constexpr int kColumnWidth = 68;
    static constexpr int kPanelShift = 476;
    static constexpr int kMeterFrames = 120;
    // Undo suspension tokens of the pane's gestures.
    static constexpr std::int32_t kKindToken = 39994;
    static constexpr std::int32_t kRackPresetToken = 121388;
    static constexpr std::int32_t kEffectPresetToken = 99288;
    static constexpr std::int32_t kRowSwapToken = 244;
    // Window codes the pane sends up.
    static constexpr std::int32_t kMenuOpensTag = -8;
    static constexpr std::int32_t kMenuClosedTag = -9;
    // Pictures: default knob, switch and button, indicator; the panel bases (a type's
    // own picture at base + offset, the generic one at base + 999).
    static constexpr std::int32_t kDefaultKnobId = 34009;
    static constexpr std::int32_t kDefaultSwitchId = 34015;
    static constexpr std::int32_t kDefaultIndicatorId = 25009;
    static constexpr std::int32_t kFirstPanelBase = 31000;
    static constexpr std::int32_t kSecondPanelBase = 32000;
    static constexpr std::int32_t kStepButtonIds[2] = {5012, 5011};
    static constexpr std::int32_t kRackPresetKind = 100;
    static constexpr const char* kEffectPresetExtension = "fxp_qdx";
    static constexpr const char* kRackPresetExtension = "fxr_qdx";
    static constexpr const char* kDefaultPresetName = "00. Default Preset.fxp_qdx";

    // x, y the origin; R the rack's first parameter (also the pane's id); E the engine's
    // first parameter; folder the effect presets' root; overlayTag -1 for none.
    EffectsRackPane(double x, double y, GOControlListener* owner, std::int32_t firstParameter, RhEngine* engine,
                    kit::Bitmap* switchBackground, PopupMenu* extraMenu, int slots, std::int32_t engineFirst,
                    bool presetsEnabled, const SimpleString& folder, std::int32_t overlayTag, EffectsRack* rack,
                    const SlotTypeTable& types = SlotTypeTable::product());
    ~EffectsRackPane() override;
    const char* getTypeName() const override { return "EffectsRackPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;
    void notifySubPanes(std::int32_t code) override;
    void setSubPanesActive(bool active) override;

    void loadRackPreset(const SimpleString& path);
    bool saveRackPreset(const SimpleString& path);
    void loadEffectPreset(int slot, const SimpleString& path);
    bool saveEffectPreset(int slot, const SimpleString& path);
    // The row surfaces' drag listener; 1 at the press refuses the drag.
    std::int32_t dropRow(bool released, TextButton* surface, int sourceSlot, double pressX);
    void updateMeters();
    void setOverlayVisible(bool on);
    // Puts the overlay back on top of the pane's views.
    void raiseOverlay();
    // Marks the controls of engine-relative index a as modulated, unmarks those of b.
    void markModulated(std::int32_t a, std::int32_t b);
    void buildSlotPage(int slot, int type);
    // Shows page `type` of a slot's page switch (building it when needed).
    void showSlotPage(int slot, int type);

    // PageListener: a slot page switch shows a page.
    void pageChanged(std::int32_t index, PageSwitchPane* pane) override;
    void pageWillChange(std::int32_t index, PageSwitchPane* pane) override;
    // PresetMenuOwner: kind is the slot, or kRackPresetKind.
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;
    // PopupMenuOwner: the kind menus tell the pane before they open and after they close.
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;
    std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId, double x,
                                   double y, double dx, double dy, kit::View* view, std::int32_t startX,
                                   std::int32_t startY, std::int32_t reserved) override;

    // The needle position for a meter reading on the curve of a meter image's width
    // (73, 78 or 92; 0 for other widths), clamped to 0..1.
    static float needlePosition(int meterWidth, float decibels);

    // ---- what the pane holds
    struct SlotControl {
        kit::Control* control = nullptr;
        int kind = -1;
        int panel = 0;
        int meterWidth = 0;
    };
    struct SlotPage {
        PageSwitchPane* page = nullptr;
        GOPane* panels[2] = {};
        bool built = false;
        ToggleButton* onOff = nullptr;
        SlotControl controls[15];
        WhiteTextLabel* moreArrow = nullptr;
        WhiteTextLabel* backArrow = nullptr;
        kit::Control* mixSlider = nullptr;
        std::vector<kit::View*> labels;
        kit::Bitmap* panelImages[2] = {};
        bool wordLabels = false;
        int columns[15] = {};
    };
    int slotCount() const { return slots_; }
    std::int32_t firstParameter() const { return R_; }
    std::int32_t engineFirst() const { return E_; }
    PageSwitchPane* slotSwitch(int slot) const { return slot >= 0 && slot < slots_ ? row_[slot].pages : nullptr; }
    const SlotPage& slotPage(int slot, int type) const { return row_[slot].page[type]; }
    bool isBuilt(int slot, int type) const { return row_[slot].page[type].built; }
    int buildCount() const { return builds_; }
    EffectKindMenu* kindMenu(int slot) const { return row_[slot].kind; }
    ProtectedPresetMenu* effectPresetMenu(int slot) const { return row_[slot].presets; }
    PushButton* presetButton(int slot, int lower) const { return row_[slot].step[lower ? 1 : 0]; }
    TextLabel* presetStepCaption(int slot) const { return row_[slot].stepCaption; }
    // Moves the slots' preset steppers with their captions by dx, dy (a page whose frame
    // line runs where the steppers stand keeps them inside it).
    void moveSteppers(double dx, double dy);
    TextButton* rowSurface(int slot) const { return row_[slot].surface; }
    ProtectedPresetMenu* rackPresetMenu() const { return rackPresets_; }
    kit::View* overlay() const { return overlay_; }
    int droppedRow() const { return dropped_; }
    double originX() const { return x_; }
    double originY() const { return y_; }
    const SlotTypeTable& types() const { return types_; }
    // The folder of a type's effect presets.
    void typeFolder(int type, SimpleString& out) const;

private:
    struct Row {
        PageSwitchPane* pages = nullptr;
        SlotPage page[kTypeCount];
        TextButton* surface = nullptr;
        EffectKindMenu* kind = nullptr;
        ProtectedPresetMenu* presets = nullptr;
        // The preset menu draws no text: this caption beside it names it while it takes clicks.
        TextLabel* presetCaption = nullptr;
        PushButton* step[2] = {};
        // The steppers' arrows say which way, not what they step: this names the pair.
        TextLabel* stepCaption = nullptr;
        PushButton* rememberedButton = nullptr;
    };
    int slotOf(const PageSwitchPane* pages) const;
    void chooseKind(int slot, int type);
    // The slot's preset menu takes clicks, and shows its caption, while the slot holds an effect.
    void offerPresets(Row& row, bool on);
    void stepPreset(int slot, bool previous);
    void swapRows(int source, int target);
    void sendUp(std::int32_t tag, float value);
    void sendRefresh(GOPane* pane);
    void putRowBack(int slot);
    void showPanel(int slot, int type, int panel);
    float engineValue(std::int32_t index) const;
    void showPageValue(int slot, int type, std::int32_t index, float value);
    void deletePage(SlotPage& page);
    bool recordUndo(const char* label, int part, std::int32_t token);
    void endUndo(std::int32_t token);
    // The kind and model menus and the read-outs of a page.
    void addParameterControl(SlotPage& page, int slot, int type, int p, int column, double colX, double rowY,
                             GOPane* panel);

    double x_;
    double y_;
    std::int32_t R_;
    std::int32_t E_;
    RhEngine* engine_;
    EffectsRack* rack_;
    int slots_;
    bool presets_;
    SimpleString folder_;
    std::int32_t overlayTag_;
    const SlotTypeTable& types_;
    Row row_[kMaxSlots];
    ProtectedPresetMenu* rackPresets_ = nullptr;
    // The captions the pane placed (it deletes only what it made).
    std::vector<kit::View*> captions_;
    kit::View* overlay_ = nullptr;
    int dropped_ = -1;
    int builds_ = 0;
    // The parameters a refresh notice names: the whole rack's, and each slot's.
    IntArray rackIndexes_;
    IntArray slotIndexes_[kMaxSlots];
};
