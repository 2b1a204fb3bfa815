#pragma once
// What the musician learns after a render: the parts of the restored multi
// that hold a named patch or were sent notes, the MIDI channel each listens
// on and how many of the song's notes went to it, the notes on channels no
// part listens on, and whether the input mapper chose the parts instead of
// the channels.
#include <string>
#include <vector>

struct PartSummary {
    int number = 0;    // 0 for the first part
    std::string patch;  // empty for an unnamed patch (the built-in one)
    int channel = -1;  // 0 .. 15, or -1 when the multi names none
};

struct MultiSummary {
    std::vector<PartSummary> parts;  // every part, in order
    int mapMode = 0;
};

// From the plug-in's state text (a multi); false when it is no multi.
bool summarizeMulti(const std::string& stateText, MultiSummary& out);

// One line per part with a named patch or notes, one for the notes on
// channels no part listens on, and one when the mapper chose the parts.
// notesPerChannel: note-ons per channel.
std::vector<std::string> partReportLines(const MultiSummary& multi, const int (&notesPerChannel)[16]);
