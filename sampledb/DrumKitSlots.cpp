/*
 * Translates kit slot numbers into piece types, drums and articulations, and into display names.
 * One table of first slots defines the ranges of the types; the name functions first find the type
 * and then index that type's name table by the distance from its first slot, so the tables and the
 * ranges must change together.
 */
#include "DrumKitSlots.h"

#include "SimpleString.h"

namespace {

const char* const kTypeNames[] = {"SideStick", "Snare", "Kick", "Tom", "Cymbal", "HiHat"};
// The seventh number is no type but the end of the last range, so that type t covers
// kFirstSlots[t] up to kFirstSlots[t + 1] - 1; hi-hat is 41 to 53.
const int kFirstSlots[] = {0, 2, 7, 9, 25, 41, 54};
const char* const kTomSuffixes[] = {" 1", " 2", " 3", " 4"};
const char* const kCymbalSuffixes[] = {" Crash", " Ride", " China", " Splash", " Other"};
const char* const kSideNames[] = {"A", "B"};
const char* const kSnareNames[] = {"A", "B", "Buzz", "Flam", "Other"};
const char* const kKickNames[] = {"A", "B"};
const char* const kTomArticulations[] = {"Hit", "Flam", "Rimshot", "Other"};
const char* const kCymbalArticulations[] = {"Hit", "Bell", "Choke", "Other"};
const char* const kHiHatNames[] = {"Effect", "Extra Tight", "Closed", "Open 25%", "Medium", "Open 75%", "Open",
                                   "Almost Totally Sep", "Totally Separated", "Pedal", "Pea Soup", "Choke", "Other"};

// Slots of a type with four articulations per drum from `first` on.
int articulatedSlotInfo(int slot, int first, int* outArticulation, int* outDrum)
{
    // Sixteen slots are four drums of four articulations. Tom slot 14 lies 5 past 9: 5 % 4 = 1 is
    // the flam, 5 / 4 = 1 the second tom.
    if (slot < first || slot >= first + 16)
        return 0;
    if (outArticulation) {
        *outArticulation = (slot - first) % 4;
        if (outDrum)
            *outDrum = (slot - first) / 4;
    }
    return 1;
}

} // namespace

int pieceTypeForSlot(int slot)
{
    for (int type = 0; type < 6; ++type) {
        if (slot >= kFirstSlots[type] && slot < kFirstSlots[type + 1])
            return type;
    }
    return -1;
}

int firstSlotOfPieceType(int type)
{
    return type >= 0 && type < 6 ? kFirstSlots[type] : -1;
}

int tomSlotInfo(int slot, int* outArticulation, int* outTom)
{
    return articulatedSlotInfo(slot, 9, outArticulation, outTom);
}

int cymbalSlotInfo(int slot, int* outArticulation, int* outCymbal)
{
    return articulatedSlotInfo(slot, 25, outArticulation, outCymbal);
}

void pieceTypeName(int type, SimpleString& out, int subKind)
{
    if (type < 0 || type >= 6)
        return;
    out.append(kTypeNames[type]);
    // A sub-kind outside the table leaves the plain type name; other types ignore it.
    if (type == 3 && subKind >= 0 && subKind < 4)
        out.append(kTomSuffixes[subKind]);
    else if (type == 4 && subKind >= 0 && subKind < 5)
        out.append(kCymbalSuffixes[subKind]);
}

void drumPieceName(int slot, SimpleString& out)
{
    int articulation = 0;
    int drum = 0;
    // The type found here bounds the indexes below: slot 4 is a snare, 4 - 2 = 2 gives
    // "Snare-Buzz". Drums count from 0 but are shown from 1, so slot 14 reads "Tom-2-Flam".
    switch (pieceTypeForSlot(slot)) {
    case 0:
        out.append("Side-");
        out.append(kSideNames[slot]);
        break;
    case 1:
        out.append("Snare-");
        out.append(kSnareNames[slot - 2]);
        break;
    case 2:
        out.append("Kick-");
        out.append(kKickNames[slot - 7]);
        break;
    case 3:
        tomSlotInfo(slot, &articulation, &drum);
        out.appendFormat("Tom-%d-", drum + 1);
        out.append(kTomArticulations[articulation]);
        break;
    case 4:
        cymbalSlotInfo(slot, &articulation, &drum);
        out.appendFormat("Cym-%d-", drum + 1);
        out.append(kCymbalArticulations[articulation]);
        break;
    case 5:
        out.append("HiHat-");
        out.append(kHiHatNames[slot - 41]);
        break;
    default:
        out.append("(Unnamed)");
        break;
    }
}
