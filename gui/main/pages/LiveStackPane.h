#pragma once
// The owner of the multi page's Live pane and of its Stack pane: it links both to
// the master's input mapper, keeps the parts' mute and solo buttons, listens to the
// MIDI learn manager, and keeps the part names and the order of the part buttons.
//
// The order maps live in the input mapper (one for the single view, one for the
// dual view; entry p is the position of part p's button). The page writes them
// with single-word stores the audio thread reads; the audio thread never waits on
// this pane's mutex. Main thread only otherwise.
//
// It also builds the Stack page (`StackPane`), routes its control changes and its
// parameters, and redraws the stack from a copy of the mapper's published zones,
// taken whole under this pane's mutex.
#include "GOPane.h"
#include "MidiLearnEngine.h"
#include "StackZone.h"
#include "TextButton.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class DadudOzuduv;
class InputMapper;
class LivePane;
class LivePartListView;
class MuteSoloButtons;
class StackPane;
class XmlElement;

class LiveStackPane : public GOPane, public TextButtonListener, public MidiLearnListener {
public:
    static constexpr int kParts = 8;
    static constexpr std::int32_t kFirstMuteTag = 180;
    static constexpr std::int32_t kFirstSoloTag = 197;
    // The notices sent up the owner chain.
    static constexpr std::int32_t kPartTriggerNotice = -12;
    static constexpr std::int32_t kOrderChangedNotice = -6;
    // Part clicks and switch flips do not enter the undo history under this token.
    static constexpr int kUndoToken = 404;
    // A click on the Stack page's controls records no undo step under this token.
    static constexpr int kStackUndoToken = 3366;
    // The master parameters the pane reads.
    // The master index of the input mapper's parameter 0.
    static constexpr std::int32_t kMapperParameterBase = 1;
    static constexpr std::int32_t kLiveModeParameter = 4;
    static constexpr std::int32_t kSplitParameter = 5;
    static constexpr std::int32_t kControllerParameter = 6;
    static constexpr std::int32_t kLabelParameter = 7;
    static constexpr std::int32_t kFirstBehaviourParameter = 10;
    static constexpr std::int32_t kLastBehaviourParameter = 84;
    // Images: mute and solo buttons.
    static constexpr std::int32_t kMuteBitmapId = 46611;
    static constexpr std::int32_t kSoloBitmapId = 46612;
    // Images of the Stack page: the split selector (3 states) and the bar grid.
    static constexpr std::int32_t kStackSplitId = 46640;
    static constexpr std::int32_t kStackGridId = 46641;
    // A step button pressed sooner than this after the last one waits in the idle
    // cycle, so steps reach the engine at most this often without blocking.
    static constexpr std::int64_t kStepSpacingMicroseconds = 300000;

    // A pane at x, y that the window never places itself: it shows `livePane()` (and
    // the Stack page's pane) as its sub-pages. Registers with the master's learn
    // manager and with the owner's idle cycle.
    LiveStackPane(DadudOzuduv* master, int x, int y, GOControlListener* owner, const kit::Color& black,
                  const kit::Color& grey, const kit::Color& stackColour);
    ~LiveStackPane() override;

    LivePane* livePane() const { return livePane_; }
    MuteSoloButtons* muteSolo() const { return muteSolo_.get(); }
    GOPane* muteSoloPane() const { return muteSoloPane_; }
    DadudOzuduv* master() const { return master_; }
    InputMapper* mapper() const { return mapper_; }
    std::mutex& mutex() { return mutex_; }
    // The part names as shown ("Unnamed" for none).
    const std::string& partName(int part) const;

    // The position of the last part button switched on (0 at first).
    int currentLivePosition() const { return currentPosition_; }
    void setCurrentLivePosition(int position) { currentPosition_ = position; }

    // Order map s (0 single, 1 dual): the position of part p's button, and the part
    // at a position.
    int positionOfPart(int s, int part) const;
    int partAtPosition(int s, int position) const;
    // 0 while the Live pane shows the single view, 1 for the dual view.
    int shownView() const;
    LivePartListView* view(int s) const;

    // "Unnamed" for a null or empty name; both views and the Stack pane follow.
    void setPartName(int part, const char* name);
    // Moves each part's mute and solo button to the row its part stands in.
    void placeMuteSolo();
    // Every shortcut label again, and the views redrawn.
    void learnsChanged();
    void learnChanged(int target, MidiLearn* learn, MidiLearnManager* manager, int flag) override;
    // A dragged part button from `position` was released on `target`: true when it
    // was another part button and the part moved there.
    bool dropPartButton(int position, kit::View* target);
    // Order map s packed as eight 3-bit positions (part p in bits 3p .. 3p + 2): the
    // form a reorder's undo step keeps before and after.
    int orderWord(int s) const;
    // An undo or redo of a reorder: order map s set from the packed form, and the
    // buttons, rows and mute and solo buttons placed after it. False (nothing
    // changed) for a value that is no whole order.
    bool applyOrderStep(int s, float value);
    // View s's texts and rows from order map s as the mapper holds it.
    void showOrder(int s);
    // Swaps the parts at positions i and j of the shown view.
    void swapPositions(int i, int j);
    // The Live side of a parameter change the window shows.
    void setParameter(std::int32_t index, float value) override;
    // Lets every drag go on and acts on the release only.
    std::int32_t textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t callbackId, double x,
                                   double y, double dx, double dy, kit::View* view, std::int32_t startX,
                                   std::int32_t startY, std::int32_t reserved) override;

    // A step button's change: passed on at once, or kept for the idle cycle while
    // the last step is closer than kStepSpacingMicroseconds.
    void passStepChange(kit::Control* control);
    int waitingSteps() const { return waitingCount_; }
    // The clock the spacing is measured on (microseconds, steady): can be replaced.
    void setStepClock(std::int64_t (*clock)()) { stepClock_ = clock; }
    // Passes on the waiting step changes that are due; run by the idle cycle.
    void runWaitingSteps();

    // Sends a notice control up the owner chain (its attribute -12 holds `sender`).
    void sendNotice(std::int32_t tag, GOPane* sender);
    // The order-changed notices sent so far.
    int orderNotices() const { return orderNotices_; }

    // ---- the Stack page
    StackPane* stackPane() const { return stack_; }
    // Fits the stack's overlaps, then lays out every part's shape from the
    // published zones and marks the bars for redrawing.
    void refreshStack();
    // The held notes and velocities and the Stack controller's last value, shown
    // as the Stack page's activity markers; run by the window's idle cycle.
    void showStackActivity();
    // The Stack page's controls (undo suspended for the whole run), then as a pane.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    // ---- editing the stack
    // The master parameters the bar menu sends.
    static constexpr std::int32_t kPanicParameter = 91;
    static constexpr std::int32_t kFirstLatchParameter = 129;
    static constexpr std::int32_t kFirstTriggerParameter = 146;
    // The part of row b under the point (parent coordinates of the row), -1 for none,
    // or -2 with insideOnly when the point lies above or below the row; *handle gets
    // what the point grips (0 when no part is found). On the flat top 8 pixels away
    // from both ramp ends the whole part is gripped; otherwise the upper half grips
    // the nearest ramp end and the lower half the nearest edge, ties to the lower part.
    int stackHitTest(int row, const kit::Point& point, bool insideOnly, int* handle) const;
    // The editor's copy of part p's record.
    StackZone stackZone(int part) const;
    // One drag step of `part` by `steps` values from the values remembered at the press:
    // the record is changed on a copy, clamped, its neighbours fitted, and the result
    // published whole; then the views follow.
    void dragStackPart(int part, int handle, int steps, int startValue, int startRight);
    // The bar menu's command c, chosen on the row view at the point (window position).
    void stackMenuCommand(kit::View* rowView, int command, const kit::Point& point);
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    // Puts the part on the bar (keeping its range and ramps), or takes it away.
    void placePartOnBar(int part, int bar);
    void removePartFromStack(int part);
    // The stack from a "StackRamps" element (the name "Unnamed" when it has none).
    void replaceStack(XmlElement& element);
    // A behaviour parameter changed: block B (0 single, 1 and 2 the dual hands),
    // parameter j of the block. Sets the learn flags of the block's part triggers,
    // recolours and relabels as the parameter asks.
    void behaviourChanged(int block, int j);

    const char* getTypeName() const override { return "LiveStackPane"; }

private:
    // One undo step (token 404) from `before` to the order map s holds now.
    void recordOrderStep(int s, int before);
    void stackParameter(std::int32_t index, float value);
    // Sets a choice parameter of the master again when it is not exactly choice c.
    void snapChoice(std::int32_t index, float value, int c);
    // Both Live views' order-dependent controls, the stack, and the redraws.
    void refreshAfterStackEdit();
    float masterParameter(std::int32_t index) const;

    struct StepIdle : IdleClient {
        LiveStackPane* pane = nullptr;
        void idle() override { pane->runWaitingSteps(); }
    };
    StepIdle stepIdle_;

    DadudOzuduv* master_;
    InputMapper* mapper_;
    int x_;
    int y_;
    kit::Color black_;
    kit::Color grey_;
    kit::Color stackColour_;
    std::mutex mutex_;
    std::unique_ptr<MuteSoloButtons> muteSolo_;
    GOPane* muteSoloPane_ = nullptr;
    LivePane* livePane_ = nullptr;
    StackPane* stack_ = nullptr;
    std::string names_[kParts];
    int currentPosition_ = 0;
    bool learning_ = false;
    bool idling_ = false;
    int orderNotices_ = 0;

    // Step changes waiting for the idle cycle: tag and value, in arrival order.
    static constexpr int kWaitingCapacity = 16;
    std::int32_t waitingTags_[kWaitingCapacity] = {};
    float waitingValues_[kWaitingCapacity] = {};
    int waitingCount_ = 0;
    std::int64_t lastStepMicros_ = 0;
    std::int64_t (*stepClock_)() = nullptr;
};
