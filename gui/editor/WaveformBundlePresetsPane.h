#pragma once
// The waveform bundle of one oscillator voice: up to 16 single-cycle waveform files
// ("mrvwf", in the "Wavetables" folder) in morph order, each with a chooser and a knob;
// a menu of whole bundles ("wfb"), Clear, and "Save Bundle Archive", which packs the
// bundle's waveform files and their list into one packed-folder archive to share.
//
// The pane shows the engine's bundle and keeps none of its own: every load and clear
// goes through the engine's own waveform loader. Main thread only.
#include "PagePanes.h"
#include "PresetMenus.h"
#include "SimpleString.h"

#include <cstdint>

class BitmapKnob;
class PresetSelector;
class StringList;
class StyledTextLabel;
class SynthEngine;
class TextLabel;
class WhiteTextLabel;

class WaveformBundlePresetsPane : public TwoPagePane, public PresetMenuOwner {
public:
    static constexpr int kSlots = 16;
    static constexpr const char* kEmptyEntry = "---- empty ----";
    static constexpr const char* kWaveformExtension = "mrvwf";
    static constexpr const char* kBundleExtension = "wfb";
    static constexpr const char* kArchiveExtension = "bundle";
    // A knob at or above this writes the engine's (shaped) frames instead of copying.
    static constexpr float kShapedKnob = 0.00024420026f;
    // The oscillator type whose slots the pane lists again when the type is set.
    static constexpr int kBundleTypeStep = 8000;

    // `base` is the parameter index of the voice's first parameter.
    WaveformBundlePresetsPane(SynthEngine* engine, std::int32_t voice, GOControlListener* owner, std::int32_t base);
    ~WaveformBundlePresetsPane() override;
    const char* getTypeName() const override { return "WaveformBundlePresetsPane"; }

    // Tag 0 (the bundle menu) saves the voice's bundle; any other tag an archive.
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    // Tag 0 loads a bundle, tag 1 nothing, tag t >= 2 a waveform into slot t - 2.
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;

    // The "wf0", "wf1", ... names of a bundle file's root, up to the first missing
    // one and at most one per place; false when the file is no XML document.
    static bool readBundleNames(const char* path, StringList& names);
    void loadBundle(const char* path);
    void loadWaveform(const char* path, int slot);
    // Each chooser selects its slot's file when the engine names one that exists.
    void refreshSlots();
    // Tells the owner of the voice's shape value (hidden control, tag base + 14).
    void notifyShape();
    void clearDisplay(bool clearFirst);
    void rescanSlots();

    // Packs the slots up to the first empty one into the archive of path's folder and
    // name (the name packFolder gives). Answers 1 when the archive was written.
    int saveBundleArchive(const char* path);
    // The archive's list: one "WaveformBundle" element, attribute k "\nwf<k>" holding
    // name k. False when the file was not written whole.
    static bool writeBundleList(const char* path, const StringList& names);
    // What the save chooser proposes: the last archive's path, or "Unnamed" in the
    // bundle archive folder (which is made).
    void suggestedArchivePath(SimpleString& out);
    static const SimpleString& lastArchivePath();

    PresetSelector* slotChooser(int i) const { return i >= 0 && i < kSlots ? choosers_[i] : nullptr; }
    PresetMenu* slotMenu(int i) const;
    BitmapKnob* slotKnob(int i) const { return i >= 0 && i < kSlots ? knobs_[i] : nullptr; }
    PresetMenu* bundleMenu() const { return bundleMenu_; }
    StyledTextLabel* archiveButton() const { return archiveButton_; }
    StyledTextLabel* clearButton() const { return clearButton_; }
    bool slotShowsEmpty(int i) const;

private:
    void showEmpty(int i);
    void emptyDisplay();
    void clearEngineWaveforms(int from);
    void notice(const char* text);

    SynthEngine* engine_;
    std::int32_t voice_;
    std::int32_t base_;
    TextLabel* panel_ = nullptr;
    PresetMenu* bundleMenu_ = nullptr;
    StyledTextLabel* archiveButton_ = nullptr;
    StyledTextLabel* clearButton_ = nullptr;
    PresetSelector* choosers_[kSlots] = {};
    BitmapKnob* knobs_[kSlots] = {};
    WhiteTextLabel* shapeSender_ = nullptr;
};
