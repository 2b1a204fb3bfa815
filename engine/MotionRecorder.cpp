#include "MotionRecorder.h"

MotionRecorder::MotionRecorder()
{
    // Filled to capacity once and emptied again: the room stays.
    for (int i = 0; i < kListCapacity; ++i) {
        xValues.add(0.0f);
        yValues.add(0.0f);
        entries.add(0);
    }
    xValues.clear();
    yValues.clear();
    entries.clear();
}
