/*
 * Carries a conversion from objects built in memory to sources saved in a library, or undoes it.
 * Phase one opens the destination library and hands objects to the add methods, which record each
 * in a list by its state: already added, created, waiting for a name, or due for removal. finish
 * then either commits or rolls back from those same lists. The commit writes archives and checks
 * the samples before it touches the replaced objects, and it keeps earlier archives aside until
 * the library is saved. A failed commit only returns 0, leaving its records in place for the
 * finish(false) that must follow.
 */
#include "ConversionJob.h"

#include "ArchiveLookup.h"
#include "ArchivePacking.h"
#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "FileOperations.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LibraryIndex.h"
#include "MasterSwitches.h"
#include "MemoryUtilities.h"
#include "MultisampleZone.h"
#include "PathTexts.h"
#include "SampleDatabase.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFile.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "WellKnownFolders.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// The load mutex of the process's database guards every library object a
// voice may play.
using LibraryObjectsLock = std::lock_guard<OwnedMutex>;
OwnedMutex& libraryObjectsMutex() { return SampleDatabaseWithSpigots::loadMutex(); }

bool jobPathExists(const SimpleString& path) { return existsOnDisk(path.text()) != 0; }

// The top-level sample files of the folders go into the instrument archive.
bool isConversionAudioFile(const char* path, int)
{
    // The result is used only as a yes or no: a nonzero type means the file is packed. The unnamed
    // second parameter is there only to fit the filter signature that the packing call takes.
    return sampleFileType(path) != 0;
}

// Checks the waveforms of each layer the visit reaches, passing over null slots. The flag is
// captured by reference and only goes from true to false, so a later good layer cannot hide an
// earlier miss.
bool soundGroupWaveformsResolve(SoundGroup* group)
{
    bool resolved = true;
    group->visitVelocityLayers([&](HitBundle*, LayerHitStack*, HitVelocity* layer) {
        for (int w = 0; w < layer->getWaveformCount(); ++w) {
            SampleWaveform* waveform = layer->getWaveform(w);
            SimpleString path;
            if (waveform && !waveform->resolveAudioFilePath(path)) {
                logMessage("ConversionJob: the sample %s of %s does not resolve (last tried %s)",
                           waveform->audioFilePath.text(), group->name.text(), path.text());
                resolved = false;
                return true;
            }
        }
        return false;
    });
    return resolved;
}

} // namespace

// With no message text given, messages points at the job's own text, so the other methods can
// append without a null test. With no library folder, libraryPath and destinationFolder stay
// empty.
ConversionJob::ConversionJob(const SimpleString& source, const SimpleString* libraryFolder,
                             const SimpleString& destination, SimpleString* messageText, SampleDatabase* sampleDatabase)
    : sourcePath(source), messages(messageText ? messageText : &ownMessages_), database(sampleDatabase)
{
    if (libraryFolder) {
        libraryPath.copyFrom(*libraryFolder);
        destinationFolder.copyFrom(destination);
    }
    // The table is a plain array of 40 x 8 x 20 = 6400 pointers with no initializer, so its cells
    // hold garbage until this loop. addZoneRecord and the destructor both rely on null meaning an
    // unused cell.
    for (auto& group : zoneTable_)
        for (auto& layer : group)
            for (auto& cell : layer)
                cell = nullptr;
}

// Frees the zone vectors and the groups still waiting. Both the commit and the rollback empty
// waitingGroups_ once its objects are added or deleted, so nothing is deleted twice here.
ConversionJob::~ConversionJob()
{
    for (auto& group : zoneTable_)
        for (auto& layer : group)
            for (auto& cell : layer) {
                delete cell;
                cell = nullptr;
            }
    // Objects phase one built but no library took are the job's own.
    for (int i = 0; i < waitingGroups_.count(); ++i)
        delete static_cast<SampleDbObject*>(waitingGroups_.at(i));
}

// ---- the destination library --------------------------------------------------------------

SampleLibrary* ConversionJob::openLibrary(const char* libraryName, const char* folder)
{
    const char* path = folder ? folder : "";
    // The line goes into the message text, not the log, so a missing folder alone is enough to
    // make remarksResult report remarks.
    if (!pathExists(path))
        messages->appendFormat("Destination library %s does not exist: it will be created.\n", path);
    if (database) {
        // Both lookups and the adding of the folder happen under one hold of the mutex, so no
        // other thread that takes it can slip in between them.
        LibraryObjectsLock lock(libraryObjectsMutex());
        if (SampleLibrary* found = database->findLibrary(libraryName))
            return found;
        // Made when missing, and taken into the instrument index when the
        // database has one, so that the commit's index entries land there.
        database->addLibraryFolder(path);
        // The library is looked up again by name after the folder was added, so the caller gets
        // the database's own object. The name must therefore match the one the database gives that
        // folder.
        if (SampleLibrary* added = database->findLibrary(libraryName))
            return added;
        messages->appendFormat("Cannot open library %s", path);
        return nullptr;
    }
    auto* opened = new SampleLibrary(path, 0);
    const int result = opened->open(0);
    // Both 0 and 1 count as opened. With any other result the object is deleted here, so the
    // caller never receives a half-open library.
    if (result == 0 || result == 1)
        return opened;
    messages->appendFormat("Folder does not contain a library: %s", path);
    delete opened;
    return nullptr;
}

// A libraryPath ending in "Libraries/Drums" is looked up as "Drums". When opening fails, library
// becomes null, and the add methods then refuse instruments and sessions.
SampleLibrary* ConversionJob::openDestinationLibrary()
{
    SimpleString name;
    copyLastPathComponent(libraryPath.text(), name);
    library = openLibrary(name.text(), libraryPath.text());
    return library;
}

// Compares addresses, not names: another object with the same name as a loaded one gives false.
// Without a database nothing counts as loaded.
bool ConversionJob::isKitLoaded(const SampleDbObject* object) const
{
    if (!database || !object)
        return false;
    PointerArray sounds;
    database->collectSoundsInUse(sounds);
    for (int i = 0; i < sounds.count(); ++i)
        if (sounds.at(i) == object)
            return true;
    return false;
}

std::int32_t ConversionJob::remarksResult() const
{
    // A text of up to two characters, such as a lone line end, still counts as no remarks; three
    // characters are enough for kPhaseDoneWithRemarks.
    return messages->length() > 2 ? kPhaseDoneWithRemarks : kPhaseDone;
}

// ---- what phase one adds ------------------------------------------------------------------

namespace {

// Matches by address. A null object, which is what a failed name lookup passes in, is never
// replaced, so a new object with a free name goes straight on to the library.
bool isReplaced(const PointerArray& replaced, const SampleDbObject* present)
{
    for (int i = 0; present && i < replaced.count(); ++i)
        if (replaced.at(i) == present)
            return true;
    return false;
}

} // namespace

// On 0 the job has recorded nothing, so neither the rollback nor the destructor will delete the
// instrument: it remains the caller's. On 1 it sits in exactly one of the two group lists, and the
// job deals with it from then on.
int ConversionJob::addSampledInstrument(SampledInstrument* instrument)
{
    if (!library || !instrument)
        return 0;
    if (isReplaced(replaced_, library->findSampledInstrument(instrument->name.text()))) {
        waitingGroups_.addPointer(instrument);
        return 1;
    }
    LibraryObjectsLock lock(libraryObjectsMutex());
    if (!library->addSampledInstrument(instrument))
        return 0;
    addedGroups_.addPointer(instrument);
    return 1;
}

// Follows the same path as addSampledInstrument, with the name looked up among the sessions. A
// waiting session is not in the library yet, so a lookup by name still finds the old one until the
// commit.
int ConversionJob::addDrumKitSession(DrumKitSession* session)
{
    if (!library || !session)
        return 0;
    if (isReplaced(replaced_, library->findDrumKitSession(session->name.text()))) {
        waitingGroups_.addPointer(session);
        return 1;
    }
    LibraryObjectsLock lock(libraryObjectsMutex());
    if (!library->addDrumKitSession(session))
        return 0;
    addedGroups_.addPointer(session);
    return 1;
}

int ConversionJob::addCreatedObject(SampleDbObject* object, bool addNow)
{
    if (!object)
        return 0;
    // Only multisamples and kits can be added at once; for another type added stays 0 and the
    // object is refused and not recorded. Without addNow an object of whatever type is just
    // recorded, and no library is needed yet.
    if (addNow) {
        if (!library)
            return 0;
        LibraryObjectsLock lock(libraryObjectsMutex());
        int added = 0;
        if (auto* multisample = dynamic_cast<InstrumentMultisample*>(object))
            added = library->addInstrumentMultisample(multisample, 1);
        else if (auto* kit = dynamic_cast<BDrumKit*>(object))
            added = library->addDrumKit(kit, 1);
        if (!added)
            return 0;
    }
    createdObjects.addPointer(object);
    return 1;
}

void ConversionJob::replaceOnCommit(SampleDbObject* old)
{
    // Null and repeated objects are dropped, because the commit removes each entry from the
    // library once and a second entry would point at an object already removed.
    if (old && !isReplaced(replaced_, old))
        replaced_.addPointer(old);
}

void ConversionJob::buildAtCommit(std::function<bool()> build)
{
    commitBuilds_.push_back(std::move(build));
}

bool ConversionJob::addZoneRecord(int group, int layer, int roundRobin, const ZoneRecord& record)
{
    // Valid numbers are 0 to 39, 0 to 7 and 0 to 19. The message counts from one, so round robin
    // 20 is reported as round robin 21 against a maximum of 20.
    if (group < 0 || group >= kGroups || layer < 0 || layer >= kLayers || roundRobin < 0 ||
        roundRobin >= kRoundRobins) {
        messages->appendFormat("Too many articulation groups, layers or round robins (at most %d, %d and %d): "
                               "group %d, layer %d, round robin %d of %s; skipping the source.\n",
                               kGroups, kLayers, kRoundRobins, group + 1, layer + 1, roundRobin + 1,
                               record.samplePath.text());
        return false;
    }
    // A reference to the cell itself, so that the vector made for the first record is stored in
    // the table and later records for the same place are appended to it in order.
    std::vector<ZoneRecord>*& cell = zoneTable_[group][layer][roundRobin];
    if (!cell)
        cell = new std::vector<ZoneRecord>();
    cell->push_back(record);
    return true;
}

// Null means either a place outside the table or one that holds no record, so callers need a
// single test for both.
const std::vector<ZoneRecord>* ConversionJob::zonesAt(int group, int layer, int roundRobin) const
{
    if (group < 0 || group >= kGroups || layer < 0 || layer >= kLayers || roundRobin < 0 ||
        roundRobin >= kRoundRobins)
        return nullptr;
    return zoneTable_[group][layer][roundRobin];
}

// ---- phase two ----------------------------------------------------------------------------

int ConversionJob::finish(bool commitFlag, ConversionKind kind)
{
    // The pending object joins the list before the choice is made, so that a commit adds it to the
    // library and a rollback deletes it like the other created objects.
    if (pendingObject) {
        createdObjects.addPointer(pendingObject);
        pendingObject = nullptr;
    }
    if (!commitFlag) {
        rollBack();
        return 1;
    }
    return commit(kind);
}

// Moves "Snare.db" to "Snare.db.previous" and records both names as a pair. With no archive there,
// nothing is recorded. The pair is stored only after the rename succeeded, so the rollback does
// not try to bring back a file that was not moved.
void ConversionJob::setAsideArchive(const SimpleString& archive)
{
    if (!jobPathExists(archive))
        return;
    SimpleString kept(archive);
    kept.append(".previous");
    // Frees the name for the rename; a ".previous" file left by an earlier run is given up.
    deleteFile(kept.text());
    if (renameFile(archive.text(), kept.text())) {
        setAside_.addCopy(archive);
        setAside_.addCopy(kept);
    }
}

bool ConversionJob::packFolderArchives(bool kitAudio)
{
    for (int i = 0; i < packFolders.count(); ++i) {
        const char* folder = packFolders.textAt(i);
        // An entry without a path separator has no parent folder to split off and is skipped
        // without failing the commit.
        if (!findLastPathSeparator(folder, 0))
            continue;
        SimpleString name;
        copyLastPathComponent(folder, name);
        // A kit's waveforms name "AudioFiles/<kit>/<piece>/<file>" from the
        // library's folder (session pieces keep no folder of their own); an
        // instrument's are found from its own folder in the destination.
        SimpleString target(kitAudio ? library->path : destinationFolder);
        if (!kitAudio)
            appendPathComponent(target, name.text());
        // Folders are made one level at a time, first the target and then "AudioFiles" inside it.
        // For an instrument folder "Piano" the archive ends up as Piano/AudioFiles/Piano.db under
        // the destination.
        makeFolder(target.text());
        appendPathComponent(target, "AudioFiles");
        makeFolder(target.text());
        SimpleString archive(target);
        appendPathComponent(archive, name.text());
        archive.append(".db");
        // Must come before packing, which writes to the same path; afterwards the earlier archive
        // could no longer be kept for a rollback.
        setAsideArchive(archive);
        SimpleString reason;
        const int failed = packFolder(folder, kAudioModeUnchanged, nullptr, nullptr, nullptr, 3, target.text(), 0,
                                      &reason, 1);
        // A nonzero result is a failure, and a reported success still counts only if the archive
        // is really on disk.
        if (failed || !jobPathExists(archive)) {
            logMessage("ConversionJob: packing %s into %s failed: %s", folder, archive.text(), reason.text());
            return false;
        }
        writtenArchives.addCopy(archive);
    }
    return true;
}

// Puts the audio of all the folders into one archive, <destination>/<instrument
// folder>/AudioFiles.db. The name is the path of the audio folder with ".db" appended, so the
// archive lies beside that folder and not in it.
bool ConversionJob::packInstrumentArchive(ConversionKind kind)
{
    SimpleString instrumentFolder(destinationFolder);
    appendPathComponent(instrumentFolder, instrumentFolderName.text());
    makeFolder(instrumentFolder.text());
    SimpleString audioFolder(instrumentFolder);
    appendPathComponent(audioFolder, "AudioFiles");
    SimpleString archive(audioFolder);
    archive.append(".db");

    SimpleString splitFolder;
    if (kind == ConversionKind::MultichannelExsFolder) {
        // Each sublayer's channels of the multichannel recordings become files of their own.
        temporaryPath(splitFolder, "ConversionSplitXXXXXX");
        // mkdtemp replaces the trailing X characters in the buffer itself, so splitFolder holds
        // the real folder name from here on.
        if (!mkdtemp(splitFolder.buffer())) {
            logMessage("ConversionJob: no temporary folder for the channel split (%s)", splitFolder.text());
            return false;
        }
        const StringList noAssignments;
        const int split = splitSampleFilesInFolders(packFolders, splitFolder.text(),
                                                    channelAssignments ? *channelAssignments : noAssignments,
                                                    layerNames);
        // Zero means failure here, the reverse of the packing calls, where a nonzero result does.
        if (!split) {
            logMessage("ConversionJob: splitting the channels of %s failed", packFolders.textAt(0));
            deleteFolder(splitFolder.text(), 0);
            return false;
        }
        // The split files take the place of the recordings, so the archive receives the separate
        // channels and not the multichannel originals as well.
        packFolders.clear();
        packFolders.addCopy(splitFolder);
    }
    setAsideArchive(archive);
    const int failed = packFilesIntoArchive(packFolders, isConversionAudioFile, audioFolder.text(), kAudioModeUnchanged,
                                            0, 0);
    // Runs before the result is tested, so the temporary folder goes after a failed packing too.
    // The path is empty for the kinds that made no split.
    if (!splitFolder.isEmpty())
        deleteFolder(splitFolder.text(), 0);
    if (failed || !jobPathExists(archive)) {
        logMessage("ConversionJob: packing the audio of %s into %s failed", instrumentFolderName.text(),
                   archive.text());
        return false;
    }
    writtenArchives.addCopy(archive);
    return true;
}

// Finds the sound groups an object holds and checks each. Objects of other types, and null, have
// nothing to check here and pass.
bool ConversionJob::allWaveformsResolve(SampleDbObject* object)
{
    if (auto* multisample = dynamic_cast<InstrumentMultisample*>(object)) {
        for (int z = 0; z < multisample->getZoneCount(); ++z) {
            // A zone may have no sound group; it is then passed over and does not fail the commit.
            SoundGroup* group = multisample->getZone(z)->group();
            if (group && !soundGroupWaveformsResolve(group))
                return false;
        }
        return true;
    }
    if (auto* session = dynamic_cast<DrumKitSession*>(object)) {
        for (int p = 0; p < session->getPieceCount(); ++p)
            if (!soundGroupWaveformsResolve(session->getPiece(p)))
                return false;
        return true;
    }
    if (auto* group = dynamic_cast<SoundGroup*>(object))
        return soundGroupWaveformsResolve(group);
    return true;
}

int ConversionJob::commit(ConversionKind kind)
{
    // Build functions count as work even when createdObjects is empty, since they fill that list
    // only later in the commit.
    if (!library || (createdObjects.count() == 0 && commitBuilds_.empty())) {
        logMessage("ConversionJob: nothing to commit (%s)", library ? "no new sound source" : "no library");
        return 0;
    }
    if (!hasEnoughDiskSpaceFor(destinationFolder.text(), packFolders)) {
        logMessage("ConversionJob: not enough disk space in %s", destinationFolder.text());
        return 0;
    }
    // The test relies on the numeric order of ConversionKind: values 0 to 3 get an archive per
    // folder, 4 to 6 a single one. A new kind must be numbered on the right side of ExsFile.
    const bool packed = static_cast<int>(kind) <= static_cast<int>(ConversionKind::ExsFile) ? packFolderArchives(kind == ConversionKind::KitFolder)
                                                                                            : packInstrumentArchive(kind);
    if (!packed)
        return 0;
    // An archive rewritten at the path of an earlier one (a source converted
    // again) must be read afresh, not from the table cached for the old file.
    dropCachedArchiveTables();
    // Every sample the new sound sources name must now be found, in the
    // archives just written or where it was.
    for (int i = 0; i < createdObjects.count(); ++i)
        if (!allWaveformsResolve(static_cast<SampleDbObject*>(createdObjects.at(i))))
            return 0;
    for (PointerArray* groups : {&addedGroups_, &waitingGroups_})
        for (int i = 0; i < groups->count(); ++i)
            if (!allWaveformsResolve(static_cast<SampleDbObject*>(groups->at(i))))
                return 0;
    for (int i = 0; i < createdObjects.count(); ++i)
        if (auto* multisample = dynamic_cast<InstrumentMultisample*>(static_cast<SampleDbObject*>(createdObjects.at(i))))
            multisample->updateSizeAttribute();

    {
        // Held from the first removal to the last addition, so other users of the mutex do not see
        // the library with the old objects gone and the new ones still to come. It is released at
        // the end of the block, before the save.
        LibraryObjectsLock lock(libraryObjectsMutex());
        // Only now, after the sound designer agreed, the old objects of the
        // same names give way to the new ones.
        for (int i = 0; i < replaced_.count(); ++i) {
            auto* old = static_cast<SampleDbObject*>(replaced_.at(i));
            if (auto* instrument = dynamic_cast<SampledInstrument*>(old))
                library->removeSampledInstrument(instrument);
            else if (auto* session = dynamic_cast<DrumKitSession*>(old))
                library->removeDrumKitSession(session);
            else if (auto* kit = dynamic_cast<BDrumKit*>(old))
                library->removeDrumKit(kit);
            else if (auto* multisample = dynamic_cast<InstrumentMultisample*>(old))
                library->removeInstrumentMultisample(multisample);
            else if (auto* module = dynamic_cast<ADrumKitModule*>(old))
                library->removeDrumKitModule(module);
        }
        replaced_.clear();
        // Has to follow the removals, because these groups waited for the names the old objects
        // held. A group the library refuses has no other owner and is deleted.
        for (int i = 0; i < waitingGroups_.count(); ++i) {
            auto* group = static_cast<SampleDbObject*>(waitingGroups_.at(i));
            int added = 0;
            if (auto* instrument = dynamic_cast<SampledInstrument*>(group))
                added = library->addSampledInstrument(instrument);
            else if (auto* session = dynamic_cast<DrumKitSession*>(group))
                added = library->addDrumKitSession(session);
            if (added)
                addedGroups_.addPointer(group);
            else
                delete group;
        }
        waitingGroups_.clear();
        bool built = true;
        // build() stands on the left of the && so that each function runs even after an earlier
        // one failed; a single false still fails the whole commit.
        for (const std::function<bool()>& build : commitBuilds_)
            built = build() && built;
        commitBuilds_.clear();
        if (!built) {
            logMessage("ConversionJob: the sound sources of %s could not be built", sourcePath.text());
            return 0;
        }
        // Comes after the build functions so that what they appended is covered too. Objects the
        // library took earlier, through addNow or a build, are recognised by indexOf and not added
        // a second time.
        for (int i = 0; i < createdObjects.count(); ++i) {
            auto* object = static_cast<SampleDbObject*>(createdObjects.at(i));
            if (auto* multisample = dynamic_cast<InstrumentMultisample*>(object)) {
                if (library->instrumentMultisamples.indexOf(multisample) < 0 &&
                    !library->addInstrumentMultisample(multisample, 1)) {
                    logMessage("ConversionJob: the library has a multisample named %s already",
                               multisample->name.text());
                    // The entry is cleared before the object is deleted, since a failed save leads
                    // to a rollback over this same list. There a null entry matches none of the
                    // casts and is skipped. The refusal itself does not stop the commit.
                    createdObjects.setAt(i, nullptr);
                    delete multisample;
                }
            } else if (auto* kit = dynamic_cast<BDrumKit*>(object)) {
                if (library->drumKits.indexOf(kit) < 0 && !library->addDrumKit(kit, 1)) {
                    logMessage("ConversionJob: the library has a kit named %s already", kit->name.text());
                    createdObjects.setAt(i, nullptr);
                    delete kit;
                }
            }
        }
    }
    // Only a result above 0 is a failure. The files set aside are still there at this point, so
    // the rollback can bring them back.
    if (library->save(nullptr, 0) > 0) {
        logMessage("ConversionJob: the library %s could not be saved", library->path.text());
        return 0;
    }
    writeSoundSourceIndex();
    // The archives of earlier conversions that the new ones replace.
    for (int i = 1; i < setAside_.count(); i += 2)
        deleteFile(setAside_.textAt(i));
    setAside_.clear();
    writtenArchives.clear();
    forgetObjects();
    return 1;
}

// Failure is only logged, because the library has been saved by then and the commit still counts
// as done. The switch is set for the whole routine and put back at the end, so an early return
// must not skip that last step.
void ConversionJob::writeSoundSourceIndex()
{
    // A library below "Factory" keeps the index file it was given; only with
    // the factory switch on is it written, as the sound designer's tools must.
    const bool wasEditing = factoryEditMode.load() != 0;
    setFactoryEditMode(true);
    SimpleString indexFile(library->path);
    appendPathComponent(indexFile, "zmap.index");
    SimpleString kept(indexFile);
    kept.append(".previous");
    // True only if an index existed and was really moved, so the steps below never restore or
    // delete a file that was not set aside.
    const bool hadOne = jobPathExists(indexFile) && renameFile(indexFile.text(), kept.text());
    {
        SimpleString folder(library->path);
        SimpleString nickname(library->name);
        LibraryIndex index(folder, &nickname, "zmap", 0, 1, 1, 0, nullptr, nullptr, 1, 0, nullptr, 0, 1, nullptr);
        // The index must both report success and exist on disk; otherwise the earlier file is
        // renamed back to its place.
        if (!index.buildFromLibraryData() || !jobPathExists(indexFile)) {
            logMessage("ConversionJob: the sound-source index of %s could not be written", library->path.text());
            if (hadOne)
                renameFile(kept.text(), indexFile.text());
        } else if (hadOne) {
            deleteFile(kept.text());
        }
    }
    setFactoryEditMode(wasEditing);
}

// Undoes the job from its records: objects first, then written archives, then the archives set
// aside. It serves a cancel as well as a failed commit, so each list may be empty or partly
// filled.
void ConversionJob::rollBack()
{
    if (library) {
        LibraryObjectsLock lock(libraryObjectsMutex());
        for (int i = 0; i < createdObjects.count(); ++i) {
            auto* object = static_cast<SampleDbObject*>(createdObjects.at(i));
            if (auto* kit = dynamic_cast<BDrumKit*>(object)) {
                // An object the library lists has to be taken out through the library; one it does
                // not list belongs to the job and is deleted directly. The same rule holds for the
                // multisamples and modules below.
                if (library->drumKits.indexOf(kit) >= 0)
                    library->removeDrumKit(kit);
                else
                    delete kit;
            } else if (auto* multisample = dynamic_cast<InstrumentMultisample*>(object)) {
                if (library->instrumentMultisamples.indexOf(multisample) >= 0)
                    library->removeInstrumentMultisample(multisample);
                else
                    delete multisample;
            } else if (auto* module = dynamic_cast<ADrumKitModule*>(object)) {
                if (library->drumKitModules.indexOf(module) >= 0)
                    library->removeDrumKitModule(module);
                else
                    delete module;
            }
        }
        // The instruments and sessions too: a later save of the library must
        // find nothing half-built.
        for (int i = addedGroups_.count() - 1; i >= 0; --i) {
            auto* group = static_cast<SampleDbObject*>(addedGroups_.at(i));
            if (auto* instrument = dynamic_cast<SampledInstrument*>(group))
                library->removeSampledInstrument(instrument);
            else if (auto* session = dynamic_cast<DrumKitSession*>(group))
                library->removeDrumKitSession(session);
        }
    }
    for (int i = 0; i < waitingGroups_.count(); ++i)
        delete static_cast<SampleDbObject*>(waitingGroups_.at(i));
    waitingGroups_.clear();
    // Archives the failed commit wrote go, and those it had set aside come back.
    for (int i = 0; i < writtenArchives.count(); ++i) {
        // Written archives are deleted before the renames below, because a new archive may occupy
        // the very path that an earlier one has to return to.
        const char* archive = writtenArchives.textAt(i);
        deleteFile(archive);
        std::unique_ptr<SimpleString> audioFolder(parentFolder(archive));
        if (audioFolder) {
            ::rmdir(audioFolder->text());  // only when the commit made it and left it empty
            // rmdir removes only empty folders, so one with other content stays. For
            // <destination>/Piano/AudioFiles/Piano.db this tries "AudioFiles" and then "Piano";
            // the comparison keeps the destination folder itself from being removed at this second
            // step.
            std::unique_ptr<SimpleString> folder(parentFolder(audioFolder->text()));
            if (folder && folder->compare(destinationFolder) != 0)
                ::rmdir(folder->text());
        }
    }
    writtenArchives.clear();
    for (int i = 0; i + 1 < setAside_.count(); i += 2)
        renameFile(setAside_.textAt(i + 1), setAside_.textAt(i));
    setAside_.clear();
    forgetObjects();
}

// Drops the records without deleting objects, so it must run only after each object has been
// handed to the library or freed. waitingGroups_ is not among them: both callers empty it
// themselves beforehand.
void ConversionJob::forgetObjects()
{
    pendingObject = nullptr;
    createdObjects.clear();
    addedGroups_.clear();
    replaced_.clear();
    commitBuilds_.clear();
}
