#pragma once
// The synth pages of a layer's main oscillator and of its two modulators: "MAIN"
// (`MainOscPage`: the sound source or the synth oscillator, switched by the layer's
// oscillator type), "FM" (`FmOscPage`) and "RING" (`RingOscPage`, the FM page re-tagged
// to the ring modulator's parameters). Each holds a `WaveformPane`. Every change goes
// up to the layer edit pane and on to the part editor; the pages change what they show
// only when the engine's values come back. Main thread only.
#include "LayerSubPage.h"

#include <cstdint>

class BitmapKnob;
class HorizSlider;
class ImageControl;
class DividerLine;
class FittedTextLabel;
class PageSwitchPane;
class PatchImageView;
class PushButton;
class RhEngine;
class SemitoneMenu;
class StripSwitch;
class SwitchedPagePane;
class ToggleButton;
class WaveformMenuHandler;
class WaveformPane;
class WhiteTextLabel;
struct LayerEditSetup;
struct PartPaneRequest;

// A slider of the layer pages: five bundle pictures (handle, highlighted handle,
// groove, fill and track), `travel` pixels of travel.
HorizSlider* makeLayerPageSlider(double x, double y, GOControlListener* listener, std::int32_t tag, double travel,
                                 const std::int32_t (&ids)[5]);
// Draws the bitmap at (x, y) behind the page, which keeps the window's corner.
void setLayerPageBackground(GOPane* page, kit::Bitmap* bitmap, std::int32_t x, std::int32_t y);
// A sound source's picture view, mouse disabled: `defaultName` in the engine's images
// folder until a source's own picture is loaded.
PatchImageView* makeSoundSourcePicture(const kit::Rect& size, RhEngine* engine, const char* defaultName);
// Takes a page out of its page switch and deletes it with the views it owns.
void dropLayerPage(PageSwitchPane* pages, GOPane* page);
// The synth pages' standard pictures: 8416, 8417, 8423, 8424, 8425.
extern const std::int32_t kLayerPageSliderIds[5];

// The page's own bundle pictures (ids of this editor's manifest).
namespace oscpages {
constexpr std::int32_t kModulatorBackground = 47200;
constexpr std::int32_t kMainSourceBackground = 47201;  // the synth background is the next id
constexpr std::int32_t kScaleSwitch = 47203;
constexpr std::int32_t kRingPicture = 47204;
constexpr std::int32_t kRingSidePicture = 47205;
constexpr std::int32_t kMainSwitch = 47206;
constexpr std::int32_t kSourcePictureFrame = 47207;
constexpr std::int32_t kReverseToggle = 47216;
constexpr std::int32_t kPitchSyncToggle = 47217;
constexpr std::int32_t kKeyTrackToggle = 47219;
constexpr std::int32_t kTimbreModeSwitch = 47220;
constexpr std::int32_t kStartSwitch = 47221;
constexpr std::int32_t kFmOnToggle = 8307;
constexpr std::int32_t kSemitoneUpper = 50147;
constexpr std::int32_t kSemitoneLower = 50148;
constexpr std::int32_t kPreviousButton = 6341;
constexpr std::int32_t kNextButton = 6342;
} // namespace oscpages

class MainOscPage : public LayerSubPage {
public:
    // Offsets from the layer's first parameter.
    static constexpr std::int32_t kTypeOffset = 0;        // "type"
    static constexpr std::int32_t kTuneOffset = 6;        // "tune"
    static constexpr std::int32_t kFineOffset = 7;        // "tuneFine"
    static constexpr std::int32_t kSemitoneOffset = 9;    // "semi"
    static constexpr std::int32_t kShapeOffset = 14;      // "pdepth"
    static constexpr std::int32_t kSymmetryOffset = 15;   // "pwidth"
    static constexpr std::int32_t kSyncOffset = 18;       // "hrdsnc"
    static constexpr std::int32_t kKeyTrackOffset = 19;   // "reptch"
    static constexpr std::int32_t kPhaseOffset = 20;      // "spha"
    static constexpr std::int32_t kAnalogOffset = 21;     // "sana"
    static constexpr std::int32_t kSynthStartOffset = 23; // "ssesy"
    static constexpr std::int32_t kSampleStartOffset = 24;// "sses"
    static constexpr std::int32_t kPitchOrSyncOffset = 31;// "tps"
    // The layer's sound-source block: P + 2032 + 34 x layer, its places 28 to 31.
    static constexpr std::int32_t kSourceBlockOffset = 2032;
    static constexpr std::int32_t kSourceBlockSize = 34;
    static constexpr std::int32_t kReversePlace = 28;     // "ssrevpb"
    static constexpr std::int32_t kTimbrePlace = 29;      // "timbre"
    static constexpr std::int32_t kTimbreModePlace = 30;  // "tbmd"
    static constexpr std::int32_t kStartPlace = 31;       // "mogrify"
    static constexpr int kSoundSourceType = 10000;

    // (x, y): the page's origin; P and b: the part's and the layer's first parameters.
    MainOscPage(std::int32_t x, std::int32_t y, std::int32_t P, std::int32_t b, GOControlListener* owner,
                RhEngine* engine, WaveformMenuHandler* handler, std::int32_t backgroundId, int layer);
    ~MainOscPage() override;
    const char* getTypeName() const override { return "MainOscPage"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    // Shows sub-page 0 (sound source) or 1 (synth) with its background.
    void showSourceKind(int kind);

    GOPane* waveformPane() override;
    kit::Control* previousButton() override;
    kit::Control* nextButton() override;
    void showSoundSource(const char* name, LibraryItemRef* item, Index* index) override;

    SwitchedPagePane* pages() const { return pages_; }
    FittedTextLabel* nameLabel() const { return name_; }
    PatchImageView* picture() const { return picture_; }
    StripSwitch* kindSwitch() const;
    HorizSlider* pitchOrSyncSlider() const { return pitchOrSync_; }
    ToggleButton* pitchOrSyncSwitch() const { return pitchOrSyncSwitch_; }
    WaveformPane* waveform() const { return waveform_; }
    std::int32_t lastSynthType() const { return lastSynthType_; }
    int shownKind() const;

private:
    class Switcher;
    void switchKind(kit::DrawContext* context, std::int32_t index);

    std::int32_t x_, y_;
    std::int32_t b_;
    std::int32_t L_;  // the layer's first part-local parameter
    RhEngine* engine_;
    std::int32_t lastSynthType_ = 0;
    std::int32_t backgroundId_;
    SwitchedPagePane* pages_ = nullptr;
    GOPane* sourcePage_ = nullptr;
    GOPane* synthPage_ = nullptr;
    SemitoneMenu* semitones_ = nullptr;
    HorizSlider* pitchOrSync_ = nullptr;
    ToggleButton* pitchOrSyncSwitch_ = nullptr;
    WaveformPane* waveform_ = nullptr;
    PatchImageView* picture_ = nullptr;
    FittedTextLabel* name_ = nullptr;
    PushButton* previous_ = nullptr;
    PushButton* next_ = nullptr;
};

class FmOscPage : public LayerSubPage {
public:
    // The controls in the order of their tables, offsets for the FM modulator.
    enum Control : int { kOn = 0, kKeyTrack, kFrequency, kDepth, kScale, kShape, kSymmetry, kSync, kControlCount };
    static constexpr std::int32_t kFmOffsets[kControlCount] = {79, 80, 16, 17, 82, 83, 84, 85};
    static constexpr std::int32_t kRingOffsets[kControlCount] = {86, 92, 90, 91, 94, 87, 88, 89};
    // The scale switch's second position sends this step.
    static constexpr std::int32_t kScaleStep = 2;

    FmOscPage(std::int32_t x, std::int32_t y, std::int32_t b, GOControlListener* owner, RhEngine* engine,
              WaveformMenuHandler* handler, std::int32_t backgroundId, int layer, int mode);
    ~FmOscPage() override;
    const char* getTypeName() const override { return "FmOscPage"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t tag, float value) override;
    GOPane* waveformPane() override;

    kit::Control* control(int which) const { return which >= 0 && which < kControlCount ? controls_[which] : nullptr; }
    WaveformPane* waveform() const { return waveform_; }

protected:
    // Gives each control the tag of its place in `offsets`.
    void retag(const std::int32_t (&offsets)[kControlCount]);

    std::int32_t b_;
    int layer_;
    RhEngine* engine_;
    WaveformPane* waveform_ = nullptr;
    kit::Control* controls_[kControlCount] = {};
};

class RingOscPage : public FmOscPage {
public:
    // Part parameter 2477 lights the divider.
    static constexpr std::int32_t kDividerOffset = 2477;

    RingOscPage(std::int32_t x, std::int32_t y, std::int32_t P, std::int32_t b, GOControlListener* owner,
                RhEngine* engine, WaveformMenuHandler* handler, std::int32_t backgroundId, int layer);
    const char* getTypeName() const override { return "RingOscPage"; }
    DividerLine* divider() const { return divider_; }

private:
    DividerLine* divider_ = nullptr;
};

// Builds the layer's source pane and its MAIN, FM and RING pages into the setup, from
// the part editor of the request (its waveform handler).
void makeOscillatorPages(LayerEditSetup& setup, const PartPaneRequest& request);
