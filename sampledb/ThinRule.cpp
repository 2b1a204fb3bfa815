/*
 * Holds the thinning choices and turns the pitch choice into a set of notes that keepsZone can
 * query. set, fillUnset, combineMinimum and the reading half of serialize rebuild that set when
 * they bring in a pitch choice of 2 or more. The fields are public, so code that assigns
 * pitchChoice directly has to call buildPitchSet itself, or keepsZone goes on answering from the
 * old notes.
 */
#include "ThinRule.h"

#include "XmlDocument.h"

namespace {

// Pitch classes of a major scale (the white keys for C).
bool thinRuleIsScaleClass(int pitchClass)
{
    switch (pitchClass) {
    case 0: case 2: case 4: case 5: case 7: case 9: case 11:
        return true;
    default:
        return false;
    }
}

// Start and step of the interval sets 27 .. 37 (index pitch - 27).
const int kThinRuleSetStart[11] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
const int kThinRuleSetStep[11] = {2, 3, 3, 4, 4, 5, 5, 7, 7, 12, 12};

} // namespace

ThinRule::ThinRule(bool withDefaults)
{
    if (withDefaults) {
        set(kLayersReachingRange, 28, 1, 1);
        velocityRange = 65;
    }
}

// The pitch set is copied, not rebuilt, because notes read from an element cannot be derived from
// pitchChoice.
ThinRule::ThinRule(const ThinRule& other)
    : velocityChoice(other.velocityChoice)
    , pitchChoice(other.pitchChoice)
    , roundRobins(other.roundRobins)
    , releaseRoundRobins(other.releaseRoundRobins)
    , legato(other.legato)
    , layerFlags(other.layerFlags)
    , velocityRange(other.velocityRange)
    , pitchSet(other.pitchSet)
{
}

ThinRule& ThinRule::operator=(const ThinRule& other)
{
    if (&other == this)
        return *this;
    velocityChoice = other.velocityChoice;
    pitchChoice = other.pitchChoice;
    roundRobins = other.roundRobins;
    releaseRoundRobins = other.releaseRoundRobins;
    legato = other.legato;
    layerFlags = other.layerFlags;
    velocityRange = other.velocityRange;
    pitchSet = other.pitchSet;
    return *this;
}

void ThinRule::set(int velocity, int pitch, int rounds, int legatoValue)
{
    velocityChoice = velocity;
    pitchChoice = pitch;
    roundRobins = rounds;
    legato = legatoValue;
    // Choices 0 and 1 leave the old notes in place: keepsZone ignores them for 0 and uses them for
    // 1.
    if (pitch > 1)
        buildPitchSet();
}

bool ThinRule::operator==(const ThinRule& other) const
{
    return velocityChoice == other.velocityChoice && pitchChoice == other.pitchChoice
        && roundRobins == other.roundRobins && legato == other.legato
        && velocityRange == other.velocityRange && layerFlags == other.layerFlags;
}

void ThinRule::setFlag(int bit, bool on)
{
    // The mask keeps the shift within the 32 bits of the word: bit 33 addresses bit 1, and -1
    // addresses bit 31.
    const uint32_t mask = 1u << (static_cast<unsigned>(bit) & 31u);
    if (on)
        layerFlags |= mask;
    else
        layerFlags &= ~mask;
}

bool ThinRule::isLayerEnabled(int bit) const
{
    return (layerFlags >> (static_cast<unsigned>(bit) & 31u)) & 1u;
}

bool ThinRule::keepsZone(int minPitch, int maxPitch) const
{
    // Decided before the set is looked at, since under this choice the set may be empty or left
    // over from an earlier one.
    if (pitchChoice == kAllPitches)
        return true;
    return pitchSet.containsInRange(minPitch, maxPitch, 0, 127);
}

void ThinRule::fillUnset(int velocity, int pitch, int rounds, int legatoValue)
{
    if (velocityChoice == 0)
        velocityChoice = velocity;
    if (pitchChoice == 0) {
        pitchChoice = pitch;
        if (pitch >= 2)
            buildPitchSet();
    }
    if (roundRobins == 0)
        roundRobins = rounds;
    if (legato == 1)
        legato = legatoValue;
}

void ThinRule::combineMinimum(const ThinRule& other)
{
    // 0 stands for all and is the smallest choice, so a rule that keeps everything wins over one
    // that thins.
    if (other.velocityChoice < velocityChoice)
        velocityChoice = other.velocityChoice;
    if (other.roundRobins < roundRobins)
        roundRobins = other.roundRobins;
    if (other.pitchChoice < pitchChoice) {
        pitchChoice = other.pitchChoice;
        if (pitchChoice >= 2)
            buildPitchSet();
    }
}

void ThinRule::buildPitchSet()
{
    const int n = pitchChoice;
    if (n < 2)
        return;
    pitchSet.clear();
    if (n <= 25) {
        // 2..13: a major scale, one semitone lower per step; 14..25: the same
        // scales read as natural minors (14 is C minor).
        const int shift = n <= 13 ? n - 2 : n - 5;
        // Choice 3 has shift 1, so note 11 gives (11 + 1) % 12 = 0 and B is the root. Choice 14
        // has shift 9, so note 0 falls on class 9, the sixth degree of the major scale, where its
        // natural minor begins.
        for (int note = 0; note < 127; ++note)
            if (thinRuleIsScaleClass((note + shift) % 12))
                pitchSet.addNote(note, 64, 0);
        return;
    }
    // Choice 26 keeps these values and gets the classes 0, 2, 4, 6, 8 and 10.
    int start = 0;
    int step = 2;
    if (n >= 27 && n <= 37) {
        // Choice 28 reads index 1: start 0 and step 3, so the classes 0, 3, 6 and 9.
        start = kThinRuleSetStart[n - 27];
        step = kThinRuleSetStep[n - 27];
    }
    // Steps start afresh in each octave: step 5 gives 0, 5, 10 and then 12, 17, 22. The last
    // octave begins at 120 and would run to 131, hence the limit of 127.
    for (int base = 0; base <= 120; base += 12)
        for (int pitchClass = start; pitchClass < 12; pitchClass += step)
            if (base + pitchClass <= 127)
                pitchSet.addNote(base + pitchClass, 64, 0);
}

// layerFlags is neither written nor read, so a rule keeps its own flags through a read. Reading
// does not use elementName; the caller passes the element already found.
void ThinRule::serialize(XmlElement& element, bool write, const char* elementName)
{
    if (write) {
        element.openTag(elementName);
        element.writeIntAttribute("ThinP", pitchChoice);
        element.writeIntAttribute("ThinV", velocityChoice);
        // The offset of 100 lets the reader tell this encoding from the old one, and lets 0 be
        // stored as 100.
        element.writeIntAttribute("ThinRR", roundRobins + 100);
        element.writeIntAttribute("ThinRelRR", releaseRoundRobins);
        element.writeIntAttribute("ThinL", legato);
        element.writeIntAttribute("ThinVelRange", velocityRange);
        element.endAttributes();
        if (pitchChoice != 0)
            pitchSet.readWriteXml(element, true);
        element.closeTag(elementName);
        return;
    }

    const int zero = 0;
    int rounds = 0;
    element.getIntAttribute("ThinRR", rounds, &zero);
    // A stored 102 means 2 round robins; an old 3 means 5 - 3 = 2 as well.
    if (rounds >= 100)
        roundRobins = rounds - 100;
    else if (rounds > 0)
        roundRobins = 5 - rounds;   // the old encoding
    else
        roundRobins = 0;            // 0, or a negative count no file ever held: all of them
    element.getIntAttribute("ThinV", velocityChoice, &zero);
    element.getIntAttribute("ThinP", pitchChoice, &zero);
    element.getIntAttribute("ThinL", legato, &zero);
    // Built before the stored notes are looked for, so that the set is there to fall back on.
    if (pitchChoice >= 2)
        buildPitchSet();
    const int defaultRange = 64;
    element.getIntAttribute("ThinVelRange", velocityRange, &defaultRange);
    // Stored notes replace the built set. A built choice without stored notes
    // keeps its set: an empty set would keep no zone and silence the sound.
    if (pitchChoice < 2 || NoteList::countStoredNotes(element) > 0)
        pitchSet.readWriteXml(element, false);
    // Same value as the field's initial one, unlike the other counts, which default to 0.
    const int one = 1;
    element.getIntAttribute("ThinRelRR", releaseRoundRobins, &one);
}
