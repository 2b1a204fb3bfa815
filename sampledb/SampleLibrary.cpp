/*
 * Keeps one sample library in memory as lists of kits, modules, keymaps, sessions, multisample
 * instruments and sampled instruments, and moves them between those lists and the folder at path.
 * open fills the lists and ends by clearing the change marks; later edits set marks again, and
 * save writes everything or just what is marked. File and folder names are worked out from path,
 * so setPath has to come before reading or writing. The add and remove helpers also keep the
 * instrument and kit indexes in step where an index is set. The build methods turn sessions and
 * sampled instruments into kits and multisample instruments, entering the results through the same
 * add methods.
 */
#include "SampleLibrary.h"

#include "ADrumKitModule.h"
#include "AttributeList.h"
#include "BDrumKit.h"
#include "DiskQueries.h"
#include "DrumKitKeymap.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSessionPieceWithNames.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "MultisampleZone.h"
#include "ObjectFiles.h"
#include "OutputLines.h"
#include "PathTexts.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Whether an object's name or tags match one of the filter words; an empty
// filter matches everything.
bool matchesFilter(const char* filter, const SimpleString& tags, const SimpleString& name)
{
    if (!filter || !*filter)
        return true;
    // containsWords reports a match as 0, so its result must not be read as a truth value. Tags or
    // name alone are enough to pass.
    return tags.containsWords(filter, 0) == 0 || name.containsWords(filter, 0) == 0;
}

// Appends the objects of `from` to `to` (which takes them over).
void appendAll(SampleDbObjectList& to, SampleDbObjectList& from)
{
    for (int i = 0; i < from.count(); ++i)
        to.addObject(from.getAt(i), 0);
    // The objects live on in `to`, so this list is emptied with clear and not with deleteAll,
    // which the destructor uses to end the objects as well.
    from.clear();
}

// Reads every object of the class folder (sub-folders included) into the list.
void readClassFolder(SampleDbObjectList& list, const char* libraryPath, const char* className,
                     const SampleDbObject& prototype, const char* extension)
{
    SampleDbObjectList read;
    loadObjectsFromFolder(read, libraryPath, className, prototype, 1, 1, extension);
    appendAll(list, read);
}

// The owner of `object` below a sound group (bundles, stacks, velocity layers,
// waveforms), else null.
SampleDbObject* ownerInGroup(const SoundGroup* group, const SampleDbObject* object)
{
    // Compares addresses, not names, and answers with the holder one level up: a waveform yields
    // its velocity layer, a layer its stack and a bundle the group itself.
    for (int b = 0; b < group->getHitBundleCount(); ++b) {
        HitBundle* bundle = group->getHitBundleAt(b);
        if (bundle == object)
            return const_cast<SoundGroup*>(group);
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            if (stack == object)
                return stack;
            for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
                HitVelocity* layer = stack->getHitVelocity(v);
                if (layer == object)
                    return stack;
                for (int w = 0; w < layer->getWaveformCount(); ++w) {
                    if (layer->getWaveform(w) == object)
                        return layer;
                }
            }
        }
    }
    return nullptr;
}

// The attribute text a source keeps (modules keep theirs apart).
const SimpleString* attributeTextOf(const SampleDbObject* object)
{
    // The module test comes first so that a module gives its moduleAttributeText whatever the
    // later casts would say. Null means the object has no tag text, and makeItemRef then leaves
    // the attributes alone.
    if (auto* module = dynamic_cast<const ADrumKitModule*>(object))
        return &module->moduleAttributeText;
    if (auto* source = dynamic_cast<const SoundSourceObject*>(object))
        return &source->attributeText;
    if (auto* instrument = dynamic_cast<const SampledInstrument*>(object))
        return &instrument->attributeText;
    return nullptr;
}

} // namespace

// Sets just the path and the name; nothing is read from disk until open. A null libraryPath leaves
// both to a later setPath or to the newPath given to open or save.
SampleLibrary::SampleLibrary(const char* libraryPath, int readOnlyFlag) : path(""), readOnly(readOnlyFlag)
{
    folder.assign("");
    if (libraryPath)
        setPath(libraryPath);
}

SampleLibrary::~SampleLibrary()
{
    // The library owns the objects in its six lists, so pointers handed out by the getters and
    // finders end with it.
    sampledInstruments.deleteAll();
    drumKitSessions.deleteAll();
    drumKits.deleteAll();
    instrumentMultisamples.deleteAll();
    drumKitKeymaps.deleteAll();
    drumKitModules.deleteAll();
}

// Stores the version number alone. The library's contents are not nested in this element; save
// writes them to files of their own.
int SampleLibrary::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeIntAttribute("Version", 4);
    element.endAttributes();
    element.closeTag(className());
    return 1;
}

int SampleLibrary::readXml(XmlElement& element)
{
    // A missing Version attribute reads as -1, which sets it apart from the 4 that writeXml
    // stores.
    version = element.intAttribute("Version", -1);
    return 1;
}

// One mark anywhere is enough. Editing a single zone makes the library count as modified although
// its own mark and the instrument's are still 0, because zones and session pieces are asked one by
// one.
int SampleLibrary::isModified() const
{
    if (modified)
        return 1;
    for (const SampleDbObjectList* list : {&drumKits, &drumKitModules, &drumKitKeymaps}) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->getAt(i)->isModified())
                return 1;
        }
    }
    for (int s = 0; s < getDrumKitSessionCount(); ++s) {
        DrumKitSession* session = getDrumKitSession(s);
        for (int p = 0; p < session->getPieceCount(); ++p) {
            if (session->getPiece(p)->isModified())
                return 1;
        }
    }
    for (int i = 0; i < getInstrumentMultisampleCount(); ++i) {
        InstrumentMultisample* instrument = getInstrumentMultisample(i);
        if (instrument->isModified())
            return 1;
        for (int z = 0; z < instrument->getZoneCount(); ++z) {
            if (instrument->getZone(z)->isModified())
                return 1;
        }
    }
    return 0;
}

// Walks the same lists as isModified, down to pieces and zones. The two must stay in step: an
// object that isModified asks and this method skips would keep the library modified even right
// after a save.
void SampleLibrary::clearModified()
{
    modified = 0;
    for (SampleDbObjectList* list : {&drumKits, &drumKitModules, &drumKitKeymaps}) {
        for (int i = 0; i < list->count(); ++i)
            list->getAt(i)->modified = 0;
    }
    for (int s = 0; s < getDrumKitSessionCount(); ++s) {
        DrumKitSession* session = getDrumKitSession(s);
        for (int p = 0; p < session->getPieceCount(); ++p)
            session->getPiece(p)->modified = 0;
    }
    for (int i = 0; i < getInstrumentMultisampleCount(); ++i) {
        InstrumentMultisample* instrument = getInstrumentMultisample(i);
        instrument->modified = 0;
        for (int z = 0; z < instrument->getZoneCount(); ++z)
            instrument->getZone(z)->modified = 0;
    }
}

// The name follows the folder: a path ending in "Drums" gives a library named "Drums", and null
// clears both. Nothing on disk is touched. lastPathComponent hands over a new string, hence the
// unique_ptr.
void SampleLibrary::setPath(const char* libraryPath)
{
    path.assign(libraryPath ? libraryPath : "");
    std::unique_ptr<SimpleString> last(lastPathComponent(path.text()));
    setName(last ? last->text() : "");
}

// Forms the folder by adding an "s" to the class name, so "DrumKit" becomes "DrumKits" below the
// library path. This yields the text alone; making the folder is left to the caller.
void SampleLibrary::classFolder(const char* className, SimpleString& out) const
{
    out.assign(path.text());
    SimpleString folderName(className);
    folderName.append("s");
    appendPathComponent(out, folderName.text());
}

// ---- reading and writing ------------------------------------------------------------------

int SampleLibrary::open(int fullyInMemory, const char* newPath)
{
    // Returns 0 when read, 1 when the path does not exist and 2 when it is not a folder. The new
    // path and name are set before these checks, so they stay in place after a failure.
    if (newPath)
        setPath(newPath);
    if (!pathExists(path.text()))
        return 1;
    if (!isFolder(path.text()))
        return 2;
    version = 4;
    // With fullyInMemory 0, instruments, sampled instruments and kits are skipped, and the hit
    // bundles of session pieces too. Keymaps, modules and the sessions with their pieces are read
    // either way.
    if (fullyInMemory) {
        InstrumentMultisample instrumentPrototype;
        readClassFolder(instrumentMultisamples, path.text(), "InstrumentMultisample", instrumentPrototype, "zmap");
        SampledInstrument sampledPrototype;
        SampleDbObjectList read;
        loadObjectsFromFolderTree(read, path.text(), "SampledInstrument", sampledPrototype, 0, nullptr);
        // Done on the temporary list so that just the instruments read now are reset; those
        // already in the library keep their loaded mark.
        for (int i = 0; i < read.count(); ++i)
            read.at<SampledInstrument>(i)->loaded = 0;
        appendAll(sampledInstruments, read);
    }
    DrumKitKeymap keymapPrototype;
    readClassFolder(drumKitKeymaps, path.text(), "DrumKitKeymap", keymapPrototype, "xml");
    if (fullyInMemory) {
        BDrumKit kitPrototype;
        readClassFolder(drumKits, path.text(), "DrumKit", kitPrototype, "xml");
    }
    ADrumKitModule modulePrototype;
    readClassFolder(drumKitModules, path.text(), "DrumKitModule", modulePrototype, "xml");
    readSessions(fullyInMemory);
    // Must come last: readSessions sets the library's mark for each session it adds, and without
    // this a freshly opened library would report unsaved changes.
    clearModified();
    return 0;
}

// Expects one folder per session below "DrumKitSessions", holding the session's own file and the
// files of its pieces. This is the layout that save writes.
void SampleLibrary::readSessions(int fullyInMemory)
{
    SimpleString sessionsFolder;
    classFolder("DrumKitSession", sessionsFolder);
    StringList sessionNames;
    listFolder(sessionsFolder.text(), sessionNames, 1);
    DrumKitSession sessionPrototype;
    DrumKitSessionPiece piecePrototype;
    for (int i = 0; i < sessionNames.count(); ++i) {
        SimpleString sessionFolder(sessionsFolder);
        appendPathComponent(sessionFolder, sessionNames.textAt(i));
        SimpleString file;
        // Uses the same file name and null extension as save does for a session; if the two
        // differed, a saved session would not be found again.
        objectFilePath(sessionFolder.text(), "DrumKitSession", nullptr, file);
        auto* session = static_cast<DrumKitSession*>(loadObjectFile(file.text(), "DrumKitSession", sessionPrototype));
        // A folder without a readable session file is passed over, and the remaining sessions are
        // still read.
        if (!session)
            continue;
        // The folder's name wins over the name stored in the file. save builds the session folder
        // from the name, so this makes it write back to the folder it was read from.
        session->setName(sessionNames.textAt(i));
        modified = 1;
        drumKitSessions.addObject(session, 0);
        loadObjectsFromFolderTree(session->pieces, sessionFolder.text(), "DrumKitSessionPiece", piecePrototype, 0,
                                  nullptr);
        for (int p = 0; p < session->getPieceCount(); ++p) {
            DrumKitSessionPiece* piece = session->getPiece(p);
            piece->loaded = 0;
            // The hit bundles lie in a folder named after the piece, so the piece itself has to be
            // read first. Otherwise the piece is listed with its bundles not read here.
            if (fullyInMemory) {
                SimpleString pieceFolder(sessionFolder);
                appendPathComponent(pieceFolder, piece->name.text());
                piece->loadHitBundles(pieceFolder.text(), this, 0);
            }
        }
    }
}

// An instrument with a folder of its own is kept there; without one it goes straight into the
// library folder, not into a class folder. Saving and backing up both ask here, so they agree on
// the file.
void SampleLibrary::zoneMapFolder(const InstrumentMultisample* instrument, SimpleString& out) const
{
    out.assign(instrument->folder.length() > 0 ? instrument->folder.text() : path.text());
}

// Returns 0 when done and 1 when the library folder is missing and cannot be made. A read-only
// library also returns 0, with nothing written and newPath ignored, so 0 does not prove that files
// were written.
int SampleLibrary::save(const char* newPath, int onlyModified)
{
    if (readOnly)
        return 0;
    // Saving to a new path is lasting: the library keeps that path and the name taken from it for
    // later calls.
    if (newPath)
        setPath(newPath);
    if (!pathExists(path.text()))
        makeFolder(path.text());
    // Asks again because the result of makeFolder is not looked at; this check is what detects
    // that the folder could not be made.
    if (!pathExists(path.text()))
        return 1;
    for (int i = 0; i < getInstrumentMultisampleCount(); ++i) {
        InstrumentMultisample* instrument = getInstrumentMultisample(i);
        if (!onlyModified || instrument->isModified())
            saveInstrumentMultisample(instrument);
    }
    // Sampled instruments go to the folder stored in each object, not to one worked out from path
    // here, so a newPath does not redirect them.
    for (int i = 0; i < getSampledInstrumentCount(); ++i) {
        SampledInstrument* instrument = getSampledInstrument(i);
        if (onlyModified && !instrument->isModified())
            continue;
        if (!pathExists(instrument->folder.text()))
            makeFolder(instrument->folder.text());
        instrument->saveToFolder(instrument->folder.text(), "SampledInstrument");
    }
    // The -1 stands where saveDrumKit passes a list position, so here the whole list is written,
    // subject to onlyModified.
    saveObjects(drumKits, path.text(), "DrumKit", -1, 0, onlyModified, "xml");
    saveObjects(drumKitModules, path.text(), "DrumKitModule", -1, 0, onlyModified, "xml");
    saveObjects(drumKitKeymaps, path.text(), "DrumKitKeymap", -1, 0, onlyModified, "xml");
    if (getDrumKitSessionCount() > 0) {
        SimpleString sessionsFolder;
        classFolder("DrumKitSession", sessionsFolder);
        // Folders are made from the top down, first the one for sessions and then one per session,
        // since each is the parent of what is written next.
        makeFolder(sessionsFolder.text());
        for (int s = 0; s < getDrumKitSessionCount(); ++s) {
            DrumKitSession* session = getDrumKitSession(s);
            SimpleString sessionFolder(sessionsFolder);
            appendPathComponent(sessionFolder, session->name.text());
            makeFolder(sessionFolder.text());
            // A session and its pieces are judged separately: with onlyModified set, a changed
            // piece is written although its session file is left alone, and the other way round.
            if (!onlyModified || session->isModified())
                saveObjectFile(sessionFolder.text(), "DrumKitSession", session, nullptr);
            for (int p = 0; p < session->getPieceCount(); ++p) {
                DrumKitSessionPiece* piece = session->getPiece(p);
                if (!onlyModified || piece->isModified())
                    piece->saveToFolder(sessionFolder.text(), "DrumKitSessionPiece");
            }
        }
    }
    clearModified();
    return 0;
}

// Writes the instrument whether or not it is marked. A null instrument, or one that is not in this
// library's list, is ignored without a message.
void SampleLibrary::saveInstrumentMultisample(InstrumentMultisample* instrument)
{
    if (!instrument || instrumentMultisamples.indexOf(instrument) < 0)
        return;
    SimpleString target;
    zoneMapFolder(instrument, target);
    if (!pathExists(target.text()))
        makeFolder(target.text());
    saveObjectFile(target.text(), instrument->name.text(), instrument, "zmap");
}

// Finds the kit's position and saves that one entry, with onlyModified at 0 so that an unmarked
// kit is written too. A kit from elsewhere has no position and is ignored. The module and keymap
// versions work alike.
void SampleLibrary::saveDrumKit(BDrumKit* kit)
{
    int index = drumKits.indexOf(kit);
    if (index >= 0)
        saveObjects(drumKits, path.text(), "DrumKit", index, 0, 0, "xml");
}

void SampleLibrary::saveDrumKitModule(ADrumKitModule* module)
{
    int index = drumKitModules.indexOf(module);
    if (index >= 0)
        saveObjects(drumKitModules, path.text(), "DrumKitModule", index, 0, 0, "xml");
}

void SampleLibrary::saveDrumKitKeymap(DrumKitKeymap* keymap)
{
    int index = drumKitKeymaps.indexOf(keymap);
    if (index >= 0)
        saveObjects(drumKitKeymaps, path.text(), "DrumKitKeymap", index, 0, 0, "xml");
}

// Picks the save method by the object's real type. Other types and null fall through, and the
// chosen method ignores objects of another library, so a caller may offer a source without first
// finding its library.
void SampleLibrary::saveSoundSource(SampleDbObject* source)
{
    if (auto* kit = dynamic_cast<BDrumKit*>(source))
        saveDrumKit(kit);
    else if (auto* instrument = dynamic_cast<InstrumentMultisample*>(source))
        saveInstrumentMultisample(instrument);
}

// Renames the folder on disk and then takes over the new path and name. Renaming "/lib/Old" to
// "New" gives "/lib/New". On false, the path and name in memory are unchanged.
bool SampleLibrary::rename(const char* newName)
{
    if (!newName || !*newName)
        return false;
    std::unique_ptr<SimpleString> parent(parentFolder(path.text()));
    SimpleString newPath(parent ? parent->text() : "");
    appendPathComponent(newPath, newName);
    // The existence test has to run before renameFile, so that a folder already using the name is
    // refused and not handed over as a target. The library's current name is refused for the same
    // reason.
    if (pathExists(newPath.text()) || !renameFile(path.text(), newPath.text()))
        return false;
    setPath(newPath.text());
    return true;
}

// ---- adding and removing ------------------------------------------------------------------

int SampleLibrary::addSampledInstrument(SampledInstrument* instrument)
{
    if (!instrument)
        return 0;
    // A folder text of length 0 or 1 counts as not set. It has to be filled because save writes
    // the instrument to exactly this folder.
    if (instrument->folder.length() <= 1)
        classFolder("SampledInstrument", instrument->folder);
    modified = 1;
    return sampledInstruments.addObject(instrument, 1);
}

// Common path of the add methods, except for sampled instruments. On 0 nothing has changed and the
// caller still owns the object, which is why the build methods delete what was refused. On 1 the
// list has it.
int SampleLibrary::addWithIndex(SampleDbObjectList& list, SampleDbObject* object, const char* className,
                                LibraryIndex* index, int updateIndex)
{
    if (!object || !list.addObject(object, 1))
        return 0;
    modified = 1;
    // Comes before the index step because makeItemRef may copy the folder into the entry. A null
    // className leaves the folder as it is.
    if (className && object->folder.length() <= 1)
        classFolder(className, object->folder);
    if (updateIndex && index) {
        LibraryItemRef ref;
        makeItemRef(object, ref);
        index->storeEntry(&ref);
    }
    return 1;
}

int SampleLibrary::addInstrumentMultisample(InstrumentMultisample* instrument, int updateIndex)
{
    return addWithIndex(instrumentMultisamples, instrument, "InstrumentMultisample", instrumentIndex, updateIndex);
}

int SampleLibrary::addDrumKit(BDrumKit* kit, int updateIndex)
{
    return addWithIndex(drumKits, kit, "DrumKit", kitIndex, updateIndex);
}

// Modules, and likewise keymaps and sessions, pass no class name and no index, so their folder
// stays untouched and no index entry is stored.
int SampleLibrary::addDrumKitModule(ADrumKitModule* module)
{
    return addWithIndex(drumKitModules, module, nullptr, nullptr, 0);
}

int SampleLibrary::addDrumKitKeymap(DrumKitKeymap* keymap)
{
    return addWithIndex(drumKitKeymaps, keymap, nullptr, nullptr, 0);
}

int SampleLibrary::addDrumKitSession(DrumKitSession* session)
{
    return addWithIndex(drumKitSessions, session, nullptr, nullptr, 0);
}

// Has to arrive at the same file that saving wrote: a "zmap" in the instrument's folder, or an
// "xml" in the class folder. The path uses the object's name, so call this while the object still
// exists. For instruments className plays no part.
void SampleLibrary::backUpObjectFile(const SampleDbObject* object, const char* className) const
{
    SimpleString file;
    if (auto* instrument = dynamic_cast<const InstrumentMultisample*>(object)) {
        SimpleString target;
        zoneMapFolder(instrument, target);
        objectFilePath(target.text(), object->name.text(), "zmap", file);
    } else {
        SimpleString target;
        classFolder(className, target);
        objectFilePath(target.text(), object->name.text(), "xml", file);
    }
    moveToBackupFile(file.text());
}

// The order matters: the index entry and the file path are both worked out from the object, so it
// leaves the list last. An object not in the list is ignored, which keeps another library's file
// from being moved by mistake.
void SampleLibrary::removeWithBackup(SampleDbObjectList& list, SampleDbObject* object, const char* className,
                                     LibraryIndex* index)
{
    if (!object || list.indexOf(object) < 0)
        return;
    if (index) {
        LibraryItemRef ref;
        makeItemRef(object, ref);
        index->removeEntry(ref, 1);
    }
    backUpObjectFile(object, className);
    list.removeObject(object, 1);
}

void SampleLibrary::removeInstrumentMultisample(InstrumentMultisample* instrument)
{
    removeWithBackup(instrumentMultisamples, instrument, "InstrumentMultisample", instrumentIndex);
}

void SampleLibrary::removeDrumKit(BDrumKit* kit)
{
    removeWithBackup(drumKits, kit, "DrumKit", kitIndex);
}

void SampleLibrary::removeDrumKitModule(ADrumKitModule* module)
{
    removeWithBackup(drumKitModules, module, "DrumKitModule", nullptr);
}

void SampleLibrary::removeDrumKitKeymap(DrumKitKeymap* keymap)
{
    removeWithBackup(drumKitKeymaps, keymap, "DrumKitKeymap", nullptr);
}

// Takes the instrument out of the list without moving a file to backup or touching an index,
// unlike the removals that go through removeWithBackup. Sessions are removed the same way.
void SampleLibrary::removeSampledInstrument(SampledInstrument* instrument)
{
    sampledInstruments.removeObject(instrument, 1);
}

void SampleLibrary::removeDrumKitSession(DrumKitSession* session)
{
    drumKitSessions.removeObject(session, 1);
}

// Adds the kit here first, so a refusal returns 0 with the source still complete. No file is
// written here; the kit reaches this library's folder with a later save, and until then the backup
// holds what was on disk.
int SampleLibrary::moveDrumKit(BDrumKit* kit, SampleLibrary* source)
{
    if (!kit || !source || !drumKits.addObject(kit, 1))
        return 0;
    modified = 1;
    source->backUpObjectFile(kit, "DrumKit");
    // Passes 0 where the remove methods pass 1, because the kit now lives in this library's list
    // and must outlast its removal from the source. The same holds for moved modules.
    source->drumKits.removeObject(kit, 0);
    return 1;
}

int SampleLibrary::moveDrumKitModule(ADrumKitModule* module, SampleLibrary* source)
{
    if (!module || !source || !drumKitModules.addObject(module, 1))
        return 0;
    modified = 1;
    source->backUpObjectFile(module, "DrumKitModule");
    source->drumKitModules.removeObject(module, 0);
    return 1;
}

// ---- finding ------------------------------------------------------------------------------

SampledInstrument* SampleLibrary::findSampledInstrument(const char* instrumentName) const
{
    // The cast relies on the list holding this one type, which the typed add methods keep to. The
    // other finders depend on the same rule.
    return static_cast<SampledInstrument*>(sampledInstruments.findByName(instrumentName));
}

InstrumentMultisample* SampleLibrary::findInstrumentMultisample(const char* instrumentName) const
{
    return static_cast<InstrumentMultisample*>(instrumentMultisamples.findByName(instrumentName));
}

BDrumKit* SampleLibrary::findDrumKit(const char* kitName) const
{
    return static_cast<BDrumKit*>(drumKits.findByName(kitName));
}

DrumKitSession* SampleLibrary::findDrumKitSession(const char* sessionName) const
{
    return static_cast<DrumKitSession*>(drumKitSessions.findByName(sessionName));
}

ADrumKitModule* SampleLibrary::findDrumKitModule(const char* moduleName) const
{
    return static_cast<ADrumKitModule*>(drumKitModules.findByName(moduleName));
}

DrumKitKeymap* SampleLibrary::findDrumKitKeymap(const char* keymapName) const
{
    return static_cast<DrumKitKeymap*>(drumKitKeymaps.findByName(keymapName));
}

// The index counts matching kits, not list positions. If the filter fits the first and third of
// three kits, index 1 returns the third. Negative or too large indexes give null.
BDrumKit* SampleLibrary::getDrumKit(int index, const char* filter) const
{
    int n = 0;
    for (int i = 0; i < getDrumKitCount(); ++i) {
        BDrumKit* kit = getDrumKitAt(i);
        // n++ sits behind the && so that it runs for matching kits alone; moving it would turn the
        // index back into a list position.
        if (matchesFilter(filter, kit->attributeText, kit->name) && n++ == index)
            return kit;
    }
    return nullptr;
}

// Works like getDrumKit, with a second condition: modules of another kind are passed over without
// being counted, and a moduleKind of -1 accepts all kinds.
ADrumKitModule* SampleLibrary::getDrumKitModule(int index, int moduleKind, const char* filter) const
{
    int n = 0;
    for (int i = 0; i < getDrumKitModuleCount(); ++i) {
        ADrumKitModule* module = getDrumKitModuleAt(i);
        if (moduleKind != -1 && module->getModuleKind() != moduleKind)
            continue;
        // The folder text is a third place to match. A null or empty filter already passes in
        // matchesFilter, so containsWords is not reached with a null filter here.
        const bool matches = matchesFilter(filter, module->moduleAttributeText, module->name)
                             || (module->folder.length() > 0 && module->folder.containsWords(filter, 0) == 0);
        if (matches && n++ == index)
            return module;
    }
    return nullptr;
}

// The index runs on across sessions. If the first has three matching pieces and the second two,
// index 3 is the second session's first match. Pieces are filtered by name, not by tags.
DrumKitSessionPiece* SampleLibrary::getSessionPiece(int index, int moduleKind, const char* filter) const
{
    int n = 0;
    SimpleString noTags("");
    for (int s = 0; s < getDrumKitSessionCount(); ++s) {
        DrumKitSession* session = getDrumKitSession(s);
        for (int p = 0; p < session->getPieceCount(); ++p) {
            DrumKitSessionPiece* piece = session->getPiece(p);
            if (moduleKind != -1 && piece->moduleKind != moduleKind)
                continue;
            if (matchesFilter(filter, noTags, piece->name) && n++ == index)
                return piece;
        }
    }
    return nullptr;
}

// Asks for matches 0, 1, 2 and so on until null comes back, so the count obeys the getter's filter
// rules exactly. Each step scans from the start again, so avoid calling it inside loops over long
// lists. The other two counts work the same way.
int SampleLibrary::countDrumKits(const char* filter) const
{
    int n = 0;
    while (getDrumKit(n, filter))
        ++n;
    return n;
}

int SampleLibrary::countDrumKitModules(int moduleKind, const char* filter) const
{
    int n = 0;
    while (getDrumKitModule(n, moduleKind, filter))
        ++n;
    return n;
}

int SampleLibrary::countSessionPieces(int moduleKind, const char* filter) const
{
    int n = 0;
    while (getSessionPiece(n, moduleKind, filter))
        ++n;
    return n;
}

SampledInstrument* SampleLibrary::getSampledInstrument(int index) const
{
    return sampledInstruments.at<SampledInstrument>(index);
}

DrumKitSession* SampleLibrary::getDrumKitSession(int index) const
{
    return drumKitSessions.at<DrumKitSession>(index);
}

// Takes a plain list position without a filter, while getDrumKit counts matches. The two agree
// when the filter is empty.
BDrumKit* SampleLibrary::getDrumKitAt(int index) const
{
    return drumKits.at<BDrumKit>(index);
}

InstrumentMultisample* SampleLibrary::getInstrumentMultisample(int index) const
{
    return instrumentMultisamples.at<InstrumentMultisample>(index);
}

DrumKitKeymap* SampleLibrary::getDrumKitKeymap(int index) const
{
    return drumKitKeymaps.at<DrumKitKeymap>(index);
}

ADrumKitModule* SampleLibrary::getDrumKitModuleAt(int index) const
{
    return drumKitModules.at<ADrumKitModule>(index);
}

// Finds the holder by address: the library for its top-level objects, the instrument for a zone,
// the session for a piece, and ownerInGroup for what lies deeper. Null comes back for a null
// object or one that is not found in this library.
SampleDbObject* SampleLibrary::findOwner(const SampleDbObject* object) const
{
    if (!object)
        return nullptr;
    // The method is const, but callers get an owner they may change, so constness is dropped for
    // the library as it is in ownerInGroup.
    SampleLibrary* self = const_cast<SampleLibrary*>(this);
    for (const SampleDbObjectList* list : {&drumKits, &drumKitModules, &drumKitKeymaps}) {
        if (list->indexOf(object) >= 0)
            return self;
    }
    for (int i = 0; i < getInstrumentMultisampleCount(); ++i) {
        InstrumentMultisample* instrument = getInstrumentMultisample(i);
        if (instrument == object)
            return self;
        if (instrument->zones.indexOf(object) >= 0)
            return instrument;
    }
    for (int s = 0; s < getDrumKitSessionCount(); ++s) {
        DrumKitSession* session = getDrumKitSession(s);
        if (session == object)
            return self;
        for (int p = 0; p < session->getPieceCount(); ++p) {
            DrumKitSessionPiece* piece = session->getPiece(p);
            if (piece == object)
                return session;
            if (SampleDbObject* owner = ownerInGroup(piece, object))
                return owner;
        }
    }
    for (int i = 0; i < getSampledInstrumentCount(); ++i) {
        SampledInstrument* instrument = getSampledInstrument(i);
        if (instrument == object)
            return self;
        if (SampleDbObject* owner = ownerInGroup(instrument, object))
            return owner;
    }
    return nullptr;
}

// Both storing and removing an index entry describe the object through this method, so a change to
// what is filled in affects both. A null object leaves ref untouched.
void SampleLibrary::makeItemRef(const SampleDbObject* object, LibraryItemRef& ref) const
{
    if (!object)
        return;
    ref.setName(object->name.text());
    ref.library.assign(name.text());
    // The path is filled just for objects that keep their own folder; for others ref.path stays as
    // the caller passed it.
    if (object->keepsOwnFolder())
        ref.path.assign(object->folder.text());
    if (const SimpleString* tags = attributeTextOf(object))
        ref.attributes.fromString(*tags, true);
}

// The caller owns the returned entry. It points at the piece itself and carries the names of
// piece, session and library beside it. Null comes back when the piece or session is missing.
DrumKitSessionPieceWithNames* SampleLibrary::makePieceEntry(DrumKitSessionPiece* piece,
                                                            DrumKitSession* session) const
{
    if (!piece || !session)
        return nullptr;
    auto* entry = new DrumKitSessionPieceWithNames();
    entry->piece = piece;
    entry->pieceName.assign(piece->name.text());
    entry->sessionName.assign(session->name.text());
    entry->libraryName.assign(name.text());
    return entry;
}

DrumKitModuleWithNames* SampleLibrary::makeModuleEntry(ADrumKitModule* module) const
{
    // The module must already be in this library, so buildKitFromSession adds a module first and
    // makes its entry afterwards.
    if (!module || drumKitModules.indexOf(module) < 0)
        return nullptr;
    auto* entry = new DrumKitModuleWithNames();
    entry->module = module;
    entry->moduleName.assign(module->name.text());
    entry->libraryName.assign(name.text());
    return entry;
}

// ---- building -----------------------------------------------------------------------------

namespace {

// Enters the module into the kit at the end of its kind; a refused entry goes.
void enterModule(BDrumKit* kit, DrumKitModuleWithNames* entry)
{
    // A null entry is let through, so the result of makeModuleEntry can be passed in directly.
    // After this call the caller must not use the entry, since it may have been deleted.
    if (entry && !kit->addModule(entry, -1, 1))
        delete entry;
}

// Gives the module the entry; a refused entry goes.
void givePiece(ADrumKitModule* module, DrumKitSessionPieceWithNames* entry)
{
    if (entry && !module->addPieceEntry(entry))
        delete entry;
}

} // namespace

// Builds a kit named after the session. Pieces of kind 3 share one toms module, those of kind 4
// one cymbals module, and other pieces get a module of their own. Returns null for a session that
// is null, empty or not in this library, or when the kit is refused.
BDrumKit* SampleLibrary::buildKitFromSession(DrumKitSession* session)
{
    if (!session || session->getPieceCount() == 0 || drumKitSessions.indexOf(session) < 0)
        return nullptr;
    auto* kit = new BDrumKit(session->name.text());
    if (!addDrumKit(kit, 1)) {
        delete kit;
        return nullptr;
    }
    SimpleString tomName("Toms-");
    tomName.append(session->name.text());
    SimpleString cymbalName("Cymbals-");
    cymbalName.append(session->name.text());
    // Held by unique_ptr because a session may have no toms or cymbals; a module that stays empty
    // is then dropped without reaching the library.
    std::unique_ptr<ADrumKitModule> toms(new ADrumKitModule(tomName.text()));
    std::unique_ptr<ADrumKitModule> cymbals(new ADrumKitModule(cymbalName.text()));
    std::vector<int> piecesOfKind;
    for (int p = 0; p < session->getPieceCount(); ++p) {
        DrumKitSessionPiece* piece = session->getPiece(p);
        const int kind = piece->moduleKind;
        int firstOfKind = 1;
        if (kind >= 0) {
            // The counters grow on demand: a first piece of kind 6 makes the table seven long,
            // with new counters at 0 and earlier ones kept. Negative kinds must stay out of it, as
            // they cannot be a position.
            if (static_cast<int>(piecesOfKind.size()) <= kind)
                piecesOfKind.resize(kind + 1, 0);
            // Compares the count before adding one, so the first piece of a kind gives 1 and later
            // ones 0. Pieces of negative kind keep the 1 set above and so all count as first.
            firstOfKind = piecesOfKind[kind]++ == 0;
        }
        std::unique_ptr<DrumKitSessionPieceWithNames> entry(makePieceEntry(piece, session));
        if (kind == 4 || kind == 3) {
            ADrumKitModule* module = kind == 4 ? cymbals.get() : toms.get();
            // Limits a shared module to four pieces: a count of 3 still lets the fourth in. From
            // the fifth on the entry is not released, and the unique_ptr frees it.
            if (module->getPieceEntryCount() <= 3)
                givePiece(module, entry.release());
            continue;
        }
        auto* own = new ADrumKitModule(piece->name.text());
        if (!addDrumKitModule(own)) {
            delete own;
            continue;
        }
        givePiece(own, entry.release());
        // A second piece of the same kind still becomes a module in the library, but the kit takes
        // the first alone.
        if (firstOfKind)
            enterModule(kit, makeModuleEntry(own));
    }
    // Waits until the loop is over, when the shared modules have their final entries and it is
    // known whether they are empty.
    for (std::unique_ptr<ADrumKitModule>* module : {&toms, &cymbals}) {
        if ((*module)->getPieceEntryCount() == 0)
            continue;
        ADrumKitModule* added = module->get();
        if (!addDrumKitModule(added))
            continue;
        // Ownership is given up after the library has accepted the module. When it is refused, the
        // unique_ptr still holds it and deletes it.
        module->release();
        enterModule(kit, makeModuleEntry(added));
    }
    return kit;
}

// Makes one zone per hit bundle, covering velocities 0 to 127. The result belongs to this library,
// not to the caller; null means there was no source or the list refused the new instrument.
InstrumentMultisample* SampleLibrary::buildInstrumentFromSampledInstrument(SampledInstrument* instrument)
{
    if (!instrument)
        return nullptr;
    auto* built = new InstrumentMultisample(instrument->name.text());
    // Set before the add, because adding also stores the index entry and that entry takes its
    // attributes from this text.
    built->attributeText.assign(instrument->attributeText.text());
    if (!addInstrumentMultisample(built, 1)) {
        delete built;
        return nullptr;
    }
    std::vector<int> pitches;
    // The remainder keeps the last three digits as the pitch, so a bundleKind of 2060 gives 60.
    for (int b = 0; b < instrument->getHitBundleCount(); ++b)
        pitches.push_back(instrument->getHitBundleAt(b)->bundleKind % 1000);
    // The ranges below are laid end to end from neighbouring pitches, which works for ascending
    // order alone.
    std::sort(pitches.begin(), pitches.end());
    int start = 0;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        auto* zone = new MultisampleZone();
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->hitKind = pitches[i];
        // Pitched zones meet halfway between neighbours and together cover keys 0 to 127. Pitches
        // 40, 50 and 70 give 0 to 45, 46 to 60 and 61 to 127, since the last zone runs to the top.
        if (instrument->pitchedFlag) {
            int end = 127;
            // The max keeps a zone from ending before it starts when pitches repeat. With 60, 60
            // and 61 the second midpoint is 60 but start is already 61, so the zones are 0 to 60,
            // 61 to 61 and 62 to 127.
            if (i + 1 < pitches.size())
                end = std::max((pitches[i] + pitches[i + 1]) / 2, start);
            zone->minPitch = start;
            zone->maxPitch = end;
            start = end + 1;
        } else {
            // Without the flag a zone answers to the one key of its own pitch, and keys in between
            // stay silent in this instrument.
            zone->minPitch = pitches[i];
            zone->maxPitch = pitches[i];
        }
        // 0 goes with the sampledInstrumentName set below; buildInstrumentFromSession sets 1 and
        // fills the piece and session names instead.
        zone->names.underKitSession = 0;
        zone->names.libraryName.assign(name.text());
        zone->names.sampledInstrumentName.assign(instrument->name.text());
        zone->names.group = instrument;
        built->addZone(zone, 0);
    }
    return built;
}

// Lays the session's hit bundles out on single keys, one zone each, in the order of pieces and
// bundles. The new instrument joins the library and its index before it has zones.
InstrumentMultisample* SampleLibrary::buildInstrumentFromSession(DrumKitSession* session)
{
    if (!session)
        return nullptr;
    auto* built = new InstrumentMultisample(session->name.text());
    if (!addInstrumentMultisample(built, 1)) {
        delete built;
        return nullptr;
    }
    // Keys run on from piece to piece: a first piece with two bundles takes 36 and 37, and a
    // second with three takes 38 to 40.
    int key = 36;
    for (int p = 0; p < session->getPieceCount(); ++p) {
        DrumKitSessionPiece* piece = session->getPiece(p);
        for (int b = 0; b < piece->getHitBundleCount(); ++b) {
            const int value = piece->getHitBundleAt(b)->bundleKind % 1000;
            // Skipped before the key is raised, so such a bundle leaves no gap in the keyboard
            // layout.
            if (value == -1)
                continue;
            auto* zone = new MultisampleZone();
            zone->minPitch = key;
            zone->maxPitch = key;
            ++key;
            zone->minVelocity = 0;
            zone->maxVelocity = 127;
            zone->hitKind = value;
            zone->names.underKitSession = 1;
            zone->names.libraryName.assign(name.text());
            zone->names.sessionPieceName.assign(piece->name.text());
            zone->names.kitSessionName.assign(session->name.text());
            zone->names.group = piece;
            built->addZone(zone, 0);
        }
    }
    return built;
}

// With no instrument given, the sample goes into a fallback instrument that is looked up by a
// fixed name and made on first need. Later calls without an instrument then find the same one.
SampleWaveform* SampleLibrary::insertSampleIntoInstrument(InstrumentMultisample* instrument, int key, int velocity,
                                                          const char* filePath, int replaceFlag)
{
    if (!instrument) {
        char unnamed[64];
        std::snprintf(unnamed, sizeof unnamed, "UnnamedInstrumentNotFromIM_DB_%d_%d", 0, 0);
        instrument = findInstrumentMultisample(unnamed);
        if (!instrument) {
            writeOutputLine("SampleLibrary::insertSampleIntoInstrument: desired IM not found, building "
                            "InstrumentFromPatchNotFromSampleDB IM....");
            instrument = new InstrumentMultisample(unnamed);
            // The 0 keeps the fallback instrument out of the library index.
            addInstrumentMultisample(instrument, 0);
        }
    }
    return instrument->insertSampleIntoInstrument(this, key, velocity, filePath, replaceFlag);
}

// Fills out with the first waveform of a middle velocity layer. If the stack is null or empty, or
// the layer has no waveform, it writes an error line and leaves out as it was.
void findAndSaveAuditionWaveforms(const LayerHitStack* stack, SampleWaveform& out)
{
    if (!stack || stack->getHitVelocityCount() == 0) {
        writeOutputLine("ERROR: cannot find velocityWithStackOfSampleWaveforms in findAndSaveAuditionWaveforms()");
        return;
    }
    // The middle one of the stack's velocity layers.
    HitVelocity* layer = stack->getHitVelocity(stack->getHitVelocityCount() / 2);
    // Five layers give position 2, four also give 2, and a single layer gives 0. The first layer
    // is the fallback when the middle position yields null.
    if (!layer)
        layer = stack->getHitVelocity(0);
    SampleWaveform* wave = layer->getWaveform(0);
    if (!wave) {
        writeOutputLine("ERROR: cannot find wave in findAndSaveAuditionWaveforms()");
        return;
    }
    out.copyFrom(*wave);
}
