// The product part of the main window's idle cycle: the out-of-memory alert,
// the meters of the shown part and of the master, the part panes' refresh, then
// the base part.
//
// The audio thread raises each part's and the master's peak pair in atomics
// and never waits for this cycle; the cycle takes them (reading and resetting
// them to 0 in one step), so a peak is shown once and no block is lost.
#include "ProductMasterPane.h"
#include "MultiBrowserPane.h"
#include "EffectsPageMaker.h"

#include "Alerts.h"
#include "Arpeggiator.h"
#include "ArpeggiatorPane.h"
#include "DadudOzuduv.h"
#include "LabelledComposites.h"
#include "LevelMeters.h"
#include "LiveStackPane.h"
#include "MemoryUtilities.h"
#include "PartEditorInterface.h"
#include "MixerPane.h"
#include "Slider.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN and negatives give 0; above 1 gives 1.
float clampLevel(float level)
{
    if (!(level > 0.0f))
        return 0.0f;
    return std::min(level, 1.0f);
}

} // namespace

int ProductMasterPane::meteredPart() const { return std::clamp(shownMainPage(), 0, 7); }

void ProductMasterPane::takePartLevels(int metered, float* left, float* right)
{
    *left = *right = 0.0f;
    if (!engine_)
        return;
    // The mixer's strips take every part's peaks and give the metered part's.
    if (mixer_) {
        mixer_->updateMeters(nullptr, nullptr, metered, left, right);
        *left = clampLevel(*left);
        *right = clampLevel(*right);
        return;
    }
    // Every part's peaks are taken, as the mixer's strips take them, so that a
    // part shown later starts from its own fresh peaks.
    for (int i = 0; i < engine_->getPartCount() && i < 8; ++i) {
        if (!engine_->part(i))
            continue;
        const float l = clampLevel(engine_->takePartPeak(i, 0));
        const float r = clampLevel(engine_->takePartPeak(i, 1));
        if (i == metered) {
            *left = l;
            *right = r;
        }
    }
}

std::int32_t ProductMasterPane::idle()
{
    // Learn reports another thread left for the window.
    const bool learned = runPendingLearnEvent();

    // 1. Out of memory: told once per occurrence, and nothing else this tick.
    if (outOfMemoryFlag()) {
        showNotice("Out of memory.", "Brastel");
        setOutOfMemoryFlag(0);
        return 1;
    }

    // 2. to 5. The mixer's strips, the meters of the shown part (the last part
    // on the multi page and the pages after it) and of the master.
    const int metered = meteredPart();
    takePartLevels(metered, &partLevels_[0], &partLevels_[1]);
    masterLevels_[0] = engine_ ? clampLevel(engine_->takePeak(0)) : 0.0f;
    masterLevels_[1] = engine_ ? clampLevel(engine_->takePeak(1)) : 0.0f;
    for (int side = 0; side < 2; ++side)
        if (LevelMeter* meter = partMeter(metered, side))
            meter->setLevel(partLevels_[side]);
    if (masterVolume_) {
        bool moved = false;
        LevelMeter* meters[2] = {masterVolume_->firstMeter, masterVolume_->secondMeter};
        for (int side = 0; side < 2; ++side)
            if (meters[side]) {
                meters[side]->setLevel(masterLevels_[side]);
                moved = moved || meters[side]->isDirty();
            }
        // The slider is drawn over its meters: redrawn when they move, so that a
        // steady or silent output costs no drawing.
        if (moved)
            masterVolume_->setDirty(true);
    }

    // The needles of the rack on show on the multi page's "Effects" sub-page.
    if (effectsPage_ && multiSubPage() == kEffectsSubPage)
        effectsPage_->updateShownMeters();

    // 6. The part panes: the shown one takes its part's levels and refreshes its
    // live views; the hidden ones take a background step.
    for (int i = 0; i < kMaxParts; ++i) {
        PartEditorInterface* pane = getPartPane(i);
        if (!pane)
            continue;
        if (pane->isVisible() && pane->getParentView()) {
            // The arpeggiator page on show: the recorder advances and the page shows
            // the play position.
            auto* arpPage = dynamic_cast<ArpeggiatorPane*>(pane->arpeggiatorPane());
            if (arpPage && arpPage->arpeggiator() && pane->isArpeggiatorVisible()) {
                Arpeggiator* arp = arpPage->arpeggiator();
                arp->pollRecording(nullptr);
                arpPage->onIdle(arp->currentStepPosition());
            }
            pane->updateMeters(partLevels_[0], partLevels_[1]);
        } else
            pane->backgroundStep();
    }

    // The multi browser's idle refresh, while it is on show: its lock ticks and its
    // thinning panel's memory read-out.
    if (multiBrowser_ && shownPage_ == kMultiBrowserPage)
        multiBrowser_->refreshLockState();

    // The panes of the parts not shown yet are built by the editor's idle calls, a
    // step at a time within each call's share (Editor::afterIdleDrawing).

    // 8. The base part.
    const std::int32_t base = MasterPane::idle();
    return learned ? 1 : base;
}

void ProductMasterPane::showStackActivity()
{
    if (liveStack_)
        liveStack_->showStackActivity();
}
