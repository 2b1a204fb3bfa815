#pragma once
// The envelope page of a layer: one page per envelope - the layer's first and second
// envelopes and two or four mod envelopes of the part - chosen by a page switch. The
// page asks the part engine which envelope belongs to each page and builds an
// `EnvelopeEditPane` for each; a page whose envelope does not exist shows an empty
// placeholder. It also reads and writes the "env" presets of its pages' preset menus:
// a loaded preset is one "Envelope Preset" undo step. Main thread only.
#include "EnvelopeEditPane.h"
#include "PagePanes.h"
#include "PresetMenus.h"

#include <cstdint>

class SynthEngine;
class ToggleButton;

class StepEnvelopePane : public SwitchedPagePane, public PresetMenuOwner {
public:
    static constexpr int kMaxPages = 6;
    // The part parameter of the extra envelope switch, from the part's first parameter.
    static constexpr std::int32_t kExtraSwitchOffset = 2504;
    // The undo step of a loaded preset, and the token that holds its recording.
    static constexpr const char* kPresetStepLabel = "Envelope Preset";
    static constexpr int kPresetToken = 11356;

    // `pageCount` is 4 or 6; `tagBase` is the part's first parameter.
    StepEnvelopePane(SynthEngine* engine, std::int32_t x, std::int32_t y, GOControlListener* owner,
                     std::int32_t tagBase, int layer, int pageCount, const EnvelopePaneBitmaps& bitmaps);
    ~StepEnvelopePane() override;
    const char* getTypeName() const override { return "StepEnvelopePane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void notifySubPanes(std::int32_t code) override;
    void setSubPanesActive(bool active) override;
    // The shown page's periodic update.
    std::int32_t idle() override;

    // PresetMenuOwner: `kind` is the page index.
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    int pageCount() const { return pageCount_; }
    EnvelopeEditPane* editor(int page) const { return page >= 0 && page < kMaxPages ? editors_[page] : nullptr; }
    int envelopeIdOfPage(int page) const { return page >= 0 && page < kMaxPages ? ids_[page] : -1; }
    GOPane* placeholder() const { return placeholder_; }
    ToggleButton* extraSwitch() const { return extraSwitch_; }
    std::int32_t tagBase() const { return tagBase_; }

private:
    int pageOfPresetMenu(kit::Control* control) const;

    GOPane* placeholder_;
    int pageCount_;
    kit::Bitmap* switchBitmap_;
    SynthEngine* engine_;
    std::int32_t tagBase_;
    EnvelopeEditPane* editors_[kMaxPages] = {};
    int ids_[kMaxPages] = {-1, -1, -1, -1, -1, -1};
    ToggleButton* extraSwitch_ = nullptr;
};
