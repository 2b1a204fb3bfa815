// Whole-track operations of a MIDI file (join, split, absorb, numbering,
// pairing) and its timing (the tick-to-seconds map and the durations).
#include "Midi_NEW_File.h"

#include <iostream>

namespace {

// Rearranges the file's tracks and works out event times from them. Joining and splitting hand the
// same event objects from old tracks to new ones, while absorbing copies them. Steps that compare
// ticks switch to absolute ticks first and restore delta ticks before returning. Time queries use
// a cached tick-to-seconds map, built on demand; building it also stamps each event with its
// seconds, which the total duration reads.
void smfTrackWarning(int trackIndex)
{
    std::cerr << "Warning: track " << trackIndex << " does not exist." << std::endl;
}

} // namespace

void Midi_NEW_File::joinAllTracks()
{
    if (isJoined())
        return;
    // A single track counts as joined already, so only the mode changes: its events are not sorted
    // and the time map stays.
    if (getTrackCount() == 1) {
        trackMode_ = 1;
        return;
    }
    int total = 0;
    for (MidiTrack* t : tracks_)
        total += t->size();
    bool wasDelta = isDeltaTicks();
    if (wasDelta)
        convertToAbsoluteTicks();
    MidiTrack* joined = new MidiTrack(static_cast<int>(total * 0.1 + total + 32));
    for (MidiTrack* t : tracks_) {
        for (int i = 0; i < t->size(); ++i)
            joined->appendOwned(&t->at(i));
        // The events now belong to the joined track; without detaching, deleting the old track
        // would free them too.
        t->detachAll();
        delete t;
    }
    tracks_.assign(1, joined);
    timeMapValid_ = false;
    timeMap_.clear();
    // Sorting must come before the return to delta ticks: tracks holding 0, 480 and 240 are joined
    // as 0, 480, 240, which would give a delta of -240.
    joined->sortByTime();
    if (wasDelta)
        convertToDeltaTicks();
    trackMode_ = 1;
}

void Midi_NEW_File::splitByTrackNumber()
{
    if (isSplit() || tracks_.empty())
        return;
    bool wasDelta = isDeltaTicks();
    if (wasDelta)
        convertToAbsoluteTicks();
    MidiTrack* joined = tracks_[0];
    int largest = 0;
    for (int i = 0; i < joined->size(); ++i)
        if (joined->at(i).track > largest)
            largest = joined->at(i).track;
    if (joined->size() == 0 || largest == 0) {
        if (wasDelta)
            convertToDeltaTicks();
        return;
    }
    // The largest track number sets the count: events on tracks 0 and 3 give four tracks, two of
    // them empty. Scanning the joined track from the front keeps the event order.
    std::vector<MidiTrack*> split;
    split.reserve(static_cast<size_t>(largest) + 1);
    for (int i = 0; i <= largest; ++i)
        split.push_back(new MidiTrack());
    for (int i = 0; i < joined->size(); ++i) {
        MidiEvent& e = joined->at(i);
        split[static_cast<size_t>(e.track > 0 ? e.track : 0)]->appendOwned(&e);
    }
    joined->detachAll();
    delete joined;
    tracks_.swap(split);
    if (wasDelta)
        convertToDeltaTicks();
    trackMode_ = 0;
}

// Track 0 takes the events without a channel (empty, system and meta events), and channel nibble n
// goes to track n + 1. A largest nibble of 3 gives five tracks, and an event with status 0x93
// lands in track 4.
void Midi_NEW_File::splitByChannel()
{
    joinAllTracks();
    bool wasDelta = isDeltaTicks();
    if (wasDelta)
        convertToAbsoluteTicks();
    MidiTrack* joined = tracks_[0];
    int largest = 0;
    for (int i = 0; i < joined->size(); ++i) {
        const MidiEvent& e = joined->at(i);
        if (!e.isEmpty() && e[0] <= 0xEF && (e[0] & 0x0F) > largest)
            largest = e[0] & 0x0F;
    }
    std::vector<MidiTrack*> split;
    for (int i = 0; i < largest + 2; ++i)
        split.push_back(new MidiTrack());
    for (int i = 0; i < joined->size(); ++i) {
        MidiEvent& e = joined->at(i);
        if (e.isEmpty() || e[0] >= 0xF0)
            split[0]->appendOwned(&e);
        else
            split[static_cast<size_t>((e[0] & 0x0F) + 1)]->appendOwned(&e);
    }
    joined->detachAll();
    delete joined;
    tracks_.swap(split);
    if (wasDelta)
        convertToDeltaTicks();
    trackMode_ = 0;
}

void Midi_NEW_File::absorbTrack(int target, int source)
{
    int count = getTrackCount();
    if (target == source || target < 0 || source < 0 || target >= count || source >= count)
        return;
    bool wasDelta = isDeltaTicks();
    if (wasDelta)
        convertToAbsoluteTicks();
    MidiTrack& t = *tracks_[static_cast<size_t>(target)];
    MidiTrack& s = *tracks_[static_cast<size_t>(source)];
    MidiTrack* merged = new MidiTrack(t.size() + s.size());
    for (int i = 0; i < t.size(); ++i)
        merged->appendCopy(t.at(i));
    for (int i = 0; i < s.size(); ++i) {
        merged->appendCopy(s.at(i));
        merged->last().track = target;
    }
    merged->sortByTime();
    // The target is replaced before the erase, because erasing shifts the positions after the
    // source. The references t and s dangle from here on.
    delete tracks_[static_cast<size_t>(target)];
    tracks_[static_cast<size_t>(target)] = merged;
    delete tracks_[static_cast<size_t>(source)];
    tracks_.erase(tracks_.begin() + source);
    // Tracks after the source moved down by one, so their events are renumbered; with target 2 and
    // source 0 the merged track itself ends at 1.
    for (int i = source; i < getTrackCount(); ++i) {
        MidiTrack& moved = *tracks_[static_cast<size_t>(i)];
        for (int j = 0; j < moved.size(); ++j)
            moved.at(j).track = i;
    }
    if (wasDelta)
        convertToDeltaTicks();
}

// Counts without splitting: when joined, the largest track number plus one, so an empty joined
// track gives 1.
int Midi_NEW_File::trackCountWhenSplit() const
{
    if (isSplit())
        return getTrackCount();
    int largest = 0;
    if (!tracks_.empty()) {
        const MidiTrack& joined = *tracks_[0];
        for (int i = 0; i < joined.size(); ++i)
            if (joined.at(i).track > largest)
                largest = joined.at(i).track;
    }
    return largest + 1;
}

int Midi_NEW_File::splitTrackOf(int trackIndex, int eventIndex) const
{
    if (isJoined())
        return track(trackIndex).at(eventIndex).track;
    return trackIndex;
}

int Midi_NEW_File::splitTrackOf(int eventIndex) const
{
    if (isJoined())
        return track(0).at(eventIndex).track;
    return 0;
}

// Numbering runs on across tracks: each starts from the value the one before returned, the first
// from 1.
int Midi_NEW_File::numberAllEvents()
{
    int next = 1;
    for (MidiTrack* t : tracks_)
        next = t->numberEvents(next);
    return next;
}

int Midi_NEW_File::numberTrackEvents(int trackIndex, int first)
{
    if (trackIndex < 0 || trackIndex >= getTrackCount()) {
        smfTrackWarning(trackIndex);
        return first;
    }
    return tracks_[static_cast<size_t>(trackIndex)]->numberEvents(first);
}

void Midi_NEW_File::resetAllSequenceNumbers()
{
    for (MidiTrack* t : tracks_)
        t->resetSequenceNumbers();
}

void Midi_NEW_File::resetTrackSequenceNumbers(int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= getTrackCount()) {
        smfTrackWarning(trackIndex);
        return;
    }
    tracks_[static_cast<size_t>(trackIndex)]->resetSequenceNumbers();
}

void Midi_NEW_File::removeAllEmptyEvents()
{
    for (MidiTrack* t : tracks_)
        t->removeEmptyEvents();
}

int Midi_NEW_File::pairAllNotes()
{
    int pairs = 0;
    for (MidiTrack* t : tracks_)
        pairs += t->pairNotes();
    notesPaired_ = true;
    return pairs;
}

void Midi_NEW_File::unpairAllNotes()
{
    for (MidiTrack* t : tracks_)
        t->unpairAll();
    notesPaired_ = false;
}

void Midi_NEW_File::rebuildTimeMap()
{
    if (ticksPerQuarter_ <= 0) {
        // No tick length without a division: the map stays invalid.
        timeMapValid_ = false;
        timeMap_.clear();
        return;
    }
    bool wasDelta = isDeltaTicks();
    if (wasDelta)
        convertToAbsoluteTicks();

    // Every track is left sorted by time; the events of all tracks are merged
    // in a separate view, so the file keeps its tracks as they are.
    int total = 0;
    for (MidiTrack* t : tracks_) {
        t->sortByTime();
        total += t->size();
    }
    // The view only borrows the events and must be detached before it goes out of scope, or they
    // would be freed twice.
    MidiTrack view(total);
    for (MidiTrack* t : tracks_)
        for (int i = 0; i < t->size(); ++i)
            view.appendOwned(&t->at(i));
    view.sortByTime();

    timeMap_.clear();
    timeMap_.reserve(static_cast<size_t>(total) + 10);
    // Until a tempo event the rate is 120 quarters a minute: with 120 ticks per quarter a tick
    // lasts 60 / 14400 s, so 240 ticks last 1 s.
    double secondsPerTick = 60.0 / (ticksPerQuarter_ * 120.0);
    double running = 0.0;
    int previousTick = 0;
    for (int i = 0; i < view.size(); ++i) {
        MidiEvent& e = view.at(i);
        e.seconds = running;
        // One entry is made per distinct tick, and events that share it get the same seconds. The
        // first event adds one in any case, counted from tick 0.
        if (i == 0 || e.tick > previousTick) {
            running += static_cast<double>(e.tick - static_cast<double>(previousTick)) * secondsPerTick;
            e.seconds = running;
            timeMap_.push_back({e.tick, running});
            previousTick = e.tick;
        }
        // Changed only after the event has its own time, so a tempo applies to later ticks.
        if (e.isTempo())
            secondsPerTick = e.secondsPerTick(ticksPerQuarter_);
    }
    view.detachAll();

    if (wasDelta)
        convertToDeltaTicks();
    timeMapValid_ = true;
}

// One search serves both directions, as the map is ordered by ticks and by seconds alike. The
// result is -1 when there is no map or the value lies outside it.
double Midi_NEW_File::interpolate(double value, bool fromTicks)
{
    if (!timeMapValid_)
        rebuildTimeMap();
    if (!timeMapValid_ || timeMap_.empty())
        return -1.0;
    auto key = [fromTicks](const TimeMapEntry& e) { return fromTicks ? static_cast<double>(e.tick) : e.seconds; };
    auto answer = [fromTicks](const TimeMapEntry& e) { return fromTicks ? e.seconds : static_cast<double>(e.tick); };

    // Halving search for the last entry whose key is not above the value.
    size_t lo = 0, hi = timeMap_.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (key(timeMap_[mid]) <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0 && key(timeMap_[lo - 1]) == value)
        return answer(timeMap_[lo - 1]);
    if (value < 0.0 || value > key(timeMap_.back()) || lo == 0 || lo == timeMap_.size())
        return -1.0;
    const TimeMapEntry& a = timeMap_[lo - 1];
    const TimeMapEntry& b = timeMap_[lo];
    // For entries (0, 0.0) and (480, 2.0), tick 240 gives 0.0 + 2.0 / 480 * 240 = 1.0. The key of
    // b is above the value and that of a below it, so the divisor is not zero.
    return answer(a) + (answer(b) - answer(a)) / (key(b) - key(a)) * (value - key(a));
}

double Midi_NEW_File::secondsOfEvent(int trackIndex, int eventIndex)
{
    // Read before the query, which may rebuild the map and sort the track, after which the index
    // could mean another event.
    int tick = track(trackIndex).at(eventIndex).tick;
    return secondsAtTick(tick);
}

double Midi_NEW_File::secondsAtTick(int tick)
{
    return interpolate(static_cast<double>(tick), true);
}

double Midi_NEW_File::tickAtSeconds(double seconds)
{
    return interpolate(seconds, false);
}

// Looks only at the last event of each track, so the tracks must be in time order; without events
// the result is 0.
int Midi_NEW_File::totalTicks()
{
    bool wasDelta = isDeltaTicks();
    if (wasDelta)
        convertToAbsoluteTicks();
    int largest = 0;
    for (MidiTrack* t : tracks_)
        if (t->size() > 0 && t->last().tick > largest)
            largest = t->last().tick;
    if (wasDelta)
        convertToDeltaTicks();
    return largest;
}

double Midi_NEW_File::totalQuarters()
{
    if (ticksPerQuarter_ == 0)
        return 0.0;
    return static_cast<double>(totalTicks()) / ticksPerQuarter_;
}

// Uses the seconds stamped on each track's last event. No map or no events gives -1.
double Midi_NEW_File::totalSeconds()
{
    if (!timeMapValid_)
        rebuildTimeMap();
    if (!timeMapValid_)
        return -1.0;
    double largest = -1.0;
    for (MidiTrack* t : tracks_)
        if (t->size() > 0 && t->last().seconds > largest)
            largest = t->last().seconds;
    return largest;
}
