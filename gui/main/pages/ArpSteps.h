#pragma once
// The arpeggiator page's own picture of the pattern: one record per step (off, a note
// that starts there, or a tie that carries the note before on), the conversions between
// those records and the engine's pattern sequence, the step menu's modifier codes and
// their looks, and the reorderings of the edit menu. Nothing here touches a view or the
// engine, so each rule can be checked on its own.
#include "PointerArray.h"

#include <cstdint>
#include <functional>
#include <vector>

class SliceSequence;

enum ArpStepKind : int { kArpStepOff = 0, kArpStepNote = 1, kArpStepTie = 2 };

struct ArpStep {
    int kind = kArpStepOff;
    int velocity = 127;
    int modifier = 0;
    // How far into its step the note starts, in steps.
    float startOffset = 0.0f;
    // The note's length correction at its end, in steps (negative: shorter).
    float endOffset = 0.0f;
    // Below 0: no slide.
    float slide = -1.0f;

    void clear() { *this = ArpStep(); }
    bool hasSlide() const { return slide >= 0.0f; }
};

// The owned step records. Reading step i appends new records until there is one, so any
// index can be read.
class ArpStepList {
public:
    static constexpr int kSteps = 32;

    ArpStepList() = default;
    ~ArpStepList();
    ArpStepList(const ArpStepList&) = delete;
    ArpStepList& operator=(const ArpStepList&) = delete;

    ArpStep& at(int i);
    ArpStep* record(int i) { return &at(i); }
    int count() const { return records_.count(); }
    // Steps 0 .. n - 1 become the given records, which must be those same records in
    // another order; the records from n on are freed, so they read as new ones.
    void reorder(const std::vector<ArpStep*>& order);
    // Moves the records (not their values) of steps 0 .. n - 1 one place: left sends the
    // first to the end, right the last to the front.
    void rotate(int n, bool left);
    // Every record back to its new values.
    void clearAll();

private:
    PointerArray records_;
};

// The length of one step in ticks as the pattern is written: floor(beats x tpq + 0.5).
int arpStepTicks(double stepBeats, double ticksPerQuarter);

// The records written as the engine's pattern: 32 steps and the end marker. Steps from
// `length` on keep their data with their velocity marked + 3000, so that a longer
// pattern brings them back.
void arpStepsToSequence(ArpStepList& steps, double stepBeats, float ticksPerQuarter, int length,
                        SliceSequence& sequence);
// The records read back from a pattern (records 0 .. 31 cleared first; a longer pattern
// reads into records beyond 31).
void arpLoadStepsFromSequence(ArpStepList& steps, double stepBeats, const SliceSequence& sequence);

// ---- the step menu: 119 entries, "None" and five submenus
enum : int {
    kArpEntryNone = 0,
    kArpEntryTransposeFirst = 1,   // "+24" .. "-24"
    kArpEntrySlideFirst = 50,      // "+24" .. "-24"
    kArpEntryChordFirst = 99,
    kArpEntryHiLowFirst = 108,
    kArpEntryDividerFirst = 110,
    kArpEntryCount = 119,
};
// The step menu's top entries, by position.
enum : int { kArpMenuNone = 0, kArpMenuTranspose, kArpMenuSlide, kArpMenuChords, kArpMenuHiLow, kArpMenuDividers };
const char* const* arpChordEntryTitles();    // 9
const char* const* arpHiLowEntryTitles();    // 2
const char* const* arpDividerEntryTitles();  // 9

// A chosen entry applied to a step's modifier and slide.
void arpApplyStepEntry(int entry, ArpStep& step);

// How a step's modifier shows on its menu.
struct ArpModifierLook {
    char label[8] = {};
    int entry = kArpEntryNone;
    // 0 transparent, 1 the pane's transpose colours, 2 the colours below.
    int colours = 0;
    std::uint8_t back[3] = {};
    std::uint8_t shadow[3] = {};
    bool slideBar = false;
    bool smallFont = false;
    // Above 0: the divider view with that many lines and the height style (0 full,
    // 1 rising, 2 falling).
    int dividerLines = 0;
    int dividerStyle = 0;
};
ArpModifierLook arpModifierLook(int modifier, float slide);

// The first n records in reverse order of their notes: a note with its ties stays in
// forward order as one group. Each record occurs once.
void arpCollectReversedGroups(ArpStepList& steps, int n, std::vector<ArpStep*>& out);

// Shuffles steps 0 .. n - 1, keeping each note with its ties in consecutive places.
// Up to 100 attempts; false when none succeeded (the steps stay as they were). `random`
// draws the numbers (taken modulo the room).
bool arpShuffleSteps(ArpStepList& steps, int n, const std::function<std::uint32_t()>& random);
