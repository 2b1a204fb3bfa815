/*
 * Builds a switched set of four or kMaxPages pages, each editing one envelope of a layer, and
 * handles their presets. ids_ and editors_ are both indexed by page, and a page without an
 * envelope has a negative id, a null editor and the shared placeholder. A preset choice marks its
 * editor dirty and reaches the owner as a change of that envelope's tag. Saving and loading go
 * straight to the engine by envelope id.
 */
#include "StepEnvelopePane.h"

#include "BitmapButtons.h"
#include "SenderControls.h"
#include "StripSwitches.h"
#include "SynthEngine.h"
#include "UndoManager.h"

namespace {

// Any count other than kMaxPages becomes 4, so a request for 5 pages gives 4.
int validPageCount(int pages) { return pages == StepEnvelopePane::kMaxPages ? pages : 4; }

kit::Bitmap* switchBitmapFor(int pages, const EnvelopePaneBitmaps& bitmaps)
{
    return pages == StepEnvelopePane::kMaxPages ? bitmaps.pageSwitch6 : bitmaps.pageSwitch4;
}

} // namespace

// The base is constructed before pageCount_ exists, so its arguments work the valid count out
// again.
StepEnvelopePane::StepEnvelopePane(SynthEngine* engine, std::int32_t x, std::int32_t y, GOControlListener* owner,
                                   std::int32_t tagBase, int layer, int pageCount, const EnvelopePaneBitmaps& bitmaps)
    : SwitchedPagePane(validPageCount(pageCount), switchBitmapFor(validPageCount(pageCount), bitmaps),
                       x + (validPageCount(pageCount) == kMaxPages ? 250 : 316), y + 67, owner, tagBase, nullptr),
      placeholder_(new GOPane(owner, tagBase)),
      pageCount_(validPageCount(pageCount)),
      switchBitmap_(switchBitmapFor(pageCount_, bitmaps)),
      engine_(engine),
      tagBase_(tagBase)
{
    // Pages 0 and 1 take the layer's two own envelopes; page i from 2 on takes modulation envelope
    // i - 2, so page 3 asks for index 1.
    for (int i = 0; i < pageCount_; ++i) {
        int id = -1;
        if (engine)
            id = i == 0 ? engine->firstEnvelopeOfLayer(layer)
                        : i == 1 ? engine->secondEnvelopeOfLayer(layer) : engine->modEnvelopeId(i - 2);
        ids_[i] = id;
        if (id < 0) {
            addPage(placeholder_, nullptr);
            continue;
        }
        auto* editor = new EnvelopeEditPane(x, y, owner, tagBase, id, engine, i > 1, i, bitmaps, this, this);
        editors_[i] = editor;
        addPage(editor, nullptr);
        // The part's extra envelope switch sits on the page of the envelope that has it.
        if (i > 1 && engine->lastModEnvelopeIndex(i - 2) == i - 2) {
            extraSwitch_ = new ToggleButton(x + 722, y + 66, editor, tagBase + kExtraSwitchOffset, bitmaps.extraSwitch);
            editor->addExtraControl(extraSwitch_);
        }
    }
}

// The pages are taken out before the pane gives up its own references to the editors and the
// placeholder.
StepEnvelopePane::~StepEnvelopePane()
{
    setPageListener(nullptr);
    for (int i = 0; i < pageCount_; ++i)
        removeSubPane(pageAt(i), true);
    for (EnvelopeEditPane*& editor : editors_) {
        if (editor)
            editor->forget();
        editor = nullptr;
    }
    placeholder_->forget();
}

int StepEnvelopePane::pageOfPresetMenu(kit::Control* control) const
{
    for (int i = 0; i < pageCount_; ++i)
        if (editors_[i] && control == static_cast<kit::Control*>(editors_[i]->presetMenu()))
            return i;
    return -1;
}

void StepEnvelopePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // Matched by pointer, so a null editor is skipped and other controls go only to the base.
    const int page = pageOfPresetMenu(control);
    if (page >= 0) {
        editors_[page]->setDirty(true);
        // With tag base 1000 and envelope id 7 the owner sees tag 1007. The control lives only for
        // this call.
        HiddenControl changed(tagBase_ + ids_[page], 0.0f);
        if (owner_)
            owner_->valueChanged(context, &changed);
    }
    SwitchedPagePane::valueChanged(context, control);
}

void StepEnvelopePane::notifySubPanes(std::int32_t code)
{
    for (EnvelopeEditPane* editor : editors_)
        if (editor)
            editor->presetMenu()->resetToPrompt();
    SwitchedPagePane::notifySubPanes(code);
}

void StepEnvelopePane::setSubPanesActive(bool active)
{
    if (active) {
        // Above the pages.
        StripSwitch* strip = pageSwitch();
        removeOwnedView(strip, true);
        addControl(strip);
    }
    SwitchedPagePane::setSubPanesActive(active);
}

std::int32_t StepEnvelopePane::idle()
{
    EnvelopeEditPane* shown = editor(getCurrentPage());
    return shown ? shown->idle() : 0;
}

// kind is the page index. A missing engine, a page without an envelope and a zero result from the
// engine all end in the same alert.
bool StepEnvelopePane::savePreset(const SimpleString& path, std::int32_t kind)
{
    if (engine_ && kind >= 0 && kind < pageCount_ && ids_[kind] >= 0 &&
        engine_->saveEnvelopeFile(ids_[kind], path.text()) != 0)
        return true;
    reportPresetNotWritten(path.text());
    return false;
}

void StepEnvelopePane::loadPreset(const SimpleString& path, std::int32_t kind)
{
    if (!engine_ || kind < 0 || kind >= pageCount_ || ids_[kind] < 0)
        return;
    UndoManager* undo = engine_->getUndoManager();
    const bool record = undo && !undo->isSuspended();
    // The step is recorded before the load changes the envelope, and recording then stays
    // suspended until the refresh is done.
    if (record) {
        undo->recordStep(kPresetStepLabel, engine_, engine_->getPartNumber(), -1, 0, 0);
        undo->suspend(kPresetToken);
    }
    engine_->loadEnvelopeFile(ids_[kind], path.text());
    // Sent whatever the load's outcome; it matches no preset menu, so no editor is marked dirty
    // here.
    HiddenControl changed(kRefreshTag, 0.0f);
    changed.setAttributePointer(kRefreshAttribute, this);
    valueChanged(nullptr, &changed);
    if (undo)
        undo->resume(kPresetToken);
}
