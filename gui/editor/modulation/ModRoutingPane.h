#pragma once
// One modulation routing of a part at a time: a list of the routings in use (with
// "New Modulation Routing" and "Remove Modulation Routing"), the routing's source and
// target menus, its depth, the present value of its target, mute and invert. The
// controls carry the tags of the routing shown; choosing another routing re-tags them.
// Main thread only; the live read-out is drawn from the engine's copies at idle.
#include "GOPane.h"
#include "KitTypes.h"
#include "ModulationPaneSupport.h"
#include "PopupMenu.h"

#include <cstdint>

class HorizSlider;
class ModSourceMenu;
class ModTargetMenu;
class SynthEngine;
class ToggleButton;

class ModRoutingPane : public GOPane, public PopupMenuOwner {
public:
    // Entry values of the routing list; row r is listed with kFirstRowEntry + r.
    enum : std::int32_t { kNewRouting = 0, kRemoveRouting = 1, kSeparatorEntry = 2, kFirstRowEntry = 3 };
    static constexpr std::int32_t kFirstRowPlace = 1695;
    static constexpr std::int32_t kRowSize = 7;
    static constexpr int kRows = 48;
    // Recording of undo steps is held with this token while a state code is handled.
    static constexpr int kUndoToken = 6733;
    static constexpr std::int32_t kPartParameters = 2974;

    // A negative slider coordinate takes the default place.
    ModRoutingPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner, SynthEngine* engine,
                   int layer, int targetFlag, double menuWidth, const kit::Color& onColour,
                   const kit::Color& offColour, double sliderWidth, double depthX, double depthY, double valueX,
                   double valueY);
    ~ModRoutingPane() override;
    const char* getTypeName() const override { return "ModRoutingPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    // Codes 0, 1, 2 and 5 show the first free row.
    void notifySubPanes(std::int32_t code) override;
    // The pane never marks its controls.
    void setParameterHighlight(std::int32_t, std::int32_t) override {}
    // The value slider's live read-out of the routing shown; 1 when it was drawn.
    std::int32_t idle() override;
    // Shows the row whose first parameter (part-local) is p.
    virtual void selectRouting(std::int32_t p);
    // With no row shown yet, shows the first free row as a patch change does, but
    // without a word to the owner: the engine's values stay untouched, the part
    // unmodified.
    void showFirstFreeRow();
    // Refills the routing list from the engine.
    virtual void rebuildRoutingMenu();
    // The routing list is filled again before it opens and after it closed.
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;
    void rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                               std::int32_t* range2Low, std::int32_t* range2High) override;

    // ---- state, for tests
    CodedPopupMenu* routingMenu() const { return routingMenu_; }
    ModSourceMenu* sourceMenu() const { return sourceMenu_; }
    ModTargetMenu* targetMenu() const { return targetMenu_; }
    HorizSlider* depthSlider() const { return depthSlider_; }
    HorizSlider* valueSlider() const { return valueSlider_; }
    ToggleButton* muteSwitch() const { return muteSwitch_; }
    ToggleButton* invertSwitch() const { return invertSwitch_; }
    std::int32_t currentRowParameter() const { return currentRowParameter_; }

private:
    float engineValue(std::int32_t place) const;
    int indexAt(std::int32_t place) const;
    // Sets a control's tag and value and tells the owner, so that linked read-outs follow.
    void rebind(kit::Control* control, std::int32_t place);
    void chooseFromRoutingMenu(kit::DrawContext* context);

    SynthEngine* engine_;
    std::int32_t base_;
    std::int32_t currentRowParameter_ = 0;
    // While set, rebinding a control tells the owner nothing.
    bool quiet_ = false;
    kit::Color onColour_;
    kit::Color offColour_;
    CodedPopupMenu* routingMenu_ = nullptr;
    ModSourceMenu* sourceMenu_ = nullptr;
    ModTargetMenu* targetMenu_ = nullptr;
    HorizSlider* depthSlider_ = nullptr;
    HorizSlider* valueSlider_ = nullptr;
    ToggleButton* muteSwitch_ = nullptr;
    ToggleButton* invertSwitch_ = nullptr;
    PaneIdleClient idleClient_{this};
};
