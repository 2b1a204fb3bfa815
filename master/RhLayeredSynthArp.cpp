// Where the layered synth's note path reaches the arpeggiator: its reset at a
// played note, the pattern its voice's groove player plays, the restart by
// "ArpReset" and the modulated length and swing.
#include "RhLayeredSynth.h"

#include "GroovePlayer.h"

void RhLayeredSynth::resetArpeggiator()
{
}

void RhLayeredSynth::startArpeggiatorPattern(GroovePlayer& player, int phaseOffset)
{
    (void)player;
    (void)phaseOffset;
}

void RhLayeredSynth::restartArpeggiator()
{
}

void RhLayeredSynth::arpLengthChanged()
{
}

void RhLayeredSynth::arpSwingChanged()
{
}

int RhLayeredSynth::samplesToNextArpStep()
{
    return -1;
}
