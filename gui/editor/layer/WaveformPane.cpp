#include "WaveformPane.h"

#include "MenuSelectors.h"
#include "TextLabel.h"
#include "SteppersAndContextMenus.h"
#include "DrawContext.h"
#include "ArtStyle.h"
#include "PartEditorFaces.h"
#include "PartParameterLayout.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "UndoManager.h"

#include <cmath>
#include <vector>

namespace {

// Offsets of each oscillator's waveform, shape, symmetry and hard sync from the
// layer's first parameter: "type", "pdepth", "pwidth", "hrdsnc"; "fmwf", "fmpd",
// "fmpw", "fmhs"; "amwf", "ampd", "ampw", "amhs".
constexpr std::int32_t kWaveformPaneOffsets[3][4] = {{0, 14, 15, 18}, {81, 83, 84, 85}, {93, 87, 88, 89}};
// The built-in names of the main oscillator, in menu order.
const char* const kWaveformPaneNames[] = {"SawSquare Fat", "SawSquare Bright", "Triangle", "Sine", "Noise"};
// The cycles the picture shows of the oscillator.
constexpr float kWaveformPaneCycles = 2.0f;
constexpr float kWaveformPaneAnyFrequency = -1.0f;

int waveformPaneRow(int mode)
{
    return mode == WaveformPane::kMain ? 0 : mode == WaveformPane::kFm ? 1 : mode == WaveformPane::kRing ? 2 : -1;
}

kit::Color waveformPaneColour(std::uint32_t argb)
{
    return kit::Color((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255);
}

} // namespace

void fillWaveformNames(RhEngine* engine, SimpleString& folderOut, StringList& namesOut)
{
    if (auto* synth = dynamic_cast<SynthEngine*>(engine))
        synth->getBundleArchiveFolder(folderOut);
    for (const char* name : kWaveformPaneNames)
        namesOut.addCString(name);
}

std::int32_t WaveformPane::waveformTag(std::int32_t base, int mode)
{
    const int row = waveformPaneRow(mode);
    return base + (row < 0 ? 0 : kWaveformPaneOffsets[row][0]);
}

std::int32_t WaveformPane::shapeTag(std::int32_t base, int mode, int which)
{
    const int row = waveformPaneRow(mode);
    if (row < 0 || which < 0 || which > 2)
        return -1;
    return base + kWaveformPaneOffsets[row][which + 1];
}

WaveformPane::WaveformPane(double x, double y, GOControlListener* owner, const SimpleString& archiveFolder,
                           std::int32_t parameterBase, const WaveformPaneLook& look, int layer, RhEngine* engine,
                           WaveformMenuHandler* handler, const StringList& names, int mode)
    : GOPane(owner, parameterBase), handler_(handler), layer_(layer), engine_(engine), mode_(mode)
{
    selector_ = new WaveformBundleSelector(x, y, this, this, archiveFolder, look.curveFraction, look.gain,
                                           waveformTag(parameterBase, mode), look.pointCount, look.margin,
                                           look.height, look.background, nullptr, &names,
                                           waveformPaneColour(look.lineColour), waveformPaneColour(look.fillColour),
                                           look.style, look.lineWidth);
    selector_->viewKind = kLearnKind;
    addControl(selector_);
    // Off-view holders of the shape tags: they show nothing, but make the pane hear of
    // the parameters its picture depends on.
    for (int k = 0; k < 3; ++k) {
        const std::int32_t tag = shapeTag(parameterBase, mode, k);
        if (tag < 0)
            continue;
        holders_[k] = new WhiteTextLabel(-99, -99, this, 30, 30);
        holders_[k]->setTag(tag);
        holders_[k]->setMouseEnabled(false);
        holders_[k]->setVisible(false);
        addControl(holders_[k]);
    }
}

void WaveformPane::placeStepperCaption(CaptionSide side)
{
    StepperControl* stepper = selector_ ? selector_->getStepper() : nullptr;
    if (!stepper)
        return;
    if (!stepperCaption_) {
        // The stepper beside the picture steps the waveform: without a caption of its own
        // it shows two bare arrows.
        stepperCaption_ = new TextLabel(0, 0, 1, kit::art::kCaptionHeight, nullptr, 0.0f, -1, 0);
        stepperCaption_->styleAsCaption();
        stepperCaption_->setText(kStepperCaption);
        addView(stepperCaption_);
    }
    kit::Rect arrows;
    bool any = false;
    for (int k = 0; k < stepper->controlCount(); ++k)
        if (kit::View* v = stepper->controlAt(k)) {
            arrows = any ? arrows.united(v->getViewSize()) : v->getViewSize();
            any = true;
        }
    if (!any)
        return;
    kit::DrawContext measure(4, 4);
    measure.setFont(stepperCaption_->getFont());
    const double w = std::ceil(measure.getStringWidth(kStepperCaption)) + 2 * kit::art::kTextInset;
    const double h = kit::art::kCaptionHeight;
    const double g = kit::art::kCaptionGap;
    kit::Rect r;
    if (side == CaptionSide::Right) {
        const double top = std::floor((arrows.top + arrows.bottom - h) / 2);
        r = kit::Rect(arrows.right + 2 * g, top, arrows.right + 2 * g + w, top + h);
    } else {
        // A little lower and right than flush: clear of the picture's curve, which may end
        // right left of the arrows.
        r = kit::Rect(arrows.right + 4 * g - w, arrows.bottom + 4 * g, arrows.right + 4 * g, arrows.bottom + 4 * g + h);
    }
    stepperCaption_->setViewSize(r, true);
    stepperCaption_->setMouseableArea(r);
    stepperCaption_->setHoriAlign(side == CaptionSide::Right ? 0 : 2);
    stepperCaption_->setDirty(true);
}

WaveformPane::~WaveformPane() { deleteOwnedViews(); }

PopupMenu* WaveformPane::menu() const { return selector_ ? selector_->getMenu() : nullptr; }

bool WaveformPane::menuFilled() const
{
    PopupMenu* m = menu();
    return m && m->countEntries() > 0;
}

void WaveformPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == selector_ || control == menu()) {
        // A menu without its entries has nothing a choice could mean yet.
        if (handler_ && menuFilled())
            handler_->chooseWaveform(selector_->getTag(), menu(), mode_);
        return;
    }
    GOPane::valueChanged(context, control);
}

void WaveformPane::setParameter(std::int32_t tag, float value)
{
    for (WhiteTextLabel* holder : holders_)
        if (holder && holder->getTag() == tag) {
            dirty_ = true;
            selector_->setDirty(true);
        }
    if (tag != selector_->getTag()) {
        GOPane::setParameter(tag, value);
        return;
    }
    if (handler_ && menuFilled())
        handler_->showWaveformName(value, layer_, menu(), mode_);
    dirty_ = true;
}

// Waveforms are only chosen here.
bool WaveformPane::savePreset(const SimpleString&, std::int32_t) { return false; }

void WaveformPane::loadPreset(const SimpleString& path, std::int32_t) { waveformFileChosen(path.text()); }

void WaveformPane::waveformFileChosen(const char* path)
{
    // A suspension someone else holds stays theirs: no step, and theirs to end.
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    const bool own = undo && !undo->isSuspended();
    if (own) {
        undo->recordStep(kUndoLabel, engine_, engine_->getPartNumber(), selector_->getTag(), 1, 0);
        undo->suspend(kUndoToken);
    }
    if (handler_)
        handler_->loadWaveformFile(path, layer_, mode_);
    dirty_ = true;
    selector_->setDirty(true);
    if (own)
        undo->resume(kUndoToken);
}

std::int32_t WaveformPane::idle()
{
    if (!getFrame())
        return 1;
    // The lazy menu is listed once the pane is on screen, and then names the waveform.
    if (!menuFilled()) {
        menu()->getChoiceCount(nullptr);
        if (handler_ && engine_ && menuFilled()) {
            const int index = PartLayout::layerFirstIndex(layer_) + selector_->getTag() - getPaneId();
            handler_->showWaveformName(engine_->getParameter(index), layer_, menu(), mode_);
        }
    }
    if (!dirty_)
        return 1;
    dirty_ = false;
    if (auto* synth = dynamic_cast<SynthEngine*>(engine_)) {
        std::vector<float>& points = selector_->samples;
        synth->renderLayerWaveform(kWaveformPaneCycles, layer_, int(points.size()), points.data(), mode_,
                                   kWaveformPaneAnyFrequency, nullptr, nullptr, nullptr, 0);
    }
    selector_->setDirty(true);
    return 1;
}
