#pragma once
// The transposition menu of the editor's panes: 49 entries from "+24 " down to "-24 "
// with step buttons beside it. Entry i stands for 24 - i semitones; the value sent
// is the normalised value of the entry's index (indexToParameterValue), which a
// pane turns back with parameterValueToIndex.
#include "SteppersAndContextMenus.h"

class SemitoneMenu : public SteppedPopupMenu {
public:
    static constexpr std::int32_t kEntryCount = 49;
    static constexpr std::int32_t kZeroIndex = 24;

    // stepperKind as SteppedPopupMenu takes it (the panes pass 1 or -1); null
    // bitmaps give the default step buttons. The last argument is unused.
    SemitoneMenu(double x, double y, GOControlListener* owner, std::int32_t tag, double width,
                 std::int32_t stepperKind, kit::Bitmap* upper, kit::Bitmap* lower, void* unused = nullptr);
    const char* getTypeName() const override { return "SemitoneMenu"; }

    // The semitones of an entry index (24 - index).
    static std::int32_t semitonesOfIndex(std::int32_t index) { return kZeroIndex - index; }
};
