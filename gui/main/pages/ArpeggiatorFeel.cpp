// The arpeggiator page's lower area: a dropped (or chosen) MIDI file becomes the
// arpeggiator's groove feel, whose name and notes the page shows; the reset button
// gives it an empty feel. The arpeggiator's own capture file is refused: its timing
// would feed back into the arpeggiator.
#include "ArpeggiatorPane.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ControlNames.h"
#include "HorizSlider.h"
#include "PathTexts.h"
#include "SliceSequence.h"

#include <cstring>
#include <memory>

namespace {

// Pictures of the Groove Lock slider by resource id.
constexpr std::int32_t kFeelSliderHandleId = 8415;
constexpr std::int32_t kFeelSliderTrackId = 8414;
constexpr std::int32_t kFeelSliderHighlightId = 8426;
constexpr std::int32_t kFeelSliderGrooveId = 8420;

} // namespace

void ArpeggiatorPane::buildFeelArea()
{
    dropZone_ = new MidiFileLabel(this, this, x_ + 301, y_ + 516, 260, 40, true, "mid", "Select MIDI File");
    addControl(dropZone_);
    feelName_ = new FittedTextLabel(x_ + 325, y_ + 528, kFeelPrompt, kit::kBlack, 230);
    feelName_->setMouseEnabled(false);
    addControl(feelName_);
    grooveLock_ = new HorizSlider(x_ + 190, y_ + 518, this, tag(ArpParamBlock::kSnapGravity), 0, 0, 0, nullptr,
                                  kFeelSliderHandleId, kFeelSliderTrackId, 0, x_, y_, 76,
                                  BitmapCache::getBitmap(kFeelSliderHighlightId), nullptr, nullptr,
                                  // A groove as long as the travel: the track id names a
                                  // handle-sized picture the handle would stand off.
                                  BitmapCache::getBitmap(kFeelSliderGrooveId));
    grooveLock_->setValue(1.0f);
    grooveLock_->setDefaultValue(0.5f);
    addControl(grooveLock_);
    // Only the press resets: the release would make a second undo step.
    feelReset_ = new PushButton(x_ + 598, y_ + 525, this, -1, BitmapCache::getBitmap(kResetId), true);
    addControl(feelReset_);
    controlnames::setName(feelReset_, "Clear Feel");
    feelStrip_ = new SliceSequenceView(this, x_ + kGridLeft, y_ + 408, this, 2, 5, nullptr, 0, 736, 1);
    feelStrip_->setMouseEnabled(false);
    // The strip only shows the feel over the step switches: none of its views takes
    // their clicks, and none reaches out of it onto them.
    for (kit::View* v : feelStrip_->getChildren()) {
        v->setMouseEnabled(false);
        const kit::Rect r = v->getViewSize();
        if (r.bottom > feelStrip_->getHeight())
            v->setViewSize(kit::Rect(r.left, r.top, r.right, feelStrip_->getHeight()));
    }
    addSubPane(feelStrip_);
}

void ArpeggiatorPane::onFileDropped(const char* path)
{
    if (!path || !arpeggiator_)
        return;
    const SimpleString& capture = arpeggiator_->recordingName();
    if (!capture.isEmpty() && std::strstr(path, capture.text())) {
        showTip(feelName_, kFeedbackHint);
        return;
    }
    importMidiFile(path);
}

void ArpeggiatorPane::importMidiFile(const char* path)
{
    if (!path || !arpeggiator_)
        return;
    std::unique_ptr<SliceSequence> feel(SliceSequence::fromMidiFile(SimpleString(path)));
    if (!feel) {
        AlertReporter().showAlert("Notice", "Cannot read this MIDI file");
        return;
    }
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path));
    arpeggiator_->loadGroove(feel.get(), name ? name->text() : "");
}

void ArpeggiatorPane::resetFeel()
{
    if (!arpeggiator_)
        return;
    SliceSequence empty(1);
    arpeggiator_->loadGroove(&empty, nullptr);
}
