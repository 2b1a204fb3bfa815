#pragma once
// What the authoring tools read from the names of recordings: zone link names
// of the converter's output, kit and instrument sample names, velocity
// ranges, the names the audio export writes, and the EXS names of the
// separate and multichannel folder imports. Every warning is one line
// appended to the job's message text; a name that is refused costs only its
// own file, except in the EXS name check, whose refusals fail the import.
#include "SimpleString.h"

#include <cstdint>

class StringList;
struct ZoneRecord;

// Reads a zone link name ("36-47-1-127-bn40-rr02-cal1003-lev0950") into the
// record. False when the name has fewer than four pieces or no base-note
// piece (the record may then be partly written). Suspicious tuning and level
// values append their warning lines but are kept; key and velocity numbers
// are clamped to 0..127.
bool parseZoneName(const char* name, ZoneRecord& record, SimpleString& messages);

// The layer name of a microphone code ("OH" gives "Overhead Mics"). An
// unknown code is its own layer name and appends "Warning: unknown layer %s\n"
// with wholePiece.
void micLayerName(const char* code, const char* wholePiece, SimpleString& layerName, SimpleString& messages);

// True when 0 <= minimum <= maximum <= 127 and maximum >= 1.
bool isValidVelocityRange(std::int32_t minimum, std::int32_t maximum);

// A round-robin number as the names give it (counted from 1), stored from 0.
// A number below 1 is stored unchanged and appends the round-robin warning
// with the piece it came from.
std::int32_t storedRoundRobin(std::int32_t number, const char* piece, SimpleString& messages);

// What a kit sample name says ("xOH-Kick_1-aa-001_127-01.wav").
struct KitSampleName {
    SimpleString layerName;  // from the microphone code
    SimpleString stackName;  // the drum piece
    std::int32_t minVelocity = 0;
    std::int32_t maxVelocity = 0;
    std::int32_t roundRobin = 0;  // from 0
};
// False, with its line appended, for a name with fewer than five pieces or an
// invalid velocity range: the file is skipped.
bool parseKitSampleName(const char* fileName, KitSampleName& out, SimpleString& messages);

// What an instrument sample name in the plain form says
// ("Close-aa-001_127-01.wav", split at "-" and "_"). The layer code becomes
// the layer name unless one of layerValues (the instrument's "Layer"
// metadata) contains the code and a "-": then the text after that value's
// first "-" (the last such value wins).
struct PlainSampleName {
    SimpleString layerCode;
    SimpleString layerName;
    std::int32_t minVelocity = 0;
    std::int32_t maxVelocity = 0;
    std::int32_t roundRobin = 0;  // from 0
};
bool parsePlainSampleName(const char* fileName, const StringList* layerValues, PlainSampleName& out,
                          SimpleString& messages);

// The names the audio export gives a sample inside its bundle's or piece's
// folder (roundRobin counted from 1, extension without its dot).
void instrumentExportName(const char* stackName, std::int32_t minVelocity, std::int32_t maxVelocity,
                          std::int32_t roundRobin, const char* extension, SimpleString& out);
void kitExportName(const char* stackName, const char* slotName, std::int32_t minVelocity, std::int32_t maxVelocity,
                   std::int32_t roundRobin, const char* extension, SimpleString& out);

// The folder of a round robin (counted from 0) in the articulation import: "RR1", "RR2", ...
void roundRobinFolderName(std::int32_t roundRobin, SimpleString& out);

// Import modes of the EXS name check.
enum : std::int32_t { kImportWithSublayer = 0, kImportWithoutSublayer = 1, kImportMultichannel = 2 };

// One EXS file name of a separate or multichannel import. importMode is read
// (kImportMultichannel demands "MULT") and, for the separate import, set to
// kImportWithSublayer or kImportWithoutSublayer. instrumentFolderName is the
// chosen folder's last component, sublayerCount the sublayer tags chosen.
// True with the round robin (from 0) and the sublayer (from 1; 1 for names
// without one and for multichannel names); false with the refusal line
// appended.
bool checkSublayerExsName(const char* fileName, const char* instrumentFolderName, std::int32_t sublayerCount,
                          std::int32_t& importMode, std::int32_t& roundRobin, std::int32_t& sublayer,
                          SimpleString& messages);
