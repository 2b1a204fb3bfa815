/*
 * Creates one mute and one solo toggle per part and adjusts the mutes whenever a solo changes. The
 * pairs are made at 0, 0; addToPane hands them to a pane and moveButton places them. soloChanged
 * settles the changed part's own mute first, then sweeps over all parts. What a part remembers
 * between calls lies in its mute button's value alone, so the four values must stay
 * distinguishable.
 */
#include "MuteSoloButtons.h"

#include "BitmapButtons.h"
#include "GOPane.h"

#include <cmath>

namespace {

// Values are told apart with tolerances: they pass through floats and parameter
// storage on their way back from the engine.
bool near(float value, float target, float tolerance) { return std::fabs(value - target) < tolerance; }
bool isMuted(float v) { return near(v, 1.0f, 0.001f); }
bool isImpliedMute(float v) { return near(v, MuteSoloButtons::kImpliedMute, 0.001f); }
bool isMutedButSoloed(float v) { return near(v, MuteSoloButtons::kMutedButSoloed, 0.0001f); }
bool isUnmuted(float v) { return near(v, 0.0f, 0.001f); }
bool isSoloOn(float v) { return v > 0.01f; }

} // namespace

MuteSoloButtons::MuteSoloButtons(std::int32_t count, std::int32_t firstMuteTag, std::int32_t firstSoloTag,
                                 kit::ControlListener* listener, kit::Bitmap* muteBitmap,
                                 kit::Bitmap* soloBitmap)
    : count_(count > 0 ? count : 0), firstMuteTag_(firstMuteTag)
{
    for (std::int32_t i = 0; i < count_; ++i) {
        muteButtons_.addPointer(new ToggleButton(0, 0, listener, firstMuteTag + i, muteBitmap));
        soloButtons_.addPointer(new ToggleButton(0, 0, listener, firstSoloTag + i, soloBitmap));
    }
}

MuteSoloButtons::~MuteSoloButtons()
{
    muteButtons_.freeAll();
    soloButtons_.freeAll();
}

ToggleButton* MuteSoloButtons::getMuteButton(std::int32_t i) const
{
    return holds(i) ? static_cast<ToggleButton*>(muteButtons_.at(i)) : nullptr;
}

ToggleButton* MuteSoloButtons::getSoloButton(std::int32_t i) const
{
    return holds(i) ? static_cast<ToggleButton*>(soloButtons_.at(i)) : nullptr;
}

void MuteSoloButtons::addPairToPane(std::int32_t i, GOPane* pane)
{
    if (!pane || !holds(i))
        return;
    pane->addControl(getMuteButton(i));
    pane->addControl(getSoloButton(i));
}

void MuteSoloButtons::addToPane(GOPane* pane)
{
    for (std::int32_t i = 0; i < count_; ++i)
        addPairToPane(i, pane);
}

void MuteSoloButtons::moveButton(bool mute, std::int32_t i, double x, double y)
{
    if (!holds(i))
        return;
    GOPane::moveView(mute ? getMuteButton(i) : getSoloButton(i), x, y, false);
}

void MuteSoloButtons::soloChanged(std::int32_t soloTag, float value)
{
    std::int32_t k = -1;
    for (std::int32_t i = 0; i < count_ && k < 0; ++i)
        if (getSoloButton(i)->getTag() == soloTag)
            k = i;
    if (k < 0)
        return;

    // Reads the buttons, not `value`, so the changed button must already hold its new value.
    bool anySolo = false;
    for (std::int32_t i = 0; i < count_; ++i)
        anySolo = anySolo || isSoloOn(getSoloButton(i)->getValue());

    ToggleButton* own = getMuteButton(k);
    const float m = own->getValue();
    // Soloing a muted part turns 1 into 0.001, which remembers the mute; dropping the solo
    // restores 1.
    if (isSoloOn(value)) {
        if (isMuted(m))
            own->setValue(kMutedButSoloed);
        else if (isImpliedMute(m))
            own->setValue(0.0f);
    } else if (isMutedButSoloed(m)) {
        own->setValue(1.0f);
    }
    own->setDirty(true);

    // Parts at 0, 1 and 0 with the first soloed become 0, 1 and 0.75; dropping that solo returns
    // the third to 0. If another solo remains, the part just unsoloed gets its implied mute here.
    for (std::int32_t i = 0; i < count_; ++i) {
        ToggleButton* mute = getMuteButton(i);
        // A click on a mute button while a solo is on would fight the implied mutes.
        mute->setMouseEnabled(!anySolo);
        const float v = mute->getValue();
        if (anySolo && isUnmuted(v) && !isSoloOn(getSoloButton(i)->getValue())) {
            mute->setValue(kImpliedMute);
            mute->setDirty(true);
        } else if (!anySolo && isImpliedMute(v)) {
            mute->setValue(0.0f);
            mute->setDirty(true);
        }
    }

    // Parts that are not in use show neither.
    for (std::int32_t i = 0; i < count_; ++i)
        if (getMuteButton(i)->getTag() < 0) {
            // Runs last, so it also clears an implied mute the sweep has just set.
            getMuteButton(i)->setValue(0.0f);
            getSoloButton(i)->setValue(0.0f);
        }
}
