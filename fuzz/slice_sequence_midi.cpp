// A Standard MIDI file dropped as a slice pattern: its notes become a slice sequence.
#include "FuzzSupport.h"
#include "SimpleString.h"
#include "SliceSequence.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SimpleString path(brastel::fuzz::inputFile(data, size, ".mid"));
    std::unique_ptr<SliceSequence> sequence(SliceSequence::fromMidiFile(path));
    if (sequence) {
        sequence->sortSteps(false);
        sequence->getLengthInBars(nullptr);
    }
    return 0;
}
