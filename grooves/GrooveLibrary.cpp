/*
 * Keeps loop suites, the subfolders of a library folder, as shared objects, together with the
 * process-wide list of open libraries. getLoopSuite hands out one LoopSuite per folder path,
 * reading data.xml on the first request. Deleting a suite moves its object from loaded to
 * released, and flushGrooveLibraries frees it once no listener reports the library as in use. Two
 * mutexes guard this: gLibrariesMutex for the global lists and one per library for its suite
 * arrays. Where both are needed, gLibrariesMutex comes first. createGrooveLibraryLists must run
 * before findOrCreate can return a library.
 */
#include "GrooveLibrary.h"

#include "ArchiveXmlDocument.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "GrooveLibraryList.h"
#include "LoopSuite.h"
#include "MemoryAudioFile.h"
#include "PathTexts.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <cctype>
#include <cstring>
#include <memory>

namespace {

// Counted in bytes, so a two-byte UTF-8 letter uses up two of the 31.
constexpr int kMaxSuiteNameLength = 31;
constexpr int kMaxUniqueBaseLength = 200;
constexpr int kMaxUniqueSuffix = 999;

// The process-wide libraries and listeners, and their mutex.
std::mutex gLibrariesMutex;
PointerArray* gLibraries = nullptr;
PointerArray* gListeners = nullptr;

// Visits nothing while gLibraries is null. The visitor runs under gLibrariesMutex, so it must not
// call a function that locks it again.
template <typename Visit>
void forEachLibrary(Visit visit)
{
    // Caller holds gLibrariesMutex.
    for (int i = 0; gLibraries && i < gLibraries->count(); ++i)
        visit(static_cast<GrooveLibrary*>(gLibraries->at(i)));
}

} // namespace

GrooveLibrary::GrooveLibrary(const char* folderPath)
    : path(folderPath ? folderPath : ""), startSuiteName(SimpleString::reserve256)
{
}

// The library owns the suites in both arrays, so pointers handed out by getLoopSuite end with it.
GrooveLibrary::~GrooveLibrary()
{
    for (PointerArray* list : {&loaded, &released})
        for (int i = 0; i < list->count(); ++i)
            delete static_cast<LoopSuite*>(list->at(i));
    delete suiteNames;
}

void GrooveLibrary::getName(SimpleString& out) const
{
    copyLastPathComponent(path.text(), out);
}

int GrooveLibrary::countSuiteFolders() const
{
    return countSubfolders(path.text());
}

// Returns the number of folders found, while inOutCount goes in as the room in out and comes back
// as the number copied. With 5 folders and room for 3, it copies 3 and returns 5. Without
// inOutCount the room is 0 and nothing is copied.
int GrooveLibrary::listSuiteFolders(SimpleString* out, int* inOutCount) const
{
    StringList names;
    listFolder(path.text(), names, 1);
    names.sortNoCase();
    const int room = inOutCount ? *inOutCount : 0;
    int copied = 0;
    for (int i = 0; out && i < names.count() && i < room; ++i, ++copied)
        out[i].assign(names.textAt(i));
    if (inOutCount)
        *inOutCount = copied;
    return names.count();
}

// Appends to names without clearing it, in the same case-blind order as listSuiteFolders.
void GrooveLibrary::listSuiteNames(StringList& names) const
{
    StringList found;
    listFolder(path.text(), found, 1);
    found.sortNoCase();
    for (int i = 0; i < found.count(); ++i)
        names.addCString(found.textAt(i));
}

// An existing cache is kept as it is, so whatever changes the suite folders has to call
// forgetNameCache, or indexes would follow the old listing.
void GrooveLibrary::buildNameCache()
{
    if (suiteNames)
        return;
    suiteNames = new StringList();
    listSuiteNames(*suiteNames);
}

void GrooveLibrary::forgetNameCache()
{
    delete suiteNames;
    suiteNames = nullptr;
}

// Takes the library mutex itself, so a caller must not already hold it.
bool GrooveLibrary::isLoaded(const LoopSuite* suite)
{
    std::lock_guard<std::mutex> lock(mutex);
    return loaded.indexOfPointer(suite) >= 0;
}

LoopSuite* GrooveLibrary::getLoopSuite(const char* suiteName)
{
    if (!suiteName || !*suiteName)
        return nullptr;
    LoopSuite* result = nullptr;
    {
        // Held across both the search and the load, so two threads asking for the same suite get
        // one object instead of loading it twice.
        std::lock_guard<std::mutex> lock(mutex);
        SimpleString folder;
        setPathByAppending(path.text(), folder, suiteName);
        // Suites are matched by full folder path, which is why renameSuite has to update the
        // folder of the object.
        for (int i = 0; i < loaded.count() && !result; ++i) {
            LoopSuite* suite = static_cast<LoopSuite*>(loaded.at(i));
            if (std::strcmp(suite->folder.text(), folder.text()) == 0)
                result = suite;
        }
        if (!result) {
            SimpleString dataPath;
            setPathByAppending(folder.text(), dataPath, "data.xml");
            ArchiveXmlDocument document(dataPath);
            XmlElement top;
            if (document.load(top)) {
                XmlElement element;
                while (top.nextChild(element))
                    if (element.name.compare("LOOPSUITE") == 0)
                        break;
                if (element.node) {
                    result = LoopSuite::readXml(element, folder.text());
                    loaded.addPointer(result);
                }
            }
            document.close();
        }
    }
    // Runs after the library mutex is released: the flush takes gLibrariesMutex and then library
    // mutexes, this one perhaps among them, so calling it inside the block could deadlock.
    flushGrooveLibraries();
    return result;
}

LoopSuite* GrooveLibrary::getSuiteAt(int index)
{
    buildNameCache();
    const char* suiteName = index >= 0 && index < suiteNames->count() ? suiteNames->textAt(index) : nullptr;
    return suiteName ? getLoopSuite(suiteName) : nullptr;
}

// The index refers to the sorted name cache, so it suits getSuiteAt until the cache is dropped. A
// null name gives -1.
int GrooveLibrary::findSuiteIndex(const char* suiteName)
{
    getSuiteAt(0);
    buildNameCache();
    return suiteName ? suiteNames->indexOf(suiteName) : -1;
}

// Tries "Base 1", "Base 2" and so on up to 999, and takes the first name for which getLoopSuite
// returns nothing. Names already taken are loaded along the way. On failure out is left unchanged.
int GrooveLibrary::makeUniqueSuiteName(const char* base, SimpleString& out)
{
    if (!base || (int)std::strlen(base) >= kMaxUniqueBaseLength)
        return 0;
    for (int n = 1; n <= kMaxUniqueSuffix; ++n) {
        SimpleString candidate("");
        candidate.appendFormat("%s %d", base, n);
        if (!getLoopSuite(candidate.text())) {
            out.assign(candidate.text());
            return 1;
        }
    }
    return 0;
}

int GrooveLibrary::createSuite(const char* suiteName)
{
    if (!suiteName || !*suiteName)
        return 0;
    SimpleString folder, dataPath;
    setPathByAppending(path.text(), folder, suiteName);
    // The library folder comes first, since the suite folder is made inside it.
    makeFolder(path.text());
    makeFolder(folder.text());
    setPathByAppending(folder.text(), dataPath, "data.xml");
    {
        // An existing data.xml counts as success and is left untouched. The inner block closes the
        // reader before the file is written.
        FileReader existing(dataPath.text());
        if (existing.isOpen()) {
            forgetNameCache();
            return 1;
        }
    }
    // The name goes into an attribute: escaped as every attribute is.
    SimpleString id(suiteName);
    if (needsXmlEscape(id.text()))
        id.escapeXml();
    SimpleString text("<?xml version=\"1.0\" standalone=\"no\"?>\n"
                      "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n");
    text.appendFormat("<LOOPSUITE  ID=\"%s\"  TEMPO=\"140.000000\" >\n</LOOPSUITE>\n", id.text());
    SimpleString temporary;
    std::FILE* file = beginFileReplacement(dataPath.text(), temporary);
    int ok = 0;
    if (file) {
        std::fwrite(text.text(), 1, (size_t)text.length(), file);
        ok = finishFileReplacement(file, temporary, dataPath.text(), 1);
    }
    forgetNameCache();
    return ok;
}

// The folder goes at once, but the object is only moved to released, because other code may still
// hold the pointer.
int GrooveLibrary::deleteSuite(LoopSuite* suite)
{
    if (!suite)
        return 0;
    SimpleString suiteName;
    suite->getName(suiteName);
    // Confirms that the suite is this library's own loaded object and not one of the same name
    // from elsewhere. It comes before the lock because getLoopSuite takes the same mutex.
    if (getLoopSuite(suiteName.text()) != suite)
        return 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int index = loaded.indexOfPointer(suite);
        if (index >= 0)
            loaded.removeAt(index);
        deleteFolder(suite->folder.text(), 0);
        forgetNameCache();
        released.addPointer(suite);
    }
    return 1;
}

// newName is overwritten with the cleaned name, even when the rename is then refused. An unchanged
// name counts as success.
int GrooveLibrary::renameSuite(LoopSuite* suite, SimpleString& newName)
{
    if (!suite)
        return 0;
    SimpleString cleaned("");
    const char* text = newName.text();
    for (int i = 0; text[i] && i < kMaxSuiteNameLength; ++i) {
        const unsigned char c = (unsigned char)text[i];
        const bool allowed = (c < 128 && std::isalnum(c)) || c == '-' || c == '_';
        // A disallowed byte becomes an underscore in first place and a space elsewhere: "/Kick.1"
        // turns into "_Kick 1".
        cleaned.appendChar(allowed ? (char)c : (i == 0 ? '_' : ' '));
    }
    newName.assign(cleaned.text());
    SimpleString current;
    suite->getName(current);
    if (current.compare(cleaned) == 0)
        return 1;
    if (cleaned.isEmpty() || getLoopSuite(cleaned.text()))
        return 0;
    buildNameCache();
    SimpleString newFolder;
    setPathByAppending(path.text(), newFolder, cleaned.text());
    // pathExists also catches a folder that getLoopSuite could not load as a suite. These checks
    // stand before the lock because isLoaded takes the mutex itself.
    if (suiteNames->indexOf(current.text()) < 0 || !isLoaded(suite) || pathExists(newFolder.text()))
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    if (!renameFile(suite->folder.text(), newFolder.text()))
        return 0;
    // Done only after the disk rename succeeded, so the object and its folder stay in step and
    // getLoopSuite finds this object under the new name.
    suite->setFolder(newFolder.text());
    forgetNameCache();
    return 1;
}

int GrooveLibrary::copySuiteInto(LoopSuite* suite, const char* suiteName)
{
    if (!suite || !suiteName || !*suiteName)
        return 0;
    SimpleString destination;
    setPathByAppending(path.text(), destination, suiteName);
    copyFolder(suite->folder.text(), destination.text(), nullptr);
    forgetNameCache();
    return 1;
}

void GrooveLibrary::flushReleasedSuites()
{
    // Pointers are moved out under the lock and deleted after it, so the suites' destructors run
    // without the mutex held.
    PointerArray doomed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = released.count() - 1; i >= 0; --i)
            doomed.addPointer(released.at(i));
        released.clear();
    }
    for (int i = 0; i < doomed.count(); ++i)
        delete static_cast<LoopSuite*>(doomed.at(i));
}

bool GrooveLibrary::releaseAndCheckAudio(const MemoryAudioFile* file)
{
    std::lock_guard<std::mutex> lock(mutex);
    bool held = false;
    for (PointerArray* list : {&loaded, &released})
        for (int i = 0; i < list->count(); ++i) {
            LoopSuite* suite = static_cast<LoopSuite*>(list->at(i));
            suite->releaseResources();
            // holdsAudio stands first so that it is asked of every suite. The loop never stops
            // early, as each suite must release its resources.
            held = suite->holdsAudio(file) || held;
        }
    return held;
}

long long GrooveLibrary::getAudioMemorySize()
{
    std::lock_guard<std::mutex> lock(mutex);
    long long bytes = 0;
    for (int i = 0; i < loaded.count(); ++i)
        bytes += static_cast<LoopSuite*>(loaded.at(i))->getAudioMemorySize();
    return bytes;
}

// Pass 0 for lock only when the caller already holds gLibrariesMutex, since locking it twice would
// deadlock. Libraries are identified by the last component of their path, and an open one is
// returned before the list is consulted.
GrooveLibrary* GrooveLibrary::findOrCreate(const GrooveLibraryList* list, const char* libraryName, int lock)
{
    std::unique_lock<std::mutex> guard(gLibrariesMutex, std::defer_lock);
    if (lock)
        guard.lock();
    if (!list || !gLibraries || !libraryName)
        return nullptr;
    for (int i = 0; i < gLibraries->count(); ++i) {
        GrooveLibrary* library = static_cast<GrooveLibrary*>(gLibraries->at(i));
        SimpleString existing;
        library->getName(existing);
        if (existing.compare(libraryName) == 0)
            return library;
    }
    GrooveLibrary* result = nullptr;
    for (int i = 0; i < list->getLibraryCount(); ++i) {
        const char* libraryPath = list->libraryPaths.textAt(i);
        SimpleString last;
        copyLastPathComponent(libraryPath, last);
        if (last.compare(libraryName) != 0)
            continue;
        result = new GrooveLibrary(libraryPath);
        // The hand-over text becomes the start suite only for the library it names, and only when
        // that library is newly created here.
        if (last.compare(list->handOverName) == 0)
            result->setStartSuiteName(list->handOverText.text());
        gLibraries->addPointer(result);
    }
    return result;
}

// ---- the process-wide lists -------------------------------------------------------------------

void createGrooveLibraryLists()
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    if (!gLibraries)
        gLibraries = new PointerArray();
    if (!gListeners)
        gListeners = new PointerArray();
}

// Deletes the libraries with their suites, but just the array of listeners, which are not owned.
// The null pointers let createGrooveLibraryLists start afresh.
void destroyGrooveLibraries()
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    for (int i = gLibraries ? gLibraries->count() - 1 : -1; i >= 0; --i)
        delete static_cast<GrooveLibrary*>(gLibraries->at(i));
    delete gLibraries;
    delete gListeners;
    gLibraries = nullptr;
    gListeners = nullptr;
}

bool grooveLibraryListsExist()
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    return gLibraries != nullptr;
}

long long totalGrooveAudioMemory()
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    long long bytes = 0;
    forEachLibrary([&](GrooveLibrary* library) { bytes += library->getAudioMemorySize(); });
    return bytes;
}

int anyLoopSuiteBusy()
{
    // Suites hold no work of their own that could be under way.
    return 0;
}

// Returns 1 when the file has been deleted. On 0 it still exists and stays with the caller, though
// the suites have been told to release their resources.
int releaseGrooveAudioFile(MemoryAudioFile* file)
{
    if (!file || anyLoopSuiteBusy())
        return 0;
    {
        std::lock_guard<std::mutex> lock(gLibrariesMutex);
        bool held = false;
        // The call stands before held, so short-circuiting cannot skip the remaining libraries.
        forEachLibrary([&](GrooveLibrary* library) { held = library->releaseAndCheckAudio(file) || held; });
        if (held)
            return 0;
    }
    delete file;
    return 1;
}

int isGrooveLibraryOpen(const char* libraryName)
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    SimpleString wanted(libraryName);
    int open = 0;
    forEachLibrary([&](GrooveLibrary* library) {
        SimpleString existing;
        library->getName(existing);
        if (existing.equals(wanted))
            open = 1;
    });
    return open;
}

// Null and repeated listeners are ignored. A listener must be removed before it is destroyed,
// because flushGrooveLibraries calls through the stored pointer.
void addGrooveLibraryListener(GrooveLibraryListener* listener)
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    if (gListeners && listener && gListeners->indexOfPointer(listener) < 0)
        gListeners->addPointer(listener);
}

void removeGrooveLibraryListener(GrooveLibraryListener* listener)
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    const int index = gListeners ? gListeners->indexOfPointer(listener) : -1;
    if (index >= 0)
        gListeners->removeAt(index);
}

void flushGrooveLibraries()
{
    std::lock_guard<std::mutex> lock(gLibrariesMutex);
    if (!gLibraries)
        return;
    PointerArray inUse;
    // Listeners are called with gLibrariesMutex held, so collectLibraries must not call back into
    // functions that lock it.
    for (int i = 0; gListeners && i < gListeners->count(); ++i)
        static_cast<GrooveLibraryListener*>(gListeners->at(i))->collectLibraries(inUse);
    // Released suites of libraries a listener still uses wait for a later flush.
    for (int i = gLibraries->count() - 1; i >= 0; --i) {
        GrooveLibrary* library = static_cast<GrooveLibrary*>(gLibraries->at(i));
        if (inUse.indexOfPointer(library) < 0)
            library->flushReleasedSuites();
    }
}

// Frees released suites only; the library objects stay listed until destroyGrooveLibraries.
void releaseIdleGrooveLibraries()
{
    flushGrooveLibraries();
}
