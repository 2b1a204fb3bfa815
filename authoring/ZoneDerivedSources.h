#pragma once
// New sound sources the zone editor derives from the instrument it edits (a
// duplicate, or one velocity slice), and what it writes back to the library:
// the zone map alone, or the zone map with its sampled instrument, offsets and all.
// Each takes the sample database's load mutex around the library changes.
#include "ZoneEditing.h"

class SampleDatabase;

namespace zone_editing {

// The instrument multisample of that name among the libraries of the sound-source
// folder, read with its samples into the database (which discovers the folder's
// libraries first); none when no library holds it.
InstrumentMultisample* loadLibraryInstrument(SampleDatabase& database, const char* soundsFolder, const char* name);

// The text after the last '/' or '\' of the sample's AudioFilePath (the whole
// path when it has neither).
const char* sampleFileName(const SampleWaveform* sample);

// False when there was no library, zone or sampled instrument to copy.
bool duplicateSoundSource(SampleDatabase* database, InstrumentMultisample* instrument,
                          const ZoneEditSelection& selection, const char* name);
enum DeriveResult { kDerived = 0, kNoLibrary = 1, kNothingToDerive = 2 };
DeriveResult createSoundSourceFromVelocity(SampleDatabase* database, InstrumentMultisample* instrument,
                                           const ZoneEditSelection& selection, const char* name);
// Writes the zone map file; false without a library holding the instrument.
bool saveZoneMap(SampleDatabase* database, InstrumentMultisample* instrument);
// Writes the zone map and the sampled instrument of the zone at the selection
// (the first zone's when the selection has none) with the samples' current
// values; false without zone or sampled instrument. The offsets are not committed here.
bool renderToSoundSource(SampleDatabase* database, InstrumentMultisample* instrument,
                         const ZoneEditSelection& selection);

} // namespace zone_editing
