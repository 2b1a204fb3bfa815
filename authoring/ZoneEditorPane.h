#pragma once
// The zone editor: the key and velocity zones of the sampled instrument one layer of
// a part plays, on a zone map above a keyboard picture, with the selected zone's
// information lines, boundary and offset menus, round-robin lock and fixed velocity.
// The pane only looks at the zone and sample records a voice may read; auditions go
// through the engine's event queue, the two overrides are atomics the audio thread
// reads, and incoming notes are polled at idle from what the layer publishes.
#include "GOPane.h"
#include "PopupMenu.h"
#include "PresetMenus.h"
#include "Timers.h"
#include "ZoneMapView.h"

#include <atomic>
#include <cstdint>

class FittedTextLabel;
class HitVelocity;
class MultisampleZone;
class PushButton;
class RhLayeredSynth;
class SampleChoiceList;
class SampleDatabaseWithSpigots;
class SampleWaveform;
class SteppedPopupMenu;
class StepperButtons;
class StripSwitch;
class StyledTextLabel;
class TextEditField;
class TextLabel;
struct ZoneEditSelection;

class ZoneEditorPane : public GOPane, public ZoneMapListener, public PopupMenuOwner, public PresetMenuOwner {
public:
    static constexpr int kWidth = 865;
    static constexpr int kHeight = 588;
    static constexpr int kKeyboardPictures = 11;
    // The keyboard and the arrows; the strip between map and keyboard.
    static constexpr std::int32_t kWhiteKeysBitmap = 8315;
    static constexpr std::int32_t kLastKeysBitmap = 8317;
    static constexpr std::int32_t kArrowLeftBitmap = 6048;
    static constexpr std::int32_t kArrowRightBitmap = 6050;
    static constexpr std::int32_t kArrowDownBitmap = 6052;
    static constexpr std::int32_t kArrowUpBitmap = 6054;
    // The edit mode menu's width: its longest mode in the menu's font.
    static constexpr double kEditModeWidth = 395;
    static constexpr std::int32_t kStripBitmap = 48320;

    ZoneEditorPane(double x, double y, RhLayeredSynth* engine, SampleDatabaseWithSpigots* database, void* unused,
                   GOControlListener* owner, std::int32_t parameterBase, std::int32_t unusedValue, int layer,
                   int libraryEdit);
    ~ZoneEditorPane() override;
    const char* getTypeName() const override { return "ZoneEditorPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;
    // Shown: the overrides act again; hidden: they are withdrawn.
    void setSubPanesActive(bool active) override { setActive(active); }
    virtual void setActive(bool active);
    // Runs at every editor idle through the owner's idle clients, while shown.
    virtual void periodicUpdate();

    void zoneMapMouse(int kind, const kit::Point& where, std::int32_t buttons) override;
    void zoneMapDropFiles(int note, int velocity, const StringList& paths) override;
    InstrumentMultisample* currentInstrument() override;
    DrumKitKeymap* drumKeymap() override { return keymap_; }
    void zoneMapDeleteChoice(int choice) override;
    bool isZmapMode() override { return editMode() == 2; }
    std::int32_t onKeyDown(kit::KeyCode& key) override;
    void articulationMenuWillOpen();
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;

    // Boundary editing: kind 0 to 3 (or 99, the nearer velocity boundary) to the
    // target; the resolved kind.
    int adjustRange(int kind, int target);
    void removeSelectedVelocity();
    void deleteSelectedZone();
    // Samples, offsets and saving.
    void applyAllInstrumentsOffsets();
    void applySingleInstrumentOffsets(bool gain);
    void commitOffsets();
    void duplicateSoundSource(const char* name);
    void createSoundSourceFromVelocity(const char* name);
    void saveZmapOnly();
    void renderToSoundSource();
    // The preset menu's owner: zone editor presets.
    bool savePreset(const SimpleString& path, std::int32_t kind) override;
    void loadPreset(const SimpleString& path, std::int32_t kind) override;

    // Information and navigation.
    void refreshInfo();
    void showSampleInfo(SampleWaveform* sample, MultisampleZone* zone);
    void syncRoundRobinMenu();
    void stepSelection(int direction);

    // The parameter the part engine changes whenever the layer gets a new sound source.
    std::int32_t soundSourceTag() const { return parameterBase_ + 2065 + 34 * layer_; }
    int editMode() const;
    int libraryEdit() const { return libraryEdit_; }
    SampleDatabaseWithSpigots* database() const { return database_; }
    int articulationSlot() const;
    int selectedNote() const { return selectedNote_; }
    int selectedVelocity() const { return selectedVelocity_; }
    int hoverNote() const { return hoverNote_; }
    int dragMode() const { return dragMode_; }
    bool isOn(const kit::Control* toggle) const;

    // The controls, for the editor's own checks.
    ZoneMapView* map() const { return map_; }
    TextLabel* infoLine(int i) const { return (i >= 0 && i < 5) ? info_[i] : nullptr; }
    StyledTextLabel* fixedVelocityToggle() const { return fixedVelocity_; }
    TextEditField* velocityField() const { return velocityField_; }
    StepperButtons* velocitySteppers() const { return velocitySteppers_; }
    StyledTextLabel* midiSelectToggle() const { return midiSelect_; }
    StyledTextLabel* autoPlayToggle() const { return autoPlay_; }
    PopupMenu* editModeMenu() const { return editModeMenu_; }
    PopupMenu* roundRobinMenu() const { return roundRobinMenu_; }
    StyledTextLabel* lockToggle() const { return lock_; }
    StyledTextLabel* editAllToggle(int i) const { return (i >= 0 && i < 4) ? editAll_[i] : nullptr; }
    PopupMenu* sublayerMenu() const { return sublayerMenu_; }
    SteppedPopupMenu* boundaryMenu(int i) const { return (i >= 0 && i < 4) ? boundaryMenus_[i] : nullptr; }
    SteppedPopupMenu* gainMenu(bool single) const { return single ? singleGain_ : allGain_; }
    SteppedPopupMenu* pitchMenu(bool single) const { return single ? singlePitch_ : allPitch_; }
    PopupMenu* articulationMenu() const { return articulationMenu_; }
    PresetMenu* presetMenu() const { return presetMenu_; }
    TextEditField* nameEntry() const { return nameEntry_; }
    PushButton* arrow(int direction) const { return (direction >= 0 && direction < 4) ? arrows_[direction] : nullptr; }
    TextLabel* hoverMarker() const { return hoverMarker_; }
    TextLabel* incomingMarker() const { return incomingMarker_; }
    TextLabel* incomingNote() const { return incomingNote_; }
    TextLabel* instrumentName() const { return instrumentName_; }
    StyledTextLabel* button(int i) const { return (i >= 0 && i < kButtons) ? buttons_[i] : nullptr; }
    static constexpr int kButtons = 6;
    enum ButtonIndex { kRemoveZone, kRemoveVelocity, kCreateFromVelocity, kCreateDuplicate, kRender, kSaveZmap };

    // The once-per-process notices, so a test can start from a fresh process's state.
    static void resetOnceNotices();

private:
    StyledTextLabel* makeToggle(double x, double y, double width, const char* text, bool toggle);
    SteppedPopupMenu* makeSteppedMenu(double x, double y, int kind);
    TextLabel* makeMarker(const kit::Color& color);
    void placeKeyMarker(TextLabel* marker, int note);
    void select(int note, int velocity);
    void play(int note, int velocity);
    int clampedFieldVelocity() const;
    // The pane's selection and flags for the editing functions.
    ZoneEditSelection editSelection() const;
    // The selection as an editing function left it, copied to the map.
    void takeSelection(const ZoneEditSelection& selection);
    void recordUndo(const char* label, int kind);
    bool reportsKeymap() const { return keymap_ != nullptr; }
    void openNameEntry(StyledTextLabel* over, int purpose);
    void buttonPressed(int index);
    void applyFixedVelocity(int velocity);
    void applyForcedRoundRobin(int roundRobin);
    // The zone at a note and velocity (no nearest-zone search), bounds-checked.
    MultisampleZone* zoneAt(InstrumentMultisample* instrument, int note, int velocity) const;
    // The chosen samples of a zone at a velocity, the zone's fixVel taken as that
    // velocity for the choice only; the number of entries.
    int chooseSamples(MultisampleZone* zone, int velocity, SampleChoiceList& list) const;
    void notice(const char* text);
    void setLine(int line, const char* text);
    void setMenuFontColor(PopupMenu* menu, bool red);

    struct PeriodicClient : IdleClient {
        ZoneEditorPane* pane = nullptr;
        void idle() override { pane->periodicUpdate(); }
    };

    double x_;
    double y_;
    RhLayeredSynth* engine_;
    SampleDatabaseWithSpigots* database_;
    [[maybe_unused]] void* unused_;
    std::int32_t parameterBase_;
    [[maybe_unused]] std::int32_t unusedValue_;
    int layer_;
    int libraryEdit_;
    DrumKitKeymap* keymap_ = nullptr;
    int selectedNote_ = 60;
    int selectedVelocity_ = 60;
    int hoverNote_ = 60;
    int dragMode_ = 0;
    int nameEntryPurpose_ = 0;
    Stopwatch pressTimer_;
    PeriodicClient periodic_;

    StyledTextLabel* sentinel_ = nullptr;
    TextLabel* background_ = nullptr;
    TextLabel* info_[5] = {};
    StyledTextLabel* fixedVelocity_ = nullptr;
    TextEditField* velocityField_ = nullptr;
    StepperButtons* velocitySteppers_ = nullptr;
    TextLabel* incomingNote_ = nullptr;
    TextLabel* instrumentName_ = nullptr;
    ZoneMapView* map_ = nullptr;
    PushButton* keyboard_[kKeyboardPictures] = {};
    TextLabel* hoverMarker_ = nullptr;
    TextLabel* incomingMarker_ = nullptr;
    StripSwitch* strip_ = nullptr;
    StyledTextLabel* midiSelect_ = nullptr;
    StyledTextLabel* autoPlay_ = nullptr;
    PopupMenu* editModeMenu_ = nullptr;
    PushButton* arrows_[4] = {};
    SteppedPopupMenu* boundaryMenus_[4] = {};
    PopupMenu* roundRobinMenu_ = nullptr;
    StyledTextLabel* lock_ = nullptr;
    StyledTextLabel* editAll_[4] = {};
    PopupMenu* sublayerMenu_ = nullptr;
    SteppedPopupMenu* allGain_ = nullptr;
    SteppedPopupMenu* singleGain_ = nullptr;
    SteppedPopupMenu* allPitch_ = nullptr;
    SteppedPopupMenu* singlePitch_ = nullptr;
    StyledTextLabel* buttons_[kButtons] = {};
    TextEditField* nameEntry_ = nullptr;
    PopupMenu* articulationMenu_ = nullptr;
    PresetMenu* presetMenu_ = nullptr;
};
