/*
 * Holds a set of sample libraries and connects objects that refer to each other by name. Libraries
 * are listed first; resolveReferences then turns stored names into pointers across all of them. A
 * load request looks among the loaded objects, then reads a file, resolves its references and
 * loads the hit bundles behind them. Unloading marks the groups used by the sounds that listeners
 * report and frees the others. With fullyInMemory set, loadSoundSource and the unload pass return
 * at once. One mutex shared by all databases guards the listeners and the current message.
 */
#include "SampleDatabase.h"

#include "ADrumKitModule.h"
#include "BDrumKit.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "DrumKitKeymap.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSessionPieceWithNames.h"
#include "FileOperations.h"
#include "HitBundle.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "LibraryIndex.h"
#include "MultisampleZone.h"
#include "ObjectFiles.h"
#include "OutputLines.h"
#include "PathTexts.h"
#include "SampleLibrary.h"
#include "SampledInstrument.h"
#include "StringList.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// Switches off the loader messages for a sound absent from the index or with an unreadable file; a
// missing directory is reported regardless.
std::atomic<bool> reportMissingSoundSources{true};

// A function-local static is built on first use, so the mutex is ready even for code that runs
// during static initialization. It is not recursive, and listener callbacks run while it is held:
// a callback must not call addListenerEntry, removeListener, reportMessage or getCurrentMessage,
// or the thread waits for itself.
std::mutex& sampleDatabaseListenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

SampleDatabaseListener::~SampleDatabaseListener() = default;
LoadProgressSink::~LoadProgressSink() = default;

namespace {

bool sameText(const SimpleString& a, const char* b)
{
    // A null b is taken as empty text and so equals an empty name.
    return std::strcmp(a.text(), b ? b : "") == 0;
}

// "" or "." names the library holding the referring object.
const char* effectiveLibraryName(const SimpleString& named, const SampleLibrary* holder)
{
    // Without a holder the name passes through unchanged, even when empty. The returned text
    // belongs to one of the two arguments and lasts only as long as that name is not changed.
    if (holder && (named.isEmpty() || sameText(named, ".")))
        return holder->name.text();
    return named.text();
}

// The n-th object over the libraries, counting per library through `count`
// and fetching through `at`.
template <class T>
T* nthOverLibraries(const SampleDbObjectList& libraries, int index, const std::function<int(SampleLibrary*)>& count,
                    const std::function<T*(SampleLibrary*, int)>& at)
{
    if (index < 0)
        return nullptr;
    // The index is reduced by each library's count until it falls inside one. With counts 3, 0 and
    // 5, index 4 becomes 1 after the first library, stays 1 after the empty one, and picks the
    // second object of the third.
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        const int n = count(library);
        if (index < n)
            return at(library, index);
        index -= n;
    }
    return nullptr;
}

int totalOverLibraries(const SampleDbObjectList& libraries, const std::function<int(SampleLibrary*)>& count)
{
    // With the same count function as nthOverLibraries, indexes 0 to total - 1 are exactly those
    // it can answer.
    int total = 0;
    for (int i = 0; i < libraries.count(); ++i)
        total += count(libraries.at<SampleLibrary>(i));
    return total;
}

// A LibraryIndex over a library folder for one item extension.
LibraryIndex* makeLibraryIndex(const char* folder, const char* libraryName, const char* extension,
                               const SimpleString* tagsFolder = nullptr)
{
    SimpleString nickname(libraryName);
    return new LibraryIndex(SimpleString(folder), &nickname, extension, 0, 1, 1, 0, tagsFolder, nullptr, 1, 0,
                            nullptr, 0, 1, nullptr);
}

// Sampled instruments of libraries named so whose name is instrumentName.
SampledInstrument* loadedInstrumentIn(const SampleDbObjectList& libraries, const char* libraryName,
                                      const char* instrumentName)
{
    // A library of the right name that lacks the instrument does not end the search; the loop goes
    // on to any other of that name.
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        if (!sameText(library->name, libraryName))
            continue;
        if (SampledInstrument* found = library->findSampledInstrument(instrumentName))
            return found;
    }
    return nullptr;
}

// <folder>/<instrument>/SampledInstrument.xml read into the library.
SampledInstrument* readInstrumentBeside(const char* folder, const char* instrumentName, SampleLibrary* library)
{
    if (!folder || !*folder || !library)
        return nullptr;
    // Folder "/lib/Keys" and instrument "Piano" give "/lib/Keys/Piano/SampledInstrument.xml". The
    // loader names the object after the folder holding the file, so it comes out as "Piano" again
    // and later lookups by name find it in the library.
    SimpleString file(folder);
    appendPathComponent(file, instrumentName);
    appendPathComponent(file, "SampledInstrument.xml");
    // Serves only to create the right type of object, so it can live on the stack.
    SampledInstrument prototype;
    return static_cast<SampledInstrument*>(
        loadObjectFileAndAdd(library->sampledInstruments, file.text(), "SampledInstrument", prototype));
}

} // namespace

SampleDatabase::SampleDatabase(int fullyInMemoryFlag) : fullyInMemory(fullyInMemoryFlag) {}

SampleDatabase::~SampleDatabase()
{
    delete kitIndex;
    delete instrumentIndex;
    libraries.deleteAll();
    listeners.clear();
}

// ---- listeners and messages ---------------------------------------------------------------

void SampleDatabase::addListenerEntry(SampleDatabaseListener* listener)
{
    // A listener added twice is listed once, so a single removeListener takes it out. Position
    // matters: reportMessage and getInstrumentIndex talk to the entry at 0 only, while
    // collectSoundsInUse asks them all.
    std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
    for (int i = 0; i < listeners.count(); ++i) {
        if (listeners.at(i) == listener)
            return;
    }
    listeners.addPointer(listener);
}

void SampleDatabase::removeListener(SampleDatabaseListener* listener)
{
    std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
    for (int i = 0; i < listeners.count(); ++i) {
        if (listeners.at(i) == listener) {
            listeners.removeAt(i);
            return;
        }
    }
}

void SampleDatabase::reportMessage(const char* format, ...)
{
    // Longer messages are cut to 503 characters plus the terminator. The text is formatted before
    // the mutex is taken, which keeps the locked part down to storing it and calling the listener.
    char text[504];
    if (!format) {
        std::snprintf(text, sizeof text, " ");
    } else {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
    }
    std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
    // Stored before a listener is looked for, so getCurrentMessage can fetch the message even when
    // none is registered.
    currentMessage_.assign(text);
    hasCurrentMessage_ = true;
    if (auto* listener = static_cast<SampleDatabaseListener*>(listeners.at(0)))
        listener->showMessage(text, 0);
}

bool SampleDatabase::getCurrentMessage(SimpleString& out) const
{
    // The text is copied out under the lock, so a message reported meanwhile by another thread
    // cannot change it halfway.
    std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
    out.assign(hasCurrentMessage_ ? currentMessage_.text() : "");
    return hasCurrentMessage_;
}

void SampleDatabase::reportToLoader(LoadReporter* reporter, const char* format, ...)
{
    // A load without a reporter or sink is silent. Unlike reportMessage, this goes straight to the
    // sink of that one load: it neither takes the mutex nor replaces the current message.
    if (!reporter || !reporter->sink)
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    reporter->sink->showMessage(text, 0);
}

int SampleDatabase::progress(LoadReporter* reporter, SoundSourceObject* sound, float fraction)
{
    // Callers stop a load on a result above 0, so a load without a sink is never stopped from
    // here.
    if (!reporter || !reporter->sink)
        return 0;
    return reporter->sink->reportProgress(sound, reporter, fraction);
}

void SampleDatabase::collectSoundsInUse(PointerArray& sounds)
{
    // The listeners fill a local list under the lock, and merging happens after it is released.
    // What sounds held before stays, and a pointer is added once: {A} merged with {A, B, B} gives
    // {A, B}.
    PointerArray used;
    {
        std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
        for (int i = 0; i < listeners.count(); ++i)
            static_cast<SampleDatabaseListener*>(listeners.at(i))->collectSoundsInUse(used);
    }
    for (int i = 0; i < used.count(); ++i) {
        void* sound = used.at(i);
        bool present = false;
        for (int j = 0; j < sounds.count() && !present; ++j)
            present = sounds.at(j) == sound;
        if (!present)
            sounds.addPointer(sound);
    }
}

// ---- libraries ----------------------------------------------------------------------------

SampleLibrary* SampleDatabase::addLibrary(const char* path, int resolve, StringList* messages, int readOnly)
{
    if (!path) {
        reportMessage("ERROR:  libraries must have a path 47433\n");
        return nullptr;
    }
    // The new library belongs to this function until the list accepts it. Each path below
    // therefore ends by listing it or deleting it.
    auto* library = new SampleLibrary(path, readOnly);
    // A library whose name is listed already stays out; the listed one answers.
    auto addOrPresent = [&]() -> SampleLibrary* {
        if (libraries.addObject(library, 1))
            return library;
        // Looked up before the delete, because the name used for the search is stored in the
        // refused library.
        SampleLibrary* present = findLibrary(library->name.text());
        delete library;
        return present;
    };
    // A read-only library is listed as constructed: it is not opened here, its folder is neither
    // checked nor created, and resolve has no effect.
    if (readOnly)
        return addOrPresent();
    if (pathExists(path)) {
        // 0 means the library was opened. 1 is reported as a library that does not exist; other
        // results drop it without a message from here.
        const int opened = library->open(fullyInMemory);
        if (opened == 0) {
            SampleLibrary* added = addOrPresent();
            // False when a library of that name was listed before: the call then answers with that
            // one, and nothing new needs resolving.
            if (added == library && resolve)
                resolveReferences(messages);
            return added;
        }
        if (opened == 1)
            reportMessage("Sample library does not exist: %s", path);
        delete library;
        return nullptr;
    }
    // A path that does not exist yet becomes a new library. Whether that worked is read from the
    // disk, and the save, not limited to modified objects, writes it out before it is listed.
    makeFolder(path);
    if (pathExists(path)) {
        library->save(nullptr, 0);
        return addOrPresent();
    }
    reportMessage("ERROR: cannot create new empty library %s: permission problem?\n", path);
    delete library;
    return nullptr;
}

void SampleDatabase::addLibraries(const LibraryRequest* requests, int count, StringList* messages)
{
    // A null array skips the loop but not the resolving after it. An entry without add is passed
    // over and its libraryOut is left untouched; an entry whose library fails gets null there.
    for (int i = 0; requests && i < count && i < kMaxLibraryRequests; ++i) {
        if (!requests[i].add)
            continue;
        SampleLibrary* library = addLibrary(requests[i].path, 0, nullptr, 0);
        if (requests[i].libraryOut)
            *requests[i].libraryOut = library;
    }
    // Resolved once at the end and not per library, because an object may refer to a library that
    // comes later in the requests.
    resolveReferences(messages);
}

void SampleDatabase::scanLibraryFolder(const char* folder, const char* skipName)
{
    if (!folder || !pathExists(folder) || !isFolder(folder))
        return;
    StringList names;
    listFolder(folder, names, 1);
    for (int i = 0; i < names.count(); ++i) {
        if (skipName && std::strcmp(names.textAt(i), skipName) == 0)
            continue;
        SimpleString libraryPath(folder);
        appendPathComponent(libraryPath, names.textAt(i));
        // The result is not needed: a folder that does not open as a library is not listed, and
        // the scan goes on with the next name.
        addLibrary(libraryPath.text(), 0, nullptr, 0);
    }
}

void SampleDatabase::discoverLibraries(const StringList& roots)
{
    for (int i = 0; i < roots.count(); ++i) {
        // "Factory" is a folder of libraries, not a library, so the first scan leaves it out and
        // the second goes through its content. A root with "A" and "Factory/B" gives the libraries
        // A and B.
        scanLibraryFolder(roots.textAt(i), "Factory");
        SimpleString factory(roots.textAt(i));
        appendPathComponent(factory, "Factory");
        scanLibraryFolder(factory.text(), nullptr);
    }
    // The collected lines are dropped at the end of this function; the misses still reach the
    // first listener through reportMessage.
    StringList messages;
    resolveReferences(&messages);
}

void SampleDatabase::resolveReferences(StringList* messages)
{
    // Goes over all libraries each time, including those resolved before, so a library added later
    // can fill references that failed earlier. The order of the three loops does not matter,
    // because the lookups compare names and do not follow pointers set by another loop.
    for (int l = 0; l < libraries.count(); ++l) {
        SampleLibrary* library = libraries.at<SampleLibrary>(l);
        for (int i = 0; i < library->getInstrumentMultisampleCount(); ++i)
            resolveInstrumentZones(library->getInstrumentMultisample(i), library, messages, library->name.text());
        for (int i = 0; i < library->getDrumKitCount(); ++i)
            resolveKitModules(library->getDrumKitAt(i), messages, library->name.text());
        for (int i = 0; i < library->getDrumKitModuleCount(); ++i)
            resolveModulePieces(library->getDrumKitModuleAt(i), messages, library->name.text());
    }
}

void SampleDatabase::resolveInstrumentZones(InstrumentMultisample* instrument, SampleLibrary* library,
                                            StringList* messages, const char* referringName)
{
    if (!instrument)
        return;
    for (int z = 0; z < instrument->getZoneCount(); ++z) {
        MultisampleZone* zone = instrument->getZone(z);
        SoundGroupWithNames& names = zone->names;
        // Used for pieces only. The sampled instrument lookup below gets the raw name, since it
        // translates "" and "." itself and also needs the library as a fallback.
        const char* libraryName = effectiveLibraryName(names.libraryName, library);
        if (names.underKitSession) {
            names.group = findSessionPiece(names.sessionPieceName.text(), names.kitSessionName.text(), libraryName,
                                           nullptr);
            if (!names.group)
                reportMessage("Couldnt find piece %s in lib %s\n", names.sessionPieceName.text(), libraryName);
            continue;
        }
        // This can read a SampledInstrument file and append it to a library, so resolving is more
        // than a lookup in memory.
        names.group = findOrLoadSampledInstrument(names.sampledInstrumentName.text(), names.libraryName.text(),
                                                  instrument->folder.text(), library);
        if (names.group)
            continue;
        reportMessage("Cannot find samples for %s - %s\n", instrument->name.text(),
                      names.sampledInstrumentName.text());
        if (messages) {
            // Gives a line such as "Piano - Keys Referenced from Main - Soft Piano": wanted
            // instrument, its library as stored in the zone, referring library, referring
            // instrument.
            SimpleString line(names.sampledInstrumentName);
            line.append(" - ");
            line.append(names.libraryName);
            line.append(" Referenced from ");
            line.append(referringName ? referringName : "");
            line.append(" - ");
            line.append(instrument->name);
            messages->addCopy(line);
        }
        // The first sampled instrument that cannot be found ends the pass, and later zones keep
        // the group pointer they had. A missing piece, in contrast, costs only its own zone.
        return;
    }
}

void SampleDatabase::resolveKitModules(BDrumKit* kit, StringList* messages, const char* referringName)
{
    if (!kit)
        return;
    for (int i = 0; i < kit->getModuleEntryCount(); ++i) {
        DrumKitModuleWithNames* entry = kit->getModuleEntry(i);
        // Assigned on a miss too, so no old pointer stays behind; loadSoundSource skips entries
        // whose module is null. Each missing module reports the kit's name once, so three of them
        // give three messages.
        entry->module = findDrumKitModuleByName(entry->moduleName.text(), entry->libraryName.text(), nullptr);
        if (entry->module)
            continue;
        reportMessage("Cannot find samples for %s\n", kit->name.text());
        if (messages) {
            SimpleString line(entry->moduleName);
            line.append(" - ");
            line.append(entry->libraryName);
            line.append(" Referenced from ");
            line.append(referringName ? referringName : "");
            line.append(" - ");
            line.append(kit->name);
            messages->addCopy(line);
        }
    }
}

void SampleDatabase::resolveModulePieces(ADrumKitModule* module, StringList* messages, const char* referringName)
{
    if (!module)
        return;
    for (int i = 0; i < module->getPieceEntryCount(); ++i) {
        DrumKitSessionPieceWithNames* entry = module->getPieceEntry(i);
        // Kits reach their pieces through these entries. A miss leaves null, which loadKitModule
        // passes over, so the other pieces of the module still load.
        entry->piece = findSessionPiece(entry->pieceName.text(), entry->sessionName.text(),
                                        entry->libraryName.text(), nullptr);
        if (entry->piece)
            continue;
        reportMessage("UNRESOLVED: Not able to find Piece mem obj 793. . .\n");
        if (messages) {
            SimpleString line(entry->pieceName);
            line.append(" - ");
            line.append(entry->sessionName);
            line.append(" - ");
            line.append(entry->libraryName);
            line.append(" Referenced from ");
            line.append(referringName ? referringName : "");
            line.append(" - ");
            line.append(module->name);
            messages->addCopy(line);
        }
    }
}

void SampleDatabase::saveLibraries(int onlyModified)
{
    for (int i = 0; i < libraries.count(); ++i)
        libraries.at<SampleLibrary>(i)->save(nullptr, onlyModified);
}

// ---- lookups ------------------------------------------------------------------------------

SampleLibrary* SampleDatabase::findLibrary(const char* libraryName) const
{
    return static_cast<SampleLibrary*>(libraries.findByName(libraryName));
}

SampleLibrary* SampleDatabase::findLibraryOfInstrument(const char* instrumentName) const
{
    // With the same instrument name in several libraries, the first in list order answers.
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        if (library->findInstrumentMultisample(instrumentName))
            return library;
    }
    return nullptr;
}

SampleDbObject* SampleDatabase::findOwnerInLibraries(const SampleDbObject* object, SampleLibrary** libraryOut) const
{
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        if (SampleDbObject* owner = library->findOwner(object)) {
            if (libraryOut)
                *libraryOut = library;
            return owner;
        }
    }
    // Written on a miss as well, so callers can test the library alone without looking at the
    // returned owner.
    if (libraryOut)
        *libraryOut = nullptr;
    return nullptr;
}

DrumKitKeymap* SampleDatabase::findDrumKitKeymap(const char* libraryName, const char* keymapName) const
{
    // The named library has priority, then any library will do, in list order. The second loop
    // asks the named one again, with the same answer. The caller is not told when the keymap comes
    // from another library.
    if (SampleLibrary* library = findLibrary(libraryName)) {
        if (DrumKitKeymap* keymap = library->findDrumKitKeymap(keymapName))
            return keymap;
    }
    for (int i = 0; i < libraries.count(); ++i) {
        if (DrumKitKeymap* keymap = libraries.at<SampleLibrary>(i)->findDrumKitKeymap(keymapName))
            return keymap;
    }
    return nullptr;
}

namespace {

// Keeps the first candidate of the highest score; an exact match ends the search.
template <class T>
struct BestMatch {
    T* best = nullptr;
    int bestScore = 0;
    void offer(T* candidate, int score)
    {
        // The score starts at 0, so an offer has to be at least 1 to count, and a later candidate
        // of equal score does not replace an earlier one.
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    T* answer(int allowPartial, int* partialOut) const
    {
        // Full matches are returned by the searches before they are offered, so whatever is held
        // here is partial and handed out only when that is allowed.
        if (!best || !allowPartial)
            return nullptr;
        if (partialOut)
            *partialOut = 1;
        return best;
    }
};

// An object of that name in a library of that name (answered at once), else
// the first of that name in any library as a partial match.
template <class T>
T* findNamedInLibraries(const SampleDbObjectList& libraries, const char* objectName, const char* libraryName,
                        int allowPartial, int* partialOut, int (SampleLibrary::*count)() const,
                        T* (SampleLibrary::*at)(int) const)
{
    if (partialOut)
        *partialOut = 0;
    BestMatch<T> match;
    // For "Snare" in library "B", a "Snare" met first in "A" is only remembered, and the one in
    // "B" is returned when reached. If "B" has none, the one from "A" is the answer, with
    // *partialOut set to 1, provided partial matches are allowed.
    for (int l = 0; l < libraries.count(); ++l) {
        SampleLibrary* library = libraries.at<SampleLibrary>(l);
        const bool libraryEqual = sameText(library->name, libraryName);
        for (int i = 0; i < (library->*count)(); ++i) {
            T* object = (library->*at)(i);
            if (!sameText(object->name, objectName))
                continue;
            if (libraryEqual)
                return object;
            match.offer(object, 1);
        }
    }
    return match.answer(allowPartial, partialOut);
}

} // namespace

ADrumKitModule* SampleDatabase::findDrumKitModuleByName(const char* moduleName, const char* libraryName,
                                                        int* partialOut) const
{
    return findNamedInLibraries<ADrumKitModule>(libraries, moduleName, libraryName, allowPartialMatch, partialOut,
                                                &SampleLibrary::getDrumKitModuleCount,
                                                &SampleLibrary::getDrumKitModuleAt);
}

DrumKitSession* SampleDatabase::findDrumKitSession(const char* sessionName, const char* libraryName,
                                                   int* partialOut) const
{
    return findNamedInLibraries<DrumKitSession>(libraries, sessionName, libraryName, allowPartialMatch, partialOut,
                                                &SampleLibrary::getDrumKitSessionCount,
                                                &SampleLibrary::getDrumKitSession);
}

DrumKitSessionPiece* SampleDatabase::findSessionPiece(const char* pieceName, const char* sessionName,
                                                      const char* libraryName, int* partialOut) const
{
    if (partialOut)
        *partialOut = 0;
    BestMatch<DrumKitSessionPiece> match;
    for (int l = 0; l < libraries.count(); ++l) {
        SampleLibrary* library = libraries.at<SampleLibrary>(l);
        const bool libraryEqual = sameText(library->name, libraryName);
        for (int s = 0; s < library->getDrumKitSessionCount(); ++s) {
            DrumKitSession* session = library->getDrumKitSession(s);
            const bool sessionEqual = sameText(session->name, sessionName);
            for (int p = 0; p < session->getPieceCount(); ++p) {
                DrumKitSessionPiece* piece = session->getPiece(p);
                if (!sameText(piece->name, pieceName))
                    continue;
                if (sessionEqual && libraryEqual)
                    return piece;
                // The right session name in another library scores 2. Anything else with the right
                // piece name scores 1, even in the right library. With scores 1, 2 and 2 in that
                // order, the second piece is kept.
                match.offer(piece, sessionEqual ? 2 : 1);
            }
        }
    }
    return match.answer(allowPartialMatch, partialOut);
}

SampledInstrument* SampleDatabase::findOrLoadSampledInstrument(const char* instrumentName, const char* libraryName,
                                                               const char* instrumentFolder,
                                                               SampleLibrary* instrumentLibrary)
{
    if (!instrumentName)
        return nullptr;
    const char* wanted = libraryName ? libraryName : "";
    // Same rule as effectiveLibraryName, for plain text that may be null. Without a referring
    // library, "" and "." stay as they are.
    if ((!*wanted || std::strcmp(wanted, ".") == 0) && instrumentLibrary)
        wanted = instrumentLibrary->name.text();
    if (SampledInstrument* found = loadedInstrumentIn(libraries, wanted, instrumentName))
        return found;
    if (instrumentLibrary) {
        // The referring library may hold the instrument although the zone names another one: the
        // last step below adds what it reads to this library, and finding it here saves reading it
        // again.
        if (SampledInstrument* found = loadedInstrumentIn(libraries, instrumentLibrary->name.text(), instrumentName))
            return found;
        // Asks the library directly, which also covers one that is not in the database's list.
        if (instrumentLibrary->findSampledInstrument(instrumentName))
            return instrumentLibrary->findSampledInstrument(instrumentName);
    }
    const bool ownLibrary = instrumentLibrary && sameText(instrumentLibrary->name, wanted);
    if (ownLibrary) {
        // One known path beside the referring instrument is tried before the search through the
        // whole library folder.
        if (SampledInstrument* found = readInstrumentBeside(instrumentFolder, instrumentName, instrumentLibrary))
            return found;
    }
    if (SampleLibrary* library = findLibrary(wanted)) {
        SampledInstrument prototype;
        // With the instrument name as wanted folder, only a SampledInstrument.xml in a folder of
        // that name is loaded, and it is added to the named library, not the referring one.
        if (auto* found = static_cast<SampledInstrument*>(loadObjectsFromFolderTree(
                library->sampledInstruments, library->path.text(), "SampledInstrument", prototype, 0,
                instrumentName)))
            return found;
    }
    // Last resort for a reference into another library: a copy beside the instrument. It is added
    // to the referring library, where the lookup above finds it next time.
    if (!ownLibrary && instrumentFolder && *instrumentFolder && instrumentLibrary)
        return readInstrumentBeside(instrumentFolder, instrumentName, instrumentLibrary);
    return nullptr;
}

void SampleDatabase::loadSampledInstrumentSamples(SampledInstrument* instrument)
{
    // The loaded flag makes repeated calls cheap. Samples need a library that owns the instrument
    // and a folder to read from; lacking either, the instrument stays unloaded and the caller is
    // not told.
    if (!instrument || instrument->loaded)
        return;
    SampleLibrary* library = nullptr;
    findOwnerInLibraries(instrument, &library);
    if (!library || instrument->folder.isEmpty())
        return;
    // Puts together again what loadObjectFileAndAdd split: folder "/lib/Keys" and name "Piano"
    // lead to "/lib/Keys/Piano", where the hit bundles are.
    SimpleString folder(instrument->folder);
    appendPathComponent(folder, instrument->name.text());
    const int putMicFirst = sameText(library->name, "Brastel Library") || sameText(library->name, "Cordane Library");
    instrument->loadHitBundles(folder.text(), library, putMicFirst);
}

// ---- indexes ------------------------------------------------------------------------------

void SampleDatabase::setUserTagsFolder(const char* path) { userTagsFolder.assign(path ? path : ""); }

Index* SampleDatabase::getInstrumentIndex()
{
    // Built at the first request over the libraries listed by then, and kept. Later ones come in
    // through addLibraryFolder.
    if (instrumentIndex)
        return instrumentIndex;
    logMessage("Before open/load IM index");
    PointerArray list;
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        LibraryIndex* index = makeLibraryIndex(library->path.text(), library->name.text(), "zmap",
                                               userTagsFolder.isEmpty() ? nullptr : &userTagsFolder);
        // A set pointer also tells addLibraryFolder that the library is already part of the index.
        library->instrumentIndex = index;
        list.addPointer(index);
    }
    {
        // The first listener sees the indexes of the single libraries before they are joined. The
        // block ends the lock here because reportMessage below takes the same mutex.
        std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
        if (auto* listener = static_cast<SampleDatabaseListener*>(listeners.at(0)))
            listener->indexesLoaded(list);
    }
    instrumentIndex = new Index(list, -1);
    // Only a warning: the index is kept and returned although one library failed.
    if (!instrumentIndex->failedLibraryName.isEmpty())
        reportMessage("%s library contains inconsistent index data.  Go to Soundsource browser and click the "
                      "refresh (reload) button",
                      instrumentIndex->failedLibraryName.text());
    logMessage("After open/load IM index");
    return instrumentIndex;
}

Index* SampleDatabase::getKitIndex()
{
    if (kitIndex)
        return kitIndex;
    PointerArray list;
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        // Kits are indexed from the kit folder of each library only, while the instrument index
        // starts at the library's own folder.
        SimpleString kitFolder;
        library->classFolder("DrumKit", kitFolder);
        LibraryIndex* index = makeLibraryIndex(kitFolder.text(), library->name.text(), "xml");
        library->kitIndex = index;
        list.addPointer(index);
    }
    kitIndex = new Index(list, -1);
    return kitIndex;
}

void SampleDatabase::listInstrumentsOfLibrary(const char* libraryName, StringList& names)
{
    // The first call may have to build the whole index.
    getInstrumentIndex()->collectEntryNames(SimpleString(libraryName ? libraryName : ""), names);
}

void SampleDatabase::addLibraryFolder(const char* path)
{
    if (!path)
        return;
    makeFolder(path);
    if (!pathExists(path)) {
        writeOutputLine("failed y6356");
        return;
    }
    std::unique_ptr<SimpleString> libraryName(lastPathComponent(path));
    // Checked before adding, because addLibrary would answer with the listed library, and that one
    // would then be indexed a second time.
    if (findLibrary(libraryName ? libraryName->text() : ""))
        return;
    SampleLibrary* library = addLibrary(path, 1, nullptr, 0);
    if (!library)
        return;
    // When there was no index yet, this call builds one over all libraries, the new one included,
    // and sets its pointer. Only an index that existed before still needs the library appended
    // below.
    Index* index = getInstrumentIndex();
    if (library->instrumentIndex)
        return; // the index was built just now, with this library in it
    LibraryIndex* libraryIndex = makeLibraryIndex(library->path.text(), library->name.text(), "zmap");
    library->instrumentIndex = libraryIndex;
    {
        // The index has a mutex of its own for its library list. It is held for the append only
        // and released before the rebuild.
        std::lock_guard<std::mutex> lock(index->mutex);
        index->libraries.addPointer(libraryIndex);
    }
    index->rebuildLibraryIndex(libraryIndex);
}

// ---- loading ------------------------------------------------------------------------------

InstrumentMultisample* SampleDatabase::loadInstrumentMultisample(const char* libraryName, SimpleString& soundName,
                                                                 LoadReporter* reporter, XmlElement* patchElement,
                                                                 int roundRobinMode, int* foundOut)
{
    if (patchElement && reporter) {
        InstrumentMultisample* built = nullptr;
        SampleLibrary* builtLibrary = nullptr;
        // A successful build also changes soundName to the generated name, so the search below
        // finds the new instrument in the library and returns it as one already loaded, with
        // *foundOut set to 1.
        if (buildInstrumentFromPatch(libraryName, soundName, patchElement, reporter, &built, &builtLibrary))
            resolveInstrumentZones(built, builtLibrary, nullptr, builtLibrary->name.text());
    }
    if (foundOut)
        *foundOut = 0;
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        if (!sameText(library->name, libraryName))
            continue;
        if (InstrumentMultisample* instrument = library->findInstrumentMultisample(soundName.text())) {
            if (foundOut)
                *foundOut = 1;
            // The mode is set on loaded instruments too, so the latest request decides it for all
            // users of the shared object.
            instrument->setRoundRobinMode(roundRobinMode, 1.0f);
            return instrument;
        }
    }
    // With everything in memory the search above is final, and no file is tried.
    if (fullyInMemory)
        return nullptr;
    SampleLibrary* library = findLibrary(libraryName);
    if (!library) {
        reportToLoader(reporter, "Cannot load SoundSource \"%s\" because Directory \"%s\" not found",
                       soundName.text(), libraryName ? libraryName : "");
        return nullptr;
    }
    SimpleString entryFolder;
    // The folder of an instrument is known only through the index. A sound absent from it is
    // refused without a look at the disk, which is why the message suggests a refresh.
    if (!getInstrumentIndex()->findEntryInLibrary(SimpleString(libraryName), soundName, entryFolder)) {
        if (reportMissingSoundSources.load())
            reportToLoader(reporter, "Cannot load SoundSource \"%s\" in Directory \"%s\". Try refreshing index in "
                                     "Browser.",
                           soundName.text(), libraryName);
        return nullptr;
    }
    SimpleString file;
    objectFilePath(entryFolder.text(), soundName.text(), "zmap", file);
    InstrumentMultisample prototype;
    auto* instrument =
        static_cast<InstrumentMultisample*>(loadObjectFile(file.text(), "InstrumentMultisample", prototype));
    if (!instrument) {
        if (reportMissingSoundSources.load())
            reportToLoader(reporter,
                           "Cannot load SoundSource \"%s\" from Directory \"%s\".  File %s.zmap may be missing or "
                           "corrupted.  Try refreshing the SoundSource Browser.",
                           soundName.text(), libraryName, soundName.text());
        return nullptr;
    }
    // The object comes from loadObjectFile unnamed and has to be named before the library takes
    // it, since all lookups go by name.
    instrument->setName(soundName.text());
    // A refused instrument is still ours to delete. Once accepted it belongs to the library, so
    // the failure further down returns null without a delete.
    if (!library->addInstrumentMultisample(instrument, 0)) {
        delete instrument;
        return nullptr;
    }
    // Sets the group pointers of the zones, which loadSoundSource then fills with samples.
    resolveInstrumentZones(instrument, library, nullptr, library->name.text());
    if (!loadSoundSource(instrument, library, reporter, 0.12f))
        return nullptr;
    instrument->setRoundRobinMode(roundRobinMode, 1.0f);
    return instrument;
}

BDrumKit* SampleDatabase::loadDrumKit(const char* libraryName, const char* kitName, int roundRobinMode,
                                      int* foundOut)
{
    if (foundOut)
        *foundOut = 0;
    for (int i = 0; i < libraries.count(); ++i) {
        SampleLibrary* library = libraries.at<SampleLibrary>(i);
        if (!sameText(library->name, libraryName))
            continue;
        if (BDrumKit* kit = library->findDrumKit(kitName)) {
            if (foundOut)
                *foundOut = 1;
            kit->setRoundRobinMode(roundRobinMode, 1.0f);
            return kit;
        }
    }
    if (fullyInMemory)
        return nullptr;
    SampleLibrary* library = findLibrary(libraryName);
    if (!library)
        return nullptr;
    SimpleString kitFolder;
    library->classFolder("DrumKit", kitFolder);
    SimpleString file;
    // Kit files lie directly in the kit folder, so the path follows from the name and no index is
    // needed.
    objectFilePath(kitFolder.text(), kitName, "xml", file);
    BDrumKit prototype;
    auto* kit = static_cast<BDrumKit*>(loadObjectFile(file.text(), "DrumKit", prototype));
    if (!kit)
        return nullptr;
    kit->setName(kitName);
    if (!library->addDrumKit(kit, 0)) {
        delete kit;
        return nullptr;
    }
    for (int i = 0; i < kit->getModuleEntryCount(); ++i) {
        DrumKitModuleWithNames* entry = kit->getModuleEntry(i);
        // Modules are searched only among those in memory. A missing one is reported but does not
        // stop the kit, whose other modules still load.
        entry->module = findDrumKitModuleByName(entry->moduleName.text(), entry->libraryName.text(), nullptr);
        if (!entry->module)
            reportMessage("Cannot find samples for %s\n", kit->name.text());
    }
    // No reporter is passed, so loading a kit shows no progress and cannot be stopped halfway.
    if (!loadSoundSource(kit, library, nullptr, 0.12f))
        return nullptr;
    kit->setRoundRobinMode(roundRobinMode, 1.0f);
    return kit;
}

int SampleDatabase::buildInstrumentFromPatch(const char* libraryName, SimpleString& soundName,
                                             XmlElement* patchElement, LoadReporter* reporter,
                                             InstrumentMultisample** instrumentOut, SampleLibrary** libraryOut)
{
    char unnamed[96];
    // The name depends only on layer and slot: layer 1, slot 3 gives
    // "UnnamedInstrumentNotFromIM_DB_1_3". A second build for the same slot therefore meets the
    // first one's objects and replaces them below.
    std::snprintf(unnamed, sizeof unnamed, "UnnamedInstrumentNotFromIM_DB_%d_%d", reporter ? reporter->layer : 0,
                  reporter ? reporter->slot : 0);
    // Changed before the checks, so the caller's name is replaced even when the build fails.
    soundName.assign(unnamed);
    SampleLibrary* library = findLibrary(libraryName);
    if (!library || !patchElement)
        return 0;
    if (SampledInstrument* old = library->findSampledInstrument(unnamed)) {
        old->unloadHitBundles();
        library->removeSampledInstrument(old);
    }
    if (InstrumentMultisample* old = library->findInstrumentMultisample(unnamed))
        library->instrumentMultisamples.removeObject(old, 1);

    auto* instrument = new SampledInstrument(unnamed);
    instrument->pitchedFlag = 1;
    SimpleString dataFolder;
    sampleDataFolder(dataFolder);
    instrument->readXmlFull(*patchElement, 1, dataFolder.text());
    instrument->setName(unnamed);
    // The hit bundles come from the patch element. An empty folder and the loaded flag keep
    // loadSampledInstrumentSamples from looking for them on disk.
    instrument->folder.assign("");
    instrument->loaded = 1;
    if (!library->addSampledInstrument(instrument)) {
        delete instrument;
        return 0;
    }
    instrument->attachOwners(library);

    // Kinds are reduced modulo 1000 and then made unique. Bundles of kind 36, 1036 and 38 give
    // 128, 129, 36, 36, 38, sorted and reduced to 36, 38, 128, 129.
    std::vector<int> keys{128, 129};
    for (int b = 0; b < instrument->getHitBundleCount(); ++b)
        keys.push_back(instrument->getHitBundleAt(b)->bundleKind % 1000);
    std::sort(keys.begin(), keys.end());
    // std::unique only drops equal neighbours, so the sort has to come first.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    auto* built = new InstrumentMultisample(unnamed);
    // The largest key gets no zone: 36, 38, 128, 129 give zones for 36, 38 and 128. With no
    // bundles at all there is one zone, for 128.
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        auto* zone = new MultisampleZone();
        // Each zone covers a single pitch over velocities 0 to 127, and its hit kind is that same
        // number.
        zone->minPitch = keys[k];
        zone->maxPitch = keys[k];
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->volume = 1.0f;
        zone->pitch = 1.0f;
        zone->hitKind = keys[k];
        zone->names.underKitSession = 0;
        // "." stands for the library holding the instrument, so resolving the zone leads to the
        // sampled instrument added above under the same name.
        zone->names.libraryName.assign(".");
        zone->names.sampledInstrumentName.assign(unnamed);
        built->addZone(zone, 0);
    }
    if (!library->addInstrumentMultisample(built, 1)) {
        delete built;
        return 0;
    }
    // The two results are written only on success; callers must not read them after a 0.
    if (instrumentOut)
        *instrumentOut = built;
    if (libraryOut)
        *libraryOut = library;
    return 1;
}

int SampleDatabase::loadSoundSource(SoundSourceObject* sound, SampleLibrary* library, LoadReporter* reporter,
                                    float share)
{
    if (fullyInMemory)
        return 1;
    if (!sound)
        return 0;
    // A result above 0 from the sink stops the load, here before anything is read.
    if (progress(reporter, sound, 0.0f) > 0)
        return 0;
    if (auto* kit = dynamic_cast<BDrumKit*>(sound)) {
        const int n = kit->getModuleEntryCount();
        for (int i = 0; i < n; ++i) {
            // Dividing by n + 1 keeps the last step for the report at the end: two modules with a
            // share of 0.12 report 0.04 and 0.08 before they load, then 0.12.
            if (reporter && progress(reporter, sound, (i + 1) * share / (n + 1)) > 0)
                return 0;
            if (ADrumKitModule* module = kit->getModuleEntry(i)->module)
                loadKitModule(module);
        }
    } else if (auto* instrument = dynamic_cast<InstrumentMultisample*>(sound)) {
        const int n = instrument->getZoneCount();
        for (int i = 0; i < n; ++i) {
            if (reporter && progress(reporter, sound, (i + 1) * share / (n + 1)) > 0)
                return 0;
            // A zone whose group cannot be found ends the loop but not the load: the zones before
            // it are loaded and the call can still return 1.
            if (!loadZone(instrument->getZone(i), instrument, library))
                break;
        }
    }
    if (reporter)
        return progress(reporter, sound, share) <= 0 ? 1 : 0;
    return 1;
}

int SampleDatabase::loadKitModule(ADrumKitModule* module)
{
    if (!module)
        return 0;
    for (int i = 0; i < module->getPieceEntryCount(); ++i) {
        // Unresolved entries are skipped, and a piece that fails to load does not change the
        // result.
        if (DrumKitSessionPiece* piece = module->getPieceEntry(i)->piece)
            loadSessionPiece(piece);
    }
    // A save limited to modified objects will now leave this module out.
    module->modified = 0;
    return 1;
}

DrumKitSession* SampleDatabase::sessionOf(const DrumKitSessionPiece* piece, SampleLibrary** libraryOut) const
{
    SampleLibrary* library = nullptr;
    // The owner of an object need not be a session, hence the cast; it also turns a missing owner
    // into null. The library is handed out only together with a session, so callers need to check
    // just the session.
    auto* session = dynamic_cast<DrumKitSession*>(findOwnerInLibraries(piece, &library));
    if (libraryOut)
        *libraryOut = session ? library : nullptr;
    return session;
}

void SampleDatabase::loadPieceBundles(DrumKitSessionPiece* piece, DrumKitSession* session, SampleLibrary* library)
{
    SimpleString folder;
    // Session "Studio" and piece "Snare" give the folder Studio/Snare below the library's session
    // folder. Session and library must not be null; both callers have checked the session by then.
    library->classFolder("DrumKitSession", folder);
    appendPathComponent(folder, session->name.text());
    appendPathComponent(folder, piece->name.text());
    piece->loadHitBundles(folder.text(), library, 0);
    piece->modified = 0;
}

int SampleDatabase::loadSessionPiece(DrumKitSessionPiece* piece)
{
    // With everything in memory the answer is 1 even for a null piece; otherwise a null piece
    // finds no session and gives 0.
    if (fullyInMemory || (piece && piece->loaded))
        return 1;
    SampleLibrary* library = nullptr;
    DrumKitSession* session = piece ? sessionOf(piece, &library) : nullptr;
    if (!session)
        return 0;
    loadPieceBundles(piece, session, library);
    return 1;
}

int SampleDatabase::loadZone(MultisampleZone* zone, InstrumentMultisample* instrument, SampleLibrary* library)
{
    if (fullyInMemory)
        return 1;
    if (!zone)
        return 0;
    SoundGroupWithNames& names = zone->names;
    if (names.underKitSession) {
        // Searched by name again instead of using the stored group, and the zone is then pointed
        // at what was found.
        DrumKitSessionPiece* piece = findSessionPiece(names.sessionPieceName.text(), names.kitSessionName.text(),
                                                      effectiveLibraryName(names.libraryName, library), nullptr);
        if (!piece)
            return 0;
        names.group = piece;
        if (piece->loaded)
            return 1;
        // The library that really owns the piece. It can differ from the zone's library when the
        // piece was a partial match, and the folder on disk has to be built from the owner.
        SampleLibrary* holder = nullptr;
        DrumKitSession* session = sessionOf(piece, &holder);
        if (!session)
            return 0;
        loadPieceBundles(piece, session, holder);
        zone->modified = 0;
        return 1;
    }
    // The unload pass can remove sampled instruments from their library, so the group is looked up
    // by name again and, if needed, read from disk.
    SampledInstrument* instrumentGroup = findOrLoadSampledInstrument(
        names.sampledInstrumentName.text(), names.libraryName.text(), instrument ? instrument->folder.text() : "",
        library);
    if (!instrumentGroup)
        return 0;
    loadSampledInstrumentSamples(instrumentGroup);
    names.group = instrumentGroup;
    zone->modified = 0;
    return 1;
}

// ---- unloading ----------------------------------------------------------------------------

void SampleDatabase::markGroupsInUse(const PointerArray& sounds)
{
    for (int i = 0; i < sounds.count(); ++i) {
        auto* sound = static_cast<SoundSourceObject*>(sounds.at(i));
        if (auto* instrument = dynamic_cast<InstrumentMultisample*>(sound)) {
            for (int z = 0; z < instrument->getZoneCount(); ++z) {
                // A zone that was never resolved has no group. Groups can be shared between
                // sounds, and one user is enough to keep them.
                if (SoundGroup* group = instrument->getZone(z)->group())
                    group->inUseMark = 1;
            }
        } else if (auto* kit = dynamic_cast<BDrumKit*>(sound)) {
            // A kit in use keeps its pieces, or it would fall silent.
            for (int p = 0; p < kit->countPieces(); ++p) {
                if (DrumKitSessionPiece* piece = kit->getPiece(p))
                    piece->inUseMark = 1;
            }
        }
    }
}

void SampleDatabase::unloadUnusedSounds()
{
    unloadUnusedSoundsKeeping(nullptr);
}

void SampleDatabase::unloadUnusedSoundsKeeping(SoundSourceObject* keep)
{
    if (fullyInMemory)
        return;
    // Marks from an earlier pass would keep groups that nobody uses any more, so all are cleared
    // before the sounds in use are marked.
    for (int l = 0; l < libraries.count(); ++l) {
        SampleLibrary* library = libraries.at<SampleLibrary>(l);
        for (int s = 0; s < library->getDrumKitSessionCount(); ++s) {
            DrumKitSession* session = library->getDrumKitSession(s);
            for (int p = 0; p < session->getPieceCount(); ++p)
                session->getPiece(p)->inUseMark = 0;
        }
        for (int i = 0; i < library->getSampledInstrumentCount(); ++i)
            library->getSampledInstrument(i)->inUseMark = 0;
    }
    PointerArray used;
    collectSoundsInUse(used);
    // The sound to keep counts as used even when no listener names it.
    if (keep && used.indexOfPointer(keep) < 0)
        used.addPointer(keep);
    markGroupsInUse(used);
    for (int l = 0; l < libraries.count(); ++l) {
        SampleLibrary* library = libraries.at<SampleLibrary>(l);
        for (int s = 0; s < library->getDrumKitSessionCount(); ++s) {
            DrumKitSession* session = library->getDrumKitSession(s);
            for (int p = 0; p < session->getPieceCount(); ++p) {
                // A piece loses its hit bundles but stays in its session, so loadSessionPiece can
                // fill it again. Sampled instruments, below, leave the library altogether.
                DrumKitSessionPiece* piece = session->getPiece(p);
                if (!piece->inUseMark)
                    piece->unloadHitBundles();
            }
        }
        // Runs backwards because removing an entry moves those behind it; the indexes still to be
        // visited stay valid.
        for (int i = library->getSampledInstrumentCount() - 1; i >= 0; --i) {
            SampledInstrument* instrument = library->getSampledInstrument(i);
            if (instrument->inUseMark)
                continue;
            instrument->unloadHitBundles();
            library->removeSampledInstrument(instrument);
        }
    }
    // Unused instruments go after their groups. Zones of an instrument that stays keep valid
    // pointers, because its groups were marked above; zones of the others may point to groups just
    // removed and must not be followed in between.
    for (int l = 0; l < libraries.count(); ++l) {
        SampleLibrary* library = libraries.at<SampleLibrary>(l);
        for (int i = library->getInstrumentMultisampleCount() - 1; i >= 0; --i) {
            InstrumentMultisample* instrument = library->getInstrumentMultisample(i);
            bool inUse = false;
            for (int u = 0; u < used.count() && !inUse; ++u)
                inUse = used.at(u) == instrument;
            if (!inUse)
                library->instrumentMultisamples.removeObject(instrument, 1);
        }
    }
}

void SampleDatabase::insertSample(const char*, InstrumentMultisample*, int, int, const char*, int) {}

void SampleDatabase::findAndSaveAuditionWaveforms()
{
    if (!fullyInMemory) {
        reportMessage("ERROR: calling findAndSaveAuditionWaveforms() but db is not in memory\n");
        return;
    }
    for (int i = 0; i < libraries.count(); ++i)
        libraries.at<SampleLibrary>(i)->findAndSaveAuditionWaveforms();
}

// ---- getters over all libraries -----------------------------------------------------------

SampleLibrary* SampleDatabase::getLibrary(int index) const
{
    return libraries.at<SampleLibrary>(index);
}

InstrumentMultisample* SampleDatabase::getInstrumentMultisample(int index) const
{
    // Positions follow the order of the libraries, so a change in one shifts the indexes of all
    // objects in those behind it. An index should not be kept across a load or unload.
    return nthOverLibraries<InstrumentMultisample>(
        libraries, index, [](SampleLibrary* l) { return l->getInstrumentMultisampleCount(); },
        [](SampleLibrary* l, int i) { return l->getInstrumentMultisample(i); });
}

int SampleDatabase::countInstrumentMultisamples() const
{
    return totalOverLibraries(libraries, [](SampleLibrary* l) { return l->getInstrumentMultisampleCount(); });
}

SampledInstrument* SampleDatabase::getSampledInstrument(int index) const
{
    return nthOverLibraries<SampledInstrument>(
        libraries, index, [](SampleLibrary* l) { return l->getSampledInstrumentCount(); },
        [](SampleLibrary* l, int i) { return l->getSampledInstrument(i); });
}

int SampleDatabase::countSampledInstruments() const
{
    return totalOverLibraries(libraries, [](SampleLibrary* l) { return l->getSampledInstrumentCount(); });
}

BDrumKit* SampleDatabase::getDrumKit(int index, const char* filter) const
{
    // The index counts matching kits only, so it goes with a countDrumKits call using the same
    // filter. With two matches in the first library, index 2 is the first match of the second. The
    // lambdas may capture by reference because they are used only during this call.
    return nthOverLibraries<BDrumKit>(
        libraries, index, [&](SampleLibrary* l) { return l->countDrumKits(filter); },
        [&](SampleLibrary* l, int i) { return l->getDrumKit(i, filter); });
}

int SampleDatabase::countDrumKits(const char* filter) const
{
    return totalOverLibraries(libraries, [&](SampleLibrary* l) { return l->countDrumKits(filter); });
}

ADrumKitModule* SampleDatabase::getDrumKitModule(int index, int moduleKind, const char* filter) const
{
    // Kind and filter both narrow the count, so an index is meaningful only with the same pair
    // that was passed to countDrumKitModules.
    return nthOverLibraries<ADrumKitModule>(
        libraries, index, [&](SampleLibrary* l) { return l->countDrumKitModules(moduleKind, filter); },
        [&](SampleLibrary* l, int i) { return l->getDrumKitModule(i, moduleKind, filter); });
}

int SampleDatabase::countDrumKitModules(int moduleKind, const char* filter) const
{
    return totalOverLibraries(libraries,
                              [&](SampleLibrary* l) { return l->countDrumKitModules(moduleKind, filter); });
}

DrumKitSessionPiece* SampleDatabase::getSessionPiece(int index, int moduleKind, const char* filter) const
{
    return nthOverLibraries<DrumKitSessionPiece>(
        libraries, index, [&](SampleLibrary* l) { return l->countSessionPieces(moduleKind, filter); },
        [&](SampleLibrary* l, int i) { return l->getSessionPiece(i, moduleKind, filter); });
}

int SampleDatabase::countSessionPieces(int moduleKind, const char* filter) const
{
    return totalOverLibraries(libraries,
                              [&](SampleLibrary* l) { return l->countSessionPieces(moduleKind, filter); });
}

DrumKitSession* SampleDatabase::getDrumKitSession(int index) const
{
    return nthOverLibraries<DrumKitSession>(
        libraries, index, [](SampleLibrary* l) { return l->getDrumKitSessionCount(); },
        [](SampleLibrary* l, int i) { return l->getDrumKitSession(i); });
}

int SampleDatabase::countDrumKitSessions() const
{
    // Counted per library and not by name: sessions of the same name in two libraries count as
    // two.
    return totalOverLibraries(libraries, [](SampleLibrary* l) { return l->getDrumKitSessionCount(); });
}

DrumKitKeymap* SampleDatabase::getDrumKitKeymap(int index) const
{
    // Goes by position alone; findDrumKitKeymap is the way to prefer the keymap of a certain
    // library.
    return nthOverLibraries<DrumKitKeymap>(
        libraries, index, [](SampleLibrary* l) { return l->getDrumKitKeymapCount(); },
        [](SampleLibrary* l, int i) { return l->getDrumKitKeymap(i); });
}

int SampleDatabase::countDrumKitKeymaps() const
{
    return totalOverLibraries(libraries, [](SampleLibrary* l) { return l->getDrumKitKeymapCount(); });
}
