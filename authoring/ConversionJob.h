#pragma once
// ConversionJob: one conversion of recordings into sound sources of a
// library, in two phases. Phase one (the routine of the conversion's kind)
// reads the source, builds the library objects in memory and appends every
// warning and error as a line to the message text. Phase two (finish with
// commit) packs the audio into archives inside the destination, adds the new
// multisamples and saves the library; a cancel or a failed commit rolls back
// everything the job added.
//
// Phase-one routines add objects through the job (addSampledInstrument,
// addDrumKitSession, addCreatedObject, ...), which records them, so that a
// rollback leaves the library as it was: no new instrument, session, kit or
// multisample, and no archive written by the failed commit. An object that
// replaces one of the same name only takes its place at the commit: the old
// one is kept until the sound designer has agreed.
//
// Library objects a voice may play are changed only under the sample
// database's load mutex. Main thread (or the command-line tool) only.
#include "PointerArray.h"
#include "SimpleString.h"
#include "StringList.h"
#include "ZoneRecord.h"

#include <cstdint>
#include <functional>
#include <vector>

class BDrumKit;
class DrumKitSession;
class InstrumentMultisample;
class SampleDatabase;
class SampleDbObject;
class SampleLibrary;
class SampledInstrument;

// The kinds of source a conversion reads (the number the driver is called with).
enum class ConversionKind : std::int32_t {
    KitFolder = 0,
    InstrumentFolder = 1,
    StageTwoFolder = 2,
    ExsFile = 3,
    ArticulationFolder = 4,
    SeparateExsFolder = 5,
    MultichannelExsFolder = 6,
};
constexpr std::int32_t kConversionKindCount = 7;

// Results of a phase-one routine.
enum : std::int32_t { kPhaseDone = 0, kPhaseDoneWithRemarks = 1, kPhaseFailed = 2 };

class ConversionJob {
public:
    static constexpr int kGroups = 40;
    static constexpr int kLayers = 8;
    static constexpr int kRoundRobins = 20;

    // libraryPath null: no destination (destinationFolder is then ignored).
    // messages null: the job keeps a text of its own. database may be null.
    ConversionJob(const SimpleString& sourcePath, const SimpleString* libraryPath,
                  const SimpleString& destinationFolder, SimpleString* messages, SampleDatabase* database);
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    // The destination library: found in the database, else opened (made when
    // the folder is missing); without a database opened on its own, and then
    // the caller's to delete. Null, with the reason in the messages, when
    // there is none.
    SampleLibrary* openLibrary(const char* libraryName, const char* libraryPath);
    // openLibrary with the last component of libraryPath, stored in library.
    SampleLibrary* openDestinationLibrary();
    // True when the object is one of the sound sources the plug-in has loaded.
    bool isKitLoaded(const SampleDbObject* object) const;

    // 1 when the message text holds remarks (more than two characters), else 0.
    std::int32_t remarksResult() const;

    // ---- what phase one adds, recorded for the commit and the rollback
    // Adds the instrument to the library now (1), or refuses it (0) when the
    // library has one of that name that is not marked for replacement. With
    // one marked, the new instrument waits for the commit (1).
    int addSampledInstrument(SampledInstrument* instrument);
    int addDrumKitSession(DrumKitSession* session);
    // A kit or multisample for the commit (pendingObject's list). With
    // addNow the library takes it at once (with its index entry); 0 when the
    // library refuses it.
    int addCreatedObject(SampleDbObject* object, bool addNow);
    // The library object of the same name as a new one, removed only when the
    // commit goes ahead (after the question), never before.
    void replaceOnCommit(SampleDbObject* old);
    // Work that needs the replaced objects gone (a kit rebuilt under its old
    // name): run by the commit under the load mutex, after the old objects
    // were removed and the waiting groups added. It adds what it builds to
    // createdObjects; false fails the commit.
    void buildAtCommit(std::function<bool()> build);

    // The zone table: records by articulation group, layer and round robin.
    // False, with a message line, when a number lies outside the table.
    bool addZoneRecord(int group, int layer, int roundRobin, const ZoneRecord& record);
    const std::vector<ZoneRecord>* zonesAt(int group, int layer, int roundRobin) const;

    // ---- drum session folders (KitConversion.cpp)
    // Kind 0: sourcePath holds one folder per drum piece, its samples named by
    // the kit name form; builds the session, its kit and multisample and the
    // default keymap. 0, 1 (remarks) or 2.
    std::int32_t convertKitFolder();
    // Kind 1: sourcePath holds one folder per sound of an unpitched
    // instrument (keys 37, 38, ... in listing order), its samples named by the
    // plain name form, or the kit name form with kitNameForm.
    std::int32_t convertInstrumentFolder(bool kitNameForm);
    // Writes folder/metadata.txt, one "name: value" line per tag.
    void writeMetadataFile(const char* folder, const SimpleString& attributeText);
    // Write the folder layout the conversions read into sourcePath: a folder
    // per bundle (per session piece for a kit) with every sample under its
    // export name, and metadata.txt. 0, 1 (remarks) or 2.
    std::int32_t exportInstrumentAudio(SampledInstrument* instrument);
    std::int32_t exportKitAudio(BDrumKit* kit);

    // ---- EXS folder imports (FolderImports.cpp)
    // Kind 4: sourcePath holds one folder per layer, each with the same
    // articulation group folders, each with round-robin folders read as RR1,
    // RR2, ...; one instrument per group, named after the source folder and
    // the group. 0, 1 (remarks) or 2; a source that needs more layers, groups
    // or round robins than the zone table holds is refused.
    std::int32_t convertArticulationFolder();
    // The EXS files of every layer's RR folders of one group into the table.
    std::int32_t convertArticulationGroup(int group, const char* groupName);
    // Kinds 5 and 6: the EXS files directly in sourcePath, one instrument
    // named after the folder; sublayerNames are the chosen sublayer tags,
    // assignments the channel labels of a multichannel import. 0, 1 or 2.
    std::int32_t convertSublayerFolder(const StringList* sublayerNames, bool multichannel,
                                       StringList* assignments);
    // Checks every EXS name of sourceCopy and converts the file while doing
    // so; 2 (with the line) for a refused name, no EXS file, SL and plain
    // names mixed, or a sublayer count other than the tags chosen.
    std::int32_t checkSublayerExsNames(int group, const char* instrumentName);

    // ---- EXS files, read through the outside converter (ExsConversion.cpp)
    // Kind 3: runs the converter on sourcePath (an EXS file) and builds the
    // instrument from its links. 0, 1 (remarks) or 2.
    std::int32_t convertExsFile();
    // Kind 2: reads the converter's link folder sourcePath and builds the
    // instrument; exsFolder (null for kind 2) is searched first for samples.
    std::int32_t convertStageTwoFolder(const char* exsFolder);
    // Articulation import: the first ".exs" of <groupFolder>/RR<rr+1>, its
    // links into zoneTable[group][layer][rr]. 0 or 2.
    std::int32_t convertRoundRobinFolder(int group, const char* groupName, const char* groupFolder, int layer,
                                         int roundRobin);
    // The links of linkFolder into zoneTable[group][layer][rr]; groupFolder is
    // <source>/<layer folder>/<group>, whose RR folder is searched for samples.
    std::int32_t readGroupStageTwo(int group, const char* groupFolder, int layer, int roundRobin,
                                   const char* linkFolder);
    // Separate and multichannel import: the EXS file's links into
    // zoneTable[group][sublayer][rr], samples found below its "samples" folder.
    std::int32_t convertSublayerExsFile(int group, const char* instrumentFolder, const char* exsFile, int sublayer,
                                        int roundRobin);
    std::int32_t readSublayerStageTwo(int group, const char* exsFile, int sublayer, int roundRobin,
                                      const char* linkFolder);
    // The instruments of the folder imports; null when refused.
    SampledInstrument* buildGroupInstrument(const char* instrumentName, int group);
    SampledInstrument* buildSublayerInstrument(const char* instrumentName, int group);
    void tagGroupInstrument(InstrumentMultisample* multisample, int group);
    void tagSublayerInstrument(InstrumentMultisample* multisample);
    // Builds the instrument of a single EXS file from its zone records.
    std::int32_t buildExsInstrument(const std::vector<ZoneRecord>& records, const char* exsFolder);

    // With commit: phase two (1 done, 0 failed; after a failure the caller
    // rolls back). Without: the rollback (1).
    int finish(bool commit, ConversionKind kind);

    std::int32_t importMode = 0;
    SimpleString sourcePath;
    SimpleString libraryPath;
    SimpleString destinationFolder;
    SimpleString* messages;
    SampleDatabase* database;
    SampleLibrary* library = nullptr;
    float totalSampleBytes = 0.0f;
    SampleDbObject* pendingObject = nullptr;
    PointerArray createdObjects;  // SampleDbObject*: kits, their new modules and instrument multisamples
    StringList packFolders;
    StringList layerNames;
    StringList* channelAssignments = nullptr;
    StringList groupNames;
    SimpleString instrumentFolderName;
    SimpleString sourceCopy;
    // Archives the last commit wrote (removed again by a rollback).
    StringList writtenArchives;

private:
    enum class LinkReader { Single, Group, Sublayer };
    // Reads the links of folder into records (Single) or the zone table.
    std::int32_t readLinks(LinkReader reader, const char* folder, const char* searchFolder, int group, int layer,
                           int roundRobin, const char* exsFile, std::vector<ZoneRecord>* records);
    // (exsFile: the EXS file for the sublayer reader, the layer folder for the group reader.)
    // The instrument of a folder import added to the library (null, with its
    // lines, when one of that name exists or the library refuses it).
    SampledInstrument* startFolderInstrument(const char* instrumentName);
    void buildFolderBundles(SampledInstrument* instrument, InstrumentMultisample* multisample, int group,
                            bool sublayerImport);
    // The start of both folder conversions: the message text emptied, the
    // source's subfolders listed, the library opened and the source's name.
    // False, with the line, for a missing source, no subfolders or no library.
    bool openFolderSource(const char* noFoldersFormat, const char* lineEnd, StringList& folders,
                          SimpleString& sourceName);
    int commit(ConversionKind kind);
    void rollBack();
    // Packing of kinds 0 to 3 (one archive per folder) and 4 to 6 (one archive).
    // kitAudio: into <library>/AudioFiles/<folder>.db, where kit waveforms look.
    bool packFolderArchives(bool kitAudio);
    bool packInstrumentArchive(ConversionKind kind);
    // Keeps an archive of an earlier conversion aside until the commit ends.
    void setAsideArchive(const SimpleString& archive);
    bool allWaveformsResolve(SampleDbObject* object);
    // Writes the library's sound-source index file afresh, so that every
    // process (the plug-in in any host, the renderer) finds the new sources.
    void writeSoundSourceIndex();
    void forgetObjects();

    SimpleString ownMessages_;
    std::vector<ZoneRecord>* zoneTable_[kGroups][kLayers][kRoundRobins];
    PointerArray addedGroups_;    // SampledInstrument* and DrumKitSession* added in phase one
    PointerArray waitingGroups_;  // the same, waiting for the commit (a replacement)
    PointerArray replaced_;       // old library objects the commit removes
    StringList setAside_;         // archives kept aside: "<archive>" then "<archive>.previous"
    std::vector<std::function<bool()>> commitBuilds_;
};

// The name of the keymap addDefaultKeymap adds.
extern const char* const kDefaultKeymapName;
// Adds the standard note-to-slot keymap (54 entries) unless the library has
// one of that name. Caller holds the load mutex when voices may play.
void addDefaultKeymap(SampleLibrary* library);
// The kit's module and piece kinds of a stack name; false when none matches.
bool kitPieceKinds(const char* stackName, int& moduleKind, int& pieceKind);
// The kit slot (0 to 53) a stack name plays on, -1 for none.
int kitSlotForStack(const char* stackName);
