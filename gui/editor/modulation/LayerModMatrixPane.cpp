/*
 * Lays a part's modulation rows out on four switched pages and keeps each row's value slider bound
 * to the parameter that row targets. The constructor builds the rows and then registers for idle
 * calls. After that, a changed target arrives in setParameter, which re-tags the value slider
 * before the base class handles the change. Idle calls redraw the modulated values of the current
 * page only, paced by a counter shared between panes. Since a value slider can carry tags from
 * anywhere in the part, the parameter ranges are widened to match.
 */
#include "LayerModMatrixPane.h"

#include "ControlNames.h"
#include "StripSwitches.h"

#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "HorizSlider.h"
#include "ModSourceMenu.h"
#include "ModSourceTable.h"
#include "ModTargetMenu.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"
#include "WindowCaptions.h"

namespace {

// The row's sliders: smoothing (short) and depth and target value (long).
constexpr std::int32_t kShortHandleId = 8414;
constexpr std::int32_t kShortHighlightId = 8415;
constexpr std::int32_t kLongHandleId = 8418;
constexpr std::int32_t kLongHighlightId = 8419;
constexpr std::int32_t kGrooveId = 8423;
constexpr std::int32_t kFillId = 8424;
constexpr std::int32_t kTrackId = 8425;
constexpr double kSmoothingTravel = 50;
constexpr double kDepthTravel = 130;
constexpr std::int32_t kMuteBitmapId = 43100;
constexpr std::int32_t kInvertBitmapId = 43101;
constexpr double kSourceMenuWidth = 152;
constexpr double kSourceMenuHeight = 21;
constexpr double kTargetMenuWidth = 162;
// The live read-out runs on one idle call in six, for every matrix pane together.
int matrixDisplayCountdown = 0;

// Length decides the handle, highlight and travel: 50 for smoothing, 130 for depth and value.
// Groove, fill and track pictures are the same for both.
HorizSlider* makeRowSlider(double x, double y, GOControlListener* listener, std::int32_t tag, bool longTravel)
{
    return new HorizSlider(x, y, listener, tag, 0, 0, 0, nullptr, longTravel ? kLongHandleId : kShortHandleId,
                           kGrooveId, 0, 0, 0, longTravel ? kDepthTravel : kSmoothingTravel,
                           getBitmap(longTravel ? kLongHighlightId : kShortHighlightId), getBitmap(kFillId), nullptr,
                           getBitmap(kTrackId));
}

} // namespace

LayerModMatrixPane::LayerModMatrixPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner,
                                       SynthEngine* engine, int layer, int extendedFlag, kit::Bitmap* background,
                                       kit::Bitmap* pageStrip)
    // The switch names each page by its rows, one segment a page, its right end where the
    // value column's sliders end.
    : SwitchedPagePane(kPages, pageStrip, std::int32_t(x + 697), std::int32_t(y + 167), owner, parameterBase,
                       nullptr),
      engine_(engine), layer_(layer), base_(parameterBase), standard_(themeColors[0]), grey_(themeColors[0])
{
    // Only red, green and blue are replaced, so the grey keeps the alpha of the theme colour it
    // was copied from.
    grey_.red = grey_.green = grey_.blue = 0x50;
    extendedModulation = extendedFlag;
    controlnames::setName(pageSwitch(), "Rows");
    if (background)
        setBackground(background, std::int32_t(x + 4), std::int32_t(y + 150));
    for (int p = 0; p < kPages; ++p)
        pages_[p] = new GOPane(this, -1);
    // For layer 1 this is base_ + 205 + 422 = base_ + 627.
    const std::int32_t firstEffectType = base_ + kFirstEffectTypePlace + kLayerStride * layer;
    for (int p = 0; p < kPages; ++p) {
        GOPane* page = pages_[p];
        for (int j = 0; j < kRowsPerPage; ++j) {
            const int k = kRowsPerPage * p + j;
            const double dy = kRowPitch * j;
            const std::int32_t row = base_ + kFirstRowPlace + kRowSize * k;
            smoothings_[k] = makeRowSlider(x + 22, y + 214 + dy, this, row + kSmoothingOffset, false);
            page->addControl(smoothings_[k]);
            mutes_[k] = new ToggleButton(x + 103, y + 220 + dy, this, row + kMuteOffset, getBitmap(kMuteBitmapId));
            page->addControl(mutes_[k]);
            inverts_[k] =
                new ToggleButton(x + 145, y + 220 + dy, this, row + kInvertOffset, getBitmap(kInvertBitmapId));
            page->addControl(inverts_[k]);
            sources_[k] = new ModSourceMenu(x + 203, y + 216 + dy, this, row + kSourceOffset, layer);
            resizeControl(sources_[k], kSourceMenuWidth, kSourceMenuHeight);
            sources_[k]->setFontColor(standard_);
            // Added outside the engine test, so the menu offers code 0 even when there is no
            // modulation table to fill it from.
            sources_[k]->addEntryWithCode("OFF", 0);
            if (engine_)
                fillModSourceMenu(sources_[k], engine_->modulationTable(), layer, true);
            page->addControl(sources_[k]);
            depths_[k] = makeRowSlider(x + 365, y + 212 + dy, this, row + kDepthOffset, true);
            page->addControl(depths_[k]);
            // Starts with tag -1, bound to nothing until setParameter sees a target. It has to
            // exist before the target menu below, which is handed its pointer.
            values_[k] = makeRowSlider(x + 707, y + 212 + dy, this, -1, true);
            page->addControl(values_[k]);
            alls_[k] = new StyledTextLabel(x + 862, y + 216 + dy, 20, 20, this, 0, row + kAllOffset, true, false,
                                           true, kit::kWhite, kit::kBlack, kit::Color(255, 0, 0),
                                           kit::kBlack, kit::Color(255, 0, 0), kit::kWhite, false, 1);
            alls_[k]->setText("All");
            page->addControl(alls_[k]);
            targets_[k] = new ModTargetMenu(x + 535, y + 216 + dy, this, row + kTargetOffset, base_, values_[k],
                                            firstEffectType, kFirstRowPlace + 1, engine_, layer, extendedFlag,
                                            standard_, grey_, kTargetMenuWidth);
            page->addSubPane(targets_[k]);
        }
        placeCaptions(page, CaptionSet::ModMatrix, x, y);
        addPage(page, nullptr);
    }
    showPage(0, false);
    // Registered last, because an idle call reads the value sliders of a whole page.
    addIdleClient(&idleClient_);
}

LayerModMatrixPane::~LayerModMatrixPane()
{
    // Unregistered first, so that no idle call can reach rows that are being torn down.
    removeIdleClient(&idleClient_);
    for (int p = 0; p < kPages; ++p) {
        GOPane* page = pages_[p];
        for (int j = 0; j < kRowsPerPage; ++j) {
            // A reference to the array slot, so the null assignment clears the member itself. The
            // menu leaves its page before deleteOwnedViews runs and is released here instead.
            ModTargetMenu*& menu = targets_[kRowsPerPage * p + j];
            page->removeSubPane(menu, true);
            menu->forget();
            menu = nullptr;
        }
        page->deleteOwnedViews();
    }
    for (int p = 0; p < kPages; ++p) {
        if (pages_[p]->getParentView() == this)
            removeView(pages_[p], false);
        pages_[p]->forget();
        pages_[p] = nullptr;
    }
    // The page strip, the pane's only view of its own, goes with the base.
}

// Inverts the row layout: for base_ + 1787 the place is 1787 - 1695 - 1 = 91, a multiple of 7,
// giving row 13.
int LayerModMatrixPane::rowOfTargetTag(std::int32_t tag) const
{
    const std::int32_t place = tag - base_ - kFirstRowPlace - kTargetOffset;
    // The sign test is needed as well as the remainder: a place of -7 also leaves remainder 0 and
    // would come out as row -1.
    if (place < 0 || place % kRowSize != 0 || place / kRowSize >= kRows)
        return -1;
    return place / kRowSize;
}

void LayerModMatrixPane::setParameter(std::int32_t tag, float value)
{
    const int k = rowOfTargetTag(tag);
    if (k >= 0) {
        // Index 0 means no target and index n stands for table entry n - 1. No target, no engine
        // or a negative entry id all leave the slider with tag -1.
        const int n = parameterValueToIndex(value);
        const int id = n >= 1 && engine_ ? engine_->modulationTable().getEntryId(n - 1) : -1;
        values_[k]->setTag(id >= 0 ? base_ + id : -1);
        // The slider's tag has just changed, so the page's index is rebuilt before the base class
        // handles the value.
        pages_[k / kRowsPerPage]->updateParameterIndex(true);
    }
    SwitchedPagePane::setParameter(tag, value);
    if (k >= 0 && targets_[k]->hasTag(tag)) {
        // A row's source is editable only while its target belongs to this layer.
        const bool own = targets_[k]->isMenuEnabled();
        sources_[k]->setMouseEnabled(own);
        sources_[k]->setFontColor(own ? standard_ : grey_);
        sources_[k]->setDirty(true);
    }
}

std::int32_t LayerModMatrixPane::refreshModulationDisplay()
{
    if (!getFrame())
        return 0;
    // Counts 5 down to 0 between runs: the call that finds 0 draws and reloads 5, and the next
    // five return early. A pane without a frame returns before this and uses up no turn.
    const int was = matrixDisplayCountdown--;
    if (was > 0)
        return 0;
    matrixDisplayCountdown = 5;
    // A negative page number counts as page 0. Page 2 covers rows 24 to 35.
    const int page = getCurrentPage() < 0 ? 0 : getCurrentPage();
    for (int k = kRowsPerPage * page; k < kRowsPerPage * (page + 1); ++k)
        showRowReadOut(engine_, k, values_[k], values_[k]->getTag() >= 0);
    return 1;
}

void LayerModMatrixPane::refreshTargetOfParameter(std::int32_t tag)
{
    if (!engine_)
        return;
    // The engine expects a part-local number, so the base comes off first; a parameter outside the
    // rows fails the valid test.
    const int k = engine_->modRowOfParameter(tag - base_);
    if (valid(k))
        targets_[k]->retarget(targets_[k]->targetTag());
}

void LayerModMatrixPane::rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                                               std::int32_t* range2Low, std::int32_t* range2High)
{
    SwitchedPagePane::rebuildParameterIndex(range1Low, range1High, full, range2Low, range2High);
    // Runs after the base class has worked out its own ranges, and only for a full rebuild.
    if (full)
        coverPartParameters(base_, kPartParameters, range1Low_, range1High_, range1Low, range1High);
}
