// The multi and the sample database: the multi as the database's listener
// for all its parts, the resolver of item references while a multi is read,
// the process-wide search indexes of multis and patches, and the process-wide
// factors of background sample reads.
#include "DadudOzuduv.h"

#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "PathTexts.h"
#include "PointerArray.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFile.h"
#include "StringList.h"
#include "BDrumKit.h"
#include "InstrumentMultisample.h"
#include "SoundSourceObject.h"
#include "ThinRule.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Every layer slot of every part: 2 layers x 3 slots.
constexpr int kSlotsPerPart = 6;

// One mutex covers building and releasing both indexes, and built turns true only once the two are
// in place. Until then, and again after a release, the pointers are null.
struct SearchIndexes {
    std::mutex mutex;
    bool built = false;
    std::unique_ptr<Index> multis;
    std::unique_ptr<Index> patches;
};

// The static local is constructed on the first call, and the language makes that construction safe
// when several threads arrive at once.
SearchIndexes& searchIndexes()
{
    static SearchIndexes indexes;
    return indexes;
}

// Gathers sound objects by pointer identity with a linear scan, so a sound used by three layers is
// listed once. Entries the caller already had in the list count as seen too. The list only borrows
// the objects.
class AddOnce : public PartSoundSourceVisitor {
public:
    explicit AddOnce(PointerArray& list) : list_(list) {}
    void visitSoundSource(SoundSourceObject* object) override
    {
        if (!object)
            return;
        for (int i = 0; i < list_.count(); ++i)
            if (list_.at(i) == object)
                return;
        list_.addPointer(object);
    }

private:
    PointerArray& list_;
};

// Removes (and deletes) the entries the test picks, last to first, with the
// log line naming each.
template <class Test>
void pruneList(PointerArray& list, const char* logFormat, Test test)
{
    // Walking down from the end keeps the indexes still to be visited valid, because a removal
    // shifts only the entries behind it.
    for (int i = list.count() - 1; i >= 0; --i) {
        auto* library = static_cast<LibraryIndex*>(list.at(i));
        SimpleString logged;
        // Null entries stay in the list. The test fills the text for the log line even when it
        // then keeps the library.
        if (!library || !test(*library, logged))
            continue;
        logMessage(logFormat, logged.text());
        list.removeAt(i);
        delete library;
    }
}

}  // namespace

// ---- the database's listener

void MultiDatabaseLink::collectSoundsInUse(PointerArray& sounds)
{
    AddOnce visitor(sounds);
    master_->visitPartSources(visitor);
}

void MultiDatabaseLink::getThinInformationFromAll(const LibraryItemRef& sound, int& count, ThinRule& rule,
                                                  int& reverse)
{
    // Room for eight parts with six slots each, 48 rules.
    constexpr int kCapacity = 8 * kSlotsPerPart;
    std::vector<ThinRule> rules(kCapacity, ThinRule(false));
    int flags[kCapacity] = {};
    int found = 0;
    master_->collectThinRulesOfParts(sound, found, rules.data(), flags, kCapacity);
    for (int i = 0; i < found && i < kCapacity; ++i) {
        // The first rule found replaces the caller's rule only while count is still 0; later ones
        // are merged into it. A caller may therefore carry count and rule over from an earlier
        // call and go on accumulating. The same holds for reverse, which is set to 1 here but not
        // cleared, so the caller has to initialise it.
        if (count == 0)
            rule = rules[i];
        else
            rule.combineMinimum(rules[i]);
        // Layer flags are united rather than minimised: 1 from one slot and 2 from another give 3.
        rule.layerFlags |= rules[i].layerFlags;
        ++count;
        if (flags[i])
            reverse = 1;
    }
}

void MultiDatabaseLink::showMessage(const char* text, int flag)
{
    (void)flag;
    // The qualified name calls the NoticeBoard version directly, without virtual dispatch, and a
    // null text is posted as an empty one.
    master_->NoticeBoard::postText(text ? text : "", 1);
}

void DadudOzuduv::visitPartSources(PartSoundSourceVisitor& visitor)
{
    for (int i = 0; i < partCountValue_; ++i)
        if (MasterPart* engine = part(i))
            engine->visitLayerSources(visitor);
}

void DadudOzuduv::collectThinRulesOfParts(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                                          int capacity)
{
    // The same count and arrays travel by reference through all existing parts, so capacity limits
    // the parts together and not each one separately.
    for (int i = 0; i < partCountValue_; ++i)
        if (MasterPart* engine = part(i))
            engine->collectThinRules(item, count, rules, reverse, capacity);
}

void DadudOzuduv::forEachPartSoundSource(PartSoundSourceVisitor& visitor) { visitPartSources(visitor); }

void DadudOzuduv::collectPartThinRules(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                                       int capacity)
{
    collectThinRulesOfParts(item, count, rules, reverse, capacity);
}

int DadudOzuduv::getLoadProgress(int& a, int& b)
{
    // Progress is asked of part 0 alone; without that part both outputs and the result are 0.
    if (MasterPart* first = part(0))
        return first->getLoadProgress(a, b);
    a = 0;
    b = 0;
    return 0;
}

void DadudOzuduv::joinSampleDatabase()
{
    sampleDatabase_ = SampleDatabaseWithSpigots::getInstance();
    SimpleString data;
    getDataFolder(data);
    SimpleString tags(data.text());
    appendPathComponent(tags, "Settings Library");
    appendPathComponent(tags, "User Tags");
    {
        // The load mutex is held only while the tags folder is set and is released before the
        // listener is added. The folder is thus known to the database before this multi joins as a
        // listener.
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        sampleDatabase_->setUserTagsFolder(tags.text());
    }
    SimpleString sounds(data.text());
    appendPathComponent(sounds, "Soundsources");
    StringList roots;
    roots.addCString(sounds.text());
    sampleDatabase_->addListener(roots, &databaseLink_);
}

void DadudOzuduv::leaveSampleDatabase()
{
    // The listener must go before the pointer is cleared, since the pointer is the only way to
    // reach the database here. A second call finds null and does nothing, and round robin requests
    // return early from then on.
    if (sampleDatabase_)
        sampleDatabase_->removeListener(&databaseLink_);
    sampleDatabase_ = nullptr;
}

// ---- resolving the items of a multi

int LoadContext::resolveItemPath(const SimpleString& library, LibraryItemRef* item, SimpleString& path)
{
    if (!item)
        return 0;
    // With both a library name and a multi path in the context, the item is taken to lie beside
    // the multi: its path becomes the multi's folder and the index is not searched. If either is
    // empty, the item is looked up by library and name in the multi index.
    if (!libraryName.isEmpty() && !multiPath.isEmpty()) {
        item->setFromPath(multiPath);
        {
            // This follows setFromPath so that the context's library name is the one that remains
            // in the item.
            std::lock_guard<std::mutex> lock(item->mutex);
            item->library.assign(libraryName.text());
        }
        // The returned string belongs to this function and is deleted below. A null folder gives
        // an empty path, yet the item still counts as resolved.
        SimpleString* folder = parentFolder(multiPath.text());
        path.assign(folder ? folder->text() : "");
        delete folder;
        return 1;
    }
    Index* index = DadudOzuduv::multiIndex();
    if (!index)
        return 0;
    // The name is copied under the item's lock so that the index search runs without holding it.
    SimpleString name;
    {
        std::lock_guard<std::mutex> lock(item->mutex);
        name.assign(item->name.text());
    }
    return index->findEntryInLibrary(library, name, path);
}

// ---- search indexes of multis and patches

Index* DadudOzuduv::multiIndex() { return searchIndexes().multis.get(); }

// Null before the indexes are built. The index stays owned by the shared slots, so the pointer
// must not be deleted or used after releaseSearchIndexes.
Index* DadudOzuduv::patchIndex() { return searchIndexes().patches.get(); }

void DadudOzuduv::releaseSearchIndexes()
{
    SearchIndexes& slots = searchIndexes();
    std::lock_guard<std::mutex> lock(slots.mutex);
    slots.multis.reset();
    slots.patches.reset();
    // Clearing the mark lets the next buildSearchIndexes call read everything again; otherwise it
    // would return at once with both indexes null.
    slots.built = false;
}

void DadudOzuduv::pruneLibraryList(PointerArray& list)
{
    // Drops every library whose folder contains this index file, and logs the file's full path
    // rather than the library name.
    pruneList(list, "DUL prune A %s", [](const LibraryIndex& library, SimpleString& logged) {
        SimpleString file(library.folder.text());
        appendPathComponent(file, "prt_hlv.index");
        logged.assign(file.text());
        return pathExists(file.text()) != 0;
    });
    // Factory and expansion libraries survive only as packed archives, so a factory library lying
    // in a plain folder is dropped. Libraries of other kinds pass this test untouched.
    pruneList(list, "DUL prune B %s", [](const LibraryIndex& library, SimpleString& logged) {
        logged.assign(library.libraryName.text());
        return (library.isFactoryLibrary() || library.isExpansionLibrary()) && !isPackedArchive(library.folder.text());
    });
}

void DadudOzuduv::pruneUserLibraries(PointerArray& list)
{
    pruneList(list, "DUL prune D %s", [](const LibraryIndex& library, SimpleString& logged) {
        logged.assign(library.libraryName.text());
        return library.isUserLibrary() || library.isOtherLibrary();
    });
}

// The mutex is held for the whole build, so a second caller waits and then finds the work done.
void DadudOzuduv::buildSearchIndexes()
{
    SearchIndexes& slots = searchIndexes();
    std::lock_guard<std::mutex> lock(slots.mutex);
    if (slots.built)
        return;
    SimpleString data, shortForm;
    getDataFolder(data);
    getProductInfo(nullptr, nullptr, &shortForm, nullptr, nullptr);
    SimpleString settings(data.text());
    appendPathComponent(settings, "Settings Library");
    SimpleString tags(settings.text());
    appendPathComponent(tags, "User Tags");

    // One list: the user's libraries (every subfolder but "Factory"), then
    // the factory ones, the product's own, then the prunes.
    auto listLibraries = [&](PointerArray& list, const char* folderName, const char* prefix, int multis) {
        SimpleString folder(settings.text());
        appendPathComponent(folder, folderName);
        // The extension is the prefix followed by the product's short form; a short form "abc"
        // would give "mlt_abc" for multis and "prt_abc" for patches.
        SimpleString extension(prefix);
        extension.append(shortForm.text());
        addLibraryIndexesForFolder(list, folder, "Factory", nullptr, extension.text(), 0, 1, 1, 0, &tags, nullptr,
                                   1, 0, nullptr, nullptr);
        if (multis)
            logMessage("SME::buildSearchIndexes  AFTER prepareListOfLibrariesBeforeConstructor 1");
        SimpleString factory(folder.text());
        appendPathComponent(factory, "Factory");
        addLibraryIndexesForFolder(list, factory, nullptr, nullptr, extension.text(), 0, 1, 1, 0, &tags, nullptr, 1,
                                   0, nullptr, nullptr);
        addProductLibraries(list, multis, tags);
        pruneLibraryList(list);
    };

    logMessage("SME::buildSearchIndexes  Before open/load Multi index");
    PointerArray list;
    listLibraries(list, usesSetupsFolder() ? "Setups" : "Multis", "mlt_", 1);
    slots.multis.reset(new Index(list, -1));
    // An inconsistent library does not discard the index. For multis the user gets a notice, while
    // the patch index below only writes to the log.
    if (!slots.multis->failedLibraryName.isEmpty()) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "%s library contains inconsistent index data.  Go to Multi browser and click the refresh "
                      "(reload) button",
                      slots.multis->failedLibraryName.text());
        postNotice(text, 1);
    }
    logMessage("After open/load Multi index");

    // The list is reused, and without clearing it the multi libraries would end up in the patch
    // index as well.
    list.clear();
    listLibraries(list, "Patches", "prt_", 0);
    slots.patches.reset(new Index(list, -1));
    if (!slots.patches->failedLibraryName.isEmpty())
        logMessage("%s library is corrupt or inconsistent.  Try using Patch browser and click the refresh (reload) "
                   "button",
                   slots.patches->failedLibraryName.text());
    logMessage("After open/load Part index");
    // Set last, so a build left early by an exception is repeated on the next call.
    slots.built = true;
}

// ---- background reads

float DadudOzuduv::readSizeFactor() { return SampleFile::defaultChunkSeconds(); }

float DadudOzuduv::streamBrake() { return SampleFile::defaultPauseMs(); }

void DadudOzuduv::setStreamingFactors(int index, float value)
{
    // Values are limited to 0 to 1: 1.7 becomes 1.0 and -0.2 becomes 0.
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    // The two defaults can only be set together here, so the one not being changed is read back
    // and passed along. Index 382 sets the pause, 378 the chunk length, and other indexes change
    // nothing.
    if (index == 382)
        SampleFile::setBackgroundLoadDefaults(SampleFile::defaultChunkSeconds(), clamped);
    else if (index == 378)
        SampleFile::setBackgroundLoadDefaults(clamped, SampleFile::defaultPauseMs());
}

// ---- round robins of the loaded sounds

void DadudOzuduv::handRoundRobinToSounds(int algorithm, bool pending)
{
    SampleDatabaseWithSpigots* database = sampleDatabase_;
    if (!database)
        return;  // no part has joined the database: nothing is loaded for the multi
    // A new request stays pending until it has reached the sounds; one stored
    // meanwhile (by the deferred pass) is kept for later. The main thread's
    // tasks hand over what is pending and store nothing.
    if (!pending)
        roundRobinPending_.store(algorithm, std::memory_order_release);
    OwnedMutex& mutex = SampleDatabaseWithSpigots::loadMutex();
    // Does not wait for a load in progress. The request then stays in roundRobinPending_, from
    // where a later call with pending set can hand it over.
    if (!mutex.try_lock())
        return;
    for (int i = 0; i < database->countInstrumentMultisamples(); ++i)
        if (SoundSourceObject* sound = database->getInstrumentMultisample(i))
            sound->setRoundRobinMode(algorithm, 1.0f);
    for (int i = 0; i < database->countDrumKits(nullptr); ++i)
        if (SoundSourceObject* sound = database->getDrumKit(i, nullptr))
            sound->setRoundRobinMode(algorithm, 1.0f);
    mutex.unlock();
    // Only the value just handed over is replaced by -1. If 2 was applied while 3 was stored, the
    // comparison fails and 3 remains pending.
    int expected = algorithm;
    roundRobinPending_.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
}
