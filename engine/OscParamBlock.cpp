/*
 * Answers the short key or display name of a place in the oscillator group. The name request first
 * looks for the two embedded blocks, harmonics and organ, and passes them an index counted from
 * their own first place and a longer prefix. What remains is either left unnamed, when the feature
 * word is zero, or looked up by the base class in the one list shared by all oscillator blocks.
 */
#include "OscParamBlock.h"

#include "HarmonicsParamBlock.h"
#include "OrganSettings.h"
#include "SimpleString.h"

#include <iterator>

namespace {

// Each row holds the place, the short key and the display name. Patch files and modulation targets
// use the keys, so changing one cuts off what was stored under it. Places 32 to 78 and 102 to 149
// have no row.
const NamedPlace kNamed[] = {
    {0, "type", "OscType"},
    {1, "level", "Level"},
    {2, "ql", "Voice Mixer Left"},
    {3, "qlr", "Voice Mixer Left Ramp"},
    {4, "qrr", "Voice Mixer Right Ramp"},
    {5, "qr", "Voice Mixer Right"},
    {6, "tune", "CoarsePitch"},
    {7, "tuneFine", "FinePitch"},
    {8, "fineScl", "FineScale"},
    {9, "semi", "TuneSemi"},
    {10, "portAct", "GlideOn/Off"},
    {11, "pan", "Pan"},
    {12, "oct", "TuneOctave"},
    {13, "port", "Glide"},
    {14, "pdepth", "Shape"},
    {15, "pwidth", "Symmetry"},
    {16, "modint", "FMFrequency"},
    {17, "moddepth", "FMDepth"},
    {18, "hrdsnc", "HardSync"},
    {19, "reptch", "KeyTrack On/Off"},
    {20, "spha", "SynthPhase"},
    {21, "sana", "Synth Analog"},
    {22, "atrm", "Amplitude"},
    {23, "ssesy", "Start Slope Synth"},
    {24, "sses", "Start Slope"},
    {25, "vmt", "Voice Multiplier Type"},
    {26, "vma", "Multiplier"},
    {27, "csshdamp", "CS ShapeDamp"},
    {28, "flTempl", "Flourish Template"},
    {29, "flSpd", "Flourish Speed"},
    {30, "flLoop", "Flourish Looped"},
    {31, "tps", "Toggle Pitch/Sync"},
    // FM, ring modulation and unison.
    {79, "fm", "FMOn/Off"},
    {80, "fmkt", "FM KeyTrack"},
    {81, "fmwf", "FMWaveform"},
    {82, "fmscl", "FMScale"},
    {83, "fmpd", "FMShape"},
    {84, "fmpw", "FMPulseWidth"},
    {85, "fmhs", "FMHardSync"},
    {86, "am", "Ring On/Off"},
    {87, "ampd", "AMShape"},
    {88, "ampw", "AMPulseWidth"},
    {89, "amhs", "AMHardSync"},
    {90, "AMmodint", "Ring Freq"},
    {91, "AMmoddepth", "Ring Depth"},
    {92, "amkt", "RingKeyTrack"},
    {93, "amwf", "RingWaveform"},
    {94, "amscl", "AMScale"},
    {95, "ucnt", "UniDepth"},
    {96, "udpth", "UniDetune"},
    {97, "uwdth", "UniSpread"},
    {98, "udprg", "UniDRange"},
    {99, "uoct", "UniOctave"},
    {100, "udrft", "UniDrift"},
    {101, "uvps", "PhaseSync"},
    // Granular synthesis.
    {150, "gran", "GranDepth"},
    {151, "ngrains", "GranInten"},
    {152, "grain3", "GranGrains"},
    {153, "grain4", "GranDetune"},
    {154, "grain5", "GranGliding"},
    {155, "grain6", "GranSmoothing"},
    {156, "granSprd", "GranSpread"},
    {157, "granMix", "GranInterval"},
    {158, "granPDir", "GranPitchDir"},
    {159, "granPAccum", "GranPitchAccum"},
    {160, "granExp", "GranExpand"},
    {161, "granPos", "GranPosition"},
    {162, "granTrg", "GranTrigger"},
    {163, "eiFrLoc", "GranEIFrLoc"},
    {164, "granV1", "GranV1"},
};

constexpr int kFeatureFirst = 79;  // FM onwards: named only with features

} // namespace

GroupNameLists& OscParamBlock::lists()
{
    // Created on the first call, once even if threads race for it, and never deleted, so the
    // returned reference holds until the process ends.
    static GroupNameLists* made = new GroupNameLists(kParameterCount, kNamed, int(std::size(kNamed)));
    return *made;
}

OscParamBlock::OscParamBlock(uint32_t features)
    : GroupParamBlock(kParameterCount, &OscParamBlock::lists), featureWord(features)
{
    setName("Osc");
}

const char* OscParamBlock::getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix)
{
    // Scratch text for extendPrefix; it lives until the return, so a prefix built in it lasts
    // through the nested call.
    SimpleString room(SimpleString::reserve256);
    // Index 110 becomes place 8 of the harmonics block. With a zero feature word this branch is
    // skipped and 102 to 148 end in the unnamed case below.
    if (featureWord != 0 && index >= kHarmonicsFirst && index <= kHarmonicsLast) {
        HarmonicsParamBlock harmonics;
        return harmonics.getParameterName(index - kHarmonicsFirst, out, useShortKey,
                                          extendPrefix(prefix, "Harm", room));
    }
    // The organ does not depend on the feature word: 32 to 60 become its places 0 to 28 either
    // way.
    if (index >= kToneFirst && index <= kToneLast) {
        OrganSettings organ;
        return organ.getParameterName(index - kToneFirst, out, useShortKey, extendPrefix(prefix, "Tone", room));
    }
    // Covers 79 to 164 in one go, gaps included. An index outside the group goes on to the base
    // class.
    if (featureWord == 0 && index >= kFeatureFirst && index < kParameterCount) {
        // Unnamed without the features: the prefix alone, as for any unnamed place.
        out.assign(prefix ? prefix : "");
        return out.text();
    }
    return GroupParamBlock::getParameterName(index, out, useShortKey, prefix);
}
