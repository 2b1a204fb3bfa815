/*
 * Shows one modulation row of a part at a time and turns choices in a routing list into row
 * changes. A choice goes through valueChanged and chooseFromRoutingMenu to selectRouting, which
 * gives the controls the tags and engine values of the new row. Engine parameters are read by
 * their place within the part; a control's tag is base_ plus that place. currentRowParameter_
 * stays 0 until a row is shown. Because the tags move with the row, the parameter index is rebuilt
 * at the end of each row change.
 */
#include "ModRoutingPane.h"

#include "ControlNames.h"

#include "BitmapButtons.h"
#include "DiagnosticsLog.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "ModSourceMenu.h"
#include "ModSourceTable.h"
#include "ModTargetMenu.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <cstdio>

namespace {

// Slider pictures: the short set below 171 pixels of travel, the long set from there.
constexpr double kLongTravel = 171;
struct RoutingSliderSet {
    std::int32_t handle, groove, highlight, fill, track;
};
constexpr RoutingSliderSet kShortRoutingSliders = {8414, 8420, 8415, 8421, 8422};
constexpr RoutingSliderSet kLongRoutingSliders = {8418, 8423, 8419, 8424, 8425};
constexpr std::int32_t kMuteSwitchId = 50115;
constexpr std::int32_t kInvertSwitchId = 50116;
constexpr double kSourceMenuHeight = 18;
constexpr std::int32_t kWideStyle = 0x800;
constexpr std::int32_t kNarrowStyle = 0x400;
constexpr std::int32_t kFirstEffectTypePlace = 205;
// Distance between the same parameter in neighbouring layers: for layer 1 the first effect type
// lies at place 422 + 205 = 627 of the part.
constexpr std::int32_t kLayerStride = 422;

HorizSlider* makeRoutingSlider(double x, double y, GOControlListener* listener, double travel)
{
    const RoutingSliderSet& set = travel < kLongTravel ? kShortRoutingSliders : kLongRoutingSliders;
    return new HorizSlider(x, y, listener, -1, 0, 0, 0, nullptr, set.handle, set.groove, 0, 0, 0, travel,
                           getBitmap(set.highlight), getBitmap(set.fill), nullptr, getBitmap(set.track));
}

} // namespace

ModRoutingPane::ModRoutingPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner,
                               SynthEngine* engine, int layer, int targetFlag, double menuWidth,
                               const kit::Color& onColour, const kit::Color& offColour, double sliderWidth,
                               double depthX, double depthY, double valueX, double valueY)
    : GOPane(owner, parameterBase), engine_(engine), base_(parameterBase), onColour_(onColour),
      offColour_(offColour)
{
    routingMenu_ = new CodedPopupMenu(x + 147, y + 180, this, -1);
    PopupMenu::applyStandardLook(routingMenu_, themeColors[0], true);
    routingMenu_->setStyle((routingMenu_->getStyle() | kWideStyle) & ~kNarrowStyle);
    routingMenu_->addEntry("1");
    routingMenu_->setOwnerData(this);
    addControl(routingMenu_);

    sourceMenu_ = new ModSourceMenu(x + 118, y + 209, this, -1, layer);
    resizeControl(sourceMenu_, menuWidth, kSourceMenuHeight);
    sourceMenu_->setFontColor(onColour_);
    // No row is shown yet, so the source menu is dead and blank; selectRouting enables it and
    // takes the fixed label away.
    sourceMenu_->setMouseEnabled(false);
    sourceMenu_->setFixedLabel("");
    if (engine_)
        fillModSourceMenu(sourceMenu_, engine_->modulationTable(), layer, true);
    addControl(sourceMenu_);

    // Both sliders report straight to the owner, while the source menu and the switches report to
    // this pane and so meet its quiet_ check. A coordinate given by the caller is used as it is,
    // not added to x or y.
    depthSlider_ = makeRoutingSlider(depthX < 0 ? x + 167 : depthX, depthY < 0 ? y + 232 : depthY, owner, sliderWidth);
    depthSlider_->setValue(0.5f);
    addControl(depthSlider_);
    valueSlider_ = makeRoutingSlider(valueX < 0 ? x + 167 : valueX, valueY < 0 ? y + 288 : valueY, owner, sliderWidth);
    valueSlider_->setDefaultValue(0.5f);
    valueSlider_->setValue(0.5f);
    addControl(valueSlider_);
    // It sets the target's value, not a parameter of its own.
    controlnames::setName(valueSlider_, "Target Value");

    // Made after the value slider, because the target pane keeps a pointer to it and re-tags it
    // whenever a target is shown.
    targetMenu_ = new ModTargetMenu(x + 118, y + 263, this, base_ + kFirstRowPlace + 1, base_, valueSlider_,
                                    base_ + layer * kLayerStride + kFirstEffectTypePlace, kFirstRowPlace + 1, engine_,
                                    layer, targetFlag, onColour_, offColour_, menuWidth);
    addSubPane(targetMenu_);

    muteSwitch_ = new ToggleButton(x + 116, y + 317, this, -1, getBitmap(kMuteSwitchId));
    addControl(muteSwitch_);
    invertSwitch_ = new ToggleButton(x + 253, y + 317, this, -1, getBitmap(kInvertSwitchId));
    invertSwitch_->setThresholdMode(1);
    addControl(invertSwitch_);
    addIdleClient(&idleClient_);
}

ModRoutingPane::~ModRoutingPane()
{
    // Idle calls stop first, since idle() uses the menu and slider given up below.
    removeIdleClient(&idleClient_);
    removeSubPane(targetMenu_, true);
    targetMenu_->forget();
    targetMenu_ = nullptr;
    deleteOwnedViews();
}

float ModRoutingPane::engineValue(std::int32_t place) const
{
    return engine_ ? engine_->getParameter(place) : 0.0f;
}

// 0 means no source or target; an index n above 0 stands for entry n - 1 of the engine's list.
int ModRoutingPane::indexAt(std::int32_t place) const
{
    return parameterValueToIndex(engineValue(place));
}

// Goes over the rows twice: first to find the last row in use, then to list the rows up to it. A
// row is in use only when both its source and its target are set. Free rows do not shift the
// others: row 5 is listed with entry value 8 even when row 4 is free.
void ModRoutingPane::rebuildRoutingMenu()
{
    if (!engine_)
        return;
    const std::int32_t remembered = routingMenu_->getSelectedIndex();
    routingMenu_->removeAllEntry();
    int last = -1;
    for (int r = 0; r < kRows; ++r) {
        const std::int32_t p = engine_->parameterOfModRow(r);
        if (indexAt(p) > 0 && indexAt(p + 1) > 0)
            last = r;
    }
    routingMenu_->addEntryWithCode("New Modulation Routing", kNewRouting);
    routingMenu_->addEntryWithCode("Remove Modulation Routing", kRemoveRouting);
    routingMenu_->addEntryWithCode("---------", kSeparatorEntry);
    SimpleString source;
    SimpleString target;
    char line[160];
    for (int r = 0; r <= last; ++r) {
        const std::int32_t p = engine_->parameterOfModRow(r);
        const int s = indexAt(p);
        const int t = indexAt(p + 1);
        if (s <= 0 || t <= 0)
            continue;
        sourceMenu_->textForCode(s, source);
        // A target this layer's menu cannot name, such as one of the other layer or of an effect
        // no longer in a rack, keeps its row out of the list.
        if (targetMenu_->targetDisplayName(t, target, 0) != 1)
            continue;
        std::snprintf(line, sizeof line, "%s -> %s", source.text(), target.text());
        routingMenu_->addEntryWithCode(line, kFirstRowEntry + r);
    }
    routingMenu_->selectIndex(remembered);
    routingMenu_->checkCodeAlone(remembered);
}

void ModRoutingPane::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t, const kit::Point&)
{
    if (menu == routingMenu_)
        rebuildRoutingMenu();
}

void ModRoutingPane::rebind(kit::Control* control, std::int32_t place)
{
    control->setTag(base_ + place);
    control->setValue(engineValue(place));
    control->setDirty(true);
    if (owner_ && !quiet_)
        owner_->valueChanged(nullptr, control);
}

void ModRoutingPane::showFirstFreeRow()
{
    if (!engine_ || currentRowParameter_ >= kFirstRowPlace)
        return;
    for (int r = 0; r < kRows; ++r) {
        const std::int32_t p = engine_->parameterOfModRow(r);
        if (indexAt(p) == 0 && indexAt(p + 1) == 0) {
            // The flag has to cover the whole of selectRouting: rebind checks it directly, and the
            // report that the target menu sends from retarget is stopped in this pane's
            // valueChanged.
            quiet_ = true;
            selectRouting(p);
            quiet_ = false;
            return;
        }
    }
}

// The row's places follow from p: with p = 1695 the source is 1695, the target 1696, invert 1697,
// depth 1698 and mute 1699. The value slider is not rebound here because retarget does it. The
// index is rebuilt last so that it sees all the new tags.
void ModRoutingPane::selectRouting(std::int32_t p)
{
    currentRowParameter_ = p;
    const int row = engine_ ? engine_->modRowOfParameter(p) : 0;
    routingMenu_->selectIndex(kFirstRowEntry + row);
    targetMenu_->retarget(base_ + p + 1);
    rebind(depthSlider_, p + 3);
    sourceMenu_->setMouseEnabled(true);
    sourceMenu_->setFixedLabel(nullptr);
    rebind(sourceMenu_, p);
    rebind(muteSwitch_, p + 4);
    rebind(invertSwitch_, p + 2);
    updateParameterIndex(true);
}

void ModRoutingPane::chooseFromRoutingMenu(kit::DrawContext* context)
{
    const std::int32_t v = routingMenu_->getSelectedIndex();
    if (v == kRemoveRouting) {
        // With no routing shown there is nothing to remove; the part's first parameters
        // are never written in its place.
        if (currentRowParameter_ < kFirstRowPlace) {
            logMessage("ModRoutingPane: no routing shown; nothing removed");
        } else if (engine_) {
            engine_->clearModulation(currentRowParameter_);
            // The owner also hears a zero for the target and then for the source; these two
            // controls only carry tag and value and live just for the calls.
            HiddenControl target(base_ + currentRowParameter_ + 1, 0.0f);
            HiddenControl source(base_ + currentRowParameter_, 0.0f);
            if (owner_) {
                owner_->valueChanged(context, &target);
                owner_->valueChanged(context, &source);
            }
        }
    } else if (v == kNewRouting) {
        // selectRouting moves the list's selection from this entry to the row's own. With no row
        // free the loop runs out and the row shown stays.
        for (int r = 0; r < kRows && engine_; ++r) {
            const std::int32_t p = engine_->parameterOfModRow(r);
            if (indexAt(p) == 0 && indexAt(p + 1) == 0) {
                selectRouting(p);
                break;
            }
        }
    } else if (v >= kFirstRowEntry && engine_) {
        selectRouting(engine_->parameterOfModRow(v - kFirstRowEntry));
    }
    if (owner_)
        owner_->valueChanged(context, routingMenu_);
}

void ModRoutingPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (control == routingMenu_) {
        chooseFromRoutingMenu(context);
        return;
    }
    // A row shown quietly (its target menu following it) changes nothing in the engine.
    if (quiet_)
        return;
    GOPane::valueChanged(context, control);
}

void ModRoutingPane::setParameter(std::int32_t tag, float value)
{
    if (tag == valueSlider_->getTag() || tag == sourceMenu_->getTag())
        depthSlider_->setDirty(true);
    const std::int32_t before = valueSlider_->getTag();
    GOPane::setParameter(tag, value);
    if (valueSlider_->getTag() != before) {
        // The target menu re-tagged the value slider: it must be found under its new tag.
        updateParameterIndex(true);
        GOPane::setParameter(tag, value);
    }
    // Asked after the base class has passed the value on, so the answer is about the new target. A
    // target of the other layer disables the target menu, and the source menu is then locked and
    // greyed with it.
    if (targetMenu_->hasTag(tag)) {
        const bool own = targetMenu_->isMenuEnabled();
        sourceMenu_->setMouseEnabled(own);
        sourceMenu_->setFontColor(own ? onColour_ : offColour_);
        sourceMenu_->setDirty(true);
    }
}

void ModRoutingPane::notifySubPanes(std::int32_t code)
{
    // Showing a free row reports values to the owner that no user entered, so undo recording is
    // held until the sub-panes have been told as well. Suspend and resume must stay paired on the
    // same token.
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo)
        undo->suspend(kUndoToken);
    if (code == 0 || code == 1 || code == 2 || code == 5) {
        routingMenu_->selectIndex(kNewRouting);
        chooseFromRoutingMenu(nullptr);
    }
    GOPane::notifySubPanes(code);
    if (undo)
        undo->resume(kUndoToken);
}

std::int32_t ModRoutingPane::idle()
{
    const std::int32_t v = routingMenu_->getSelectedIndex();
    if (!getFrame() || v < kFirstRowEntry || !engine_)
        return 0;
    showRowReadOut(engine_, v - kFirstRowEntry, valueSlider_, true);
    return 1;
}

// The base class sets the ranges first. Only a full rebuild then hands the first range, the pane's
// copy and the caller's, to coverPartParameters; the second range stays as the base class left it.
void ModRoutingPane::rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                                           std::int32_t* range2Low, std::int32_t* range2High)
{
    GOPane::rebuildParameterIndex(range1Low, range1High, full, range2Low, range2High);
    if (full)
        coverPartParameters(base_, kPartParameters, range1Low_, range1High_, range1Low, range1High);
}
