// Share archives and published libraries: the main window collects the multis,
// patches and user sound sources of a project (or of one user library), copies
// them into a staging folder and packs it into one ".brastel" file.
//
// Everything here runs on the main thread. The share lock is only ever tried:
// the questions asked inside a build run a modal loop on this same thread, and a
// second request from inside it must be turned away, not wait for itself.
#include "MasterPane.h"

#include "Alerts.h"
#include "ArchivePacking.h"
#include "ArchiveXmlDocument.h"
#include "DadudOzuduv.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "DiagnosticsLog.h"
#include "MemoryUtilities.h"
#include "PackageInstall.h"
#include "PackedArchive.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "StringList.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One job, allocated by buildShareArchive and freed by buildShareArchiveStatic. Mode 1 publishes
// the user library called name; mode 0 shares the items whose Project attribute equals name. The
// paths of the packed file and of the archive are derived from folder.
struct ShareRequest {
    SimpleString name;
    SimpleString folder;
    MasterPane* mainWindow = nullptr;
    int mode = 0;
    int silent = 0;
    int quickShare = 0;
};

// What the collecting steps leave for the copying step. The lists work in pairs by position, name
// with library and source with destination, so an entry must be added to or removed from both
// lists of a pair. The single fields describe the kind being collected and are overwritten by each
// collecting step.
struct ShareCollection {
    SimpleString targetName;
    SimpleString kind;
    SimpleString destination;
    Index* index = nullptr;
    int mode = 0;
    StringList soundSourceNames;
    StringList soundSourceLibraries;
    StringList patchSources;
    StringList patchDestinations;
    StringList multiSources;
    StringList multiDestinations;

    // The window keeps its collection between builds, so without this call the files of an earlier
    // build would go into the next archive. The single fields need no reset, because each
    // collecting step assigns them before it visits an entry.
    void clearLists()
    {
        for (StringList* list : {&soundSourceNames, &soundSourceLibraries, &patchSources, &patchDestinations,
                                 &multiSources, &multiDestinations})
            list->clear();
    }
};

// Stands below the full definition of ShareCollection, which delete needs in order to destroy its
// strings and lists.
void ShareCollectionDeleter::operator()(ShareCollection* collection) const { delete collection; }

const char* const kShareBusyNotice =
    "Sound data is already being shared or installed.  Try again when it has finished.";

// Answers the extension without a dot. publishLibrary and buildShareArchiveStatic both call it and
// must get the same text, because the first looks for the finished archive under the name the
// second gave it. Without an engine the lowercase product name is used.
std::string productArchiveExtension(DadudOzuduv* engine)
{
    SimpleString extension("", SimpleString::zeroed);
    if (engine)
        engine->getProductInfo(&extension, nullptr, nullptr, nullptr, nullptr);
    else
        lowercaseProductName(nullptr, extension);
    extension.toLowerCase();
    return extension.text();
}

std::mutex& shareArchiveLock()
{
    // A function-local static is built on the first call, and that is thread-safe in C++, so
    // callers share one mutex whatever the start-up order.
    static std::mutex lock;
    return lock;
}

namespace {

constexpr const char* kShareNoticeTitle = "Notice";
constexpr const char* kSharePrefScope = "RhEngine";
constexpr const char* kSharePrefKey = "Share";
// Hands the entries an index search reports to the window's visitIndexEntry, which decides whether
// they belong in the archive. It holds only a reference, so the window must outlive the search.
class ShareEntryVisitor : public EntryVisitor {
public:
    explicit ShareEntryVisitor(MasterPane& window) : window_(window) {}
    void visitEntry(const XmlElement& entry) override { window_.visitIndexEntry(entry); }

private:
    MasterPane& window_;
};

std::string productDataFolderOf(DadudOzuduv* engine)
{
    SimpleString data("", SimpleString::zeroed);
    if (engine)
        engine->getDataFolder(data);
    return data.text();
}

// Files below folder whose extension is exactly `extension`.
int countFilesWithExtension(const std::string& folder, const std::string& extension)
{
    // A library may have patches but no multis, so a missing folder counts as zero files and not
    // as an error.
    if (!isFolder(folder.c_str()))
        return 0;
    StringList files;
    listFilesRecursively(folder.c_str(), files, 0);
    int found = 0;
    for (int i = 0; i < files.count(); ++i) {
        const char* fileExtension = pathExtension(files.textAt(i));
        // The null test must come first, since comparing a std::string with a null pointer is
        // undefined.
        if (fileExtension && extension == fileExtension)
            ++found;
    }
    return found;
}

// Answers false for a missing folder as well as an empty one, so the publishing copy can treat
// both the same way.
bool folderHasEntries(const std::string& folder)
{
    if (!isFolder(folder.c_str()))
        return false;
    StringList entries;
    listFilesRecursively(folder.c_str(), entries, 1);
    return entries.count() > 0;
}

void createEmptyMarkerFile(const std::string& path, int& failures)
{
    FILE* file = std::fopen(path.c_str(), "w");
    // fclose must not be given a null pointer, so it runs only after a successful open. A failure
    // of either adds one to the caller's count, which stops the build before packing.
    if (!file || std::fclose(file) != 0)
        ++failures;
}

std::string lastComponentOf(const char* path)
{
    // The unique_ptr frees the string that lastPathComponent hands over; a null answer becomes an
    // empty string.
    std::unique_ptr<SimpleString> last(lastPathComponent(path));
    return last ? std::string(last->text()) : std::string();
}

// Removes later repeats of a (name, library) pair, keeping the first occurrence.
void removeRepeatedSoundSources(StringList& names, StringList& libraries)
{
    // Walks from the end so that a removal shifts only entries already checked. With (Bell, User),
    // (Pad, User), (Bell, User), the entry at 2 matches the one at 0 and goes, leaving Bell and
    // Pad in their first order.
    for (int i = names.count() - 1; i > 0; --i) {
        for (int j = 0; j < i; ++j) {
            if (std::strcmp(names.textAt(i), names.textAt(j)) == 0
                && std::strcmp(libraries.textAt(i), libraries.textAt(j)) == 0) {
                // Both removals use the same index to keep the pairs aligned. The break is needed
                // because index i no longer means the entry that was being compared.
                names.removeAt(i);
                libraries.removeAt(i);
                break;
            }
        }
    }
}

// Leaves the multis out when there are none. Sharing 1 multi and 3 patches gives "The sound data
// contains 1 multi, 3 patches.  Click 'Continue' to proceed with sharing."
std::string shareConfirmationText(int publish, int multis, int patches)
{
    SimpleString text("", SimpleString::zeroed);
    text.appendFormat("The %s contains ", publish ? "library" : "sound data");
    if (multis > 0)
        text.appendFormat("%d multi%s, ", multis, multis == 1 ? "" : "s");
    text.appendFormat("%d patch%s", patches, patches >= 2 ? "es" : "");
    text.append(".  Click ");
    text.append("'Continue' ");
    text.appendFormat("to proceed with %s.", publish ? "publication" : "sharing");
    return text.text();
}

} // namespace

std::int32_t MasterPane::buildShareArchive(const char* name, const char* folder, std::int32_t publish,
                                           std::int32_t silent, std::int32_t quickShare)
{
    // An empty folder is refused because the build deletes and creates paths derived from it.
    if (!name || !folder || !*folder)
        return 0;
    auto* request = new ShareRequest;
    request->name.assign(name);
    request->folder.assign(folder);
    request->mainWindow = this;
    // Later steps compare mode with exactly 0 or 1, so a nonzero argument is folded to 1 here.
    request->mode = publish ? 1 : 0;
    request->silent = silent ? 1 : 0;
    request->quickShare = quickShare ? 1 : 0;
    // The request belongs to the callee from here on and must not be touched after the call.
    return buildShareArchiveStatic(request) ? 1 : 0;
}

bool MasterPane::buildShareArchiveStatic(ShareRequest* request)
{
    // Takes ownership before the first check, so the early returns free the request too.
    std::unique_ptr<ShareRequest> owned(request);
    logMessage("buildShareArchiveStatic  enter");
    if (!request || !request->mainWindow)
        return false;
    // Held until the function returns, through the question and the packing. It is taken before
    // anything is deleted, so a request that is turned away leaves the staging files of the
    // running build alone.
    std::unique_lock<std::mutex> lock(shareArchiveLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        showNotice(kShareBusyNotice, kShareNoticeTitle);
        return false;
    }
    MasterPane& window = *request->mainWindow;
    const std::string staging = request->folder.text();
    const std::string extension = productArchiveExtension(window.engine_);
    // With staging "/t/Lib" and extension "brastel", the folder is packed as "/t/Lib.db" and then
    // renamed to "/t/Lib.brastel".
    const std::string packed = staging + ".db";
    const std::string archive = staging + "." + extension;

    // Clears what an earlier build left under these three names. Whatever the caller has there is
    // lost, so the folder must be a path that is free to be overwritten.
    deleteFolder(staging.c_str(), 0);
    deleteFile(packed.c_str());
    deleteFile(archive.c_str());
    clearArchiveCache();

    if (!window.share_)
        window.share_.reset(new ShareCollection);
    ShareCollection& share = *window.share_;
    share.clearLists();

    // Multis and patches come first; scanning them already adds the user sound sources they refer
    // to. The sound source step must come last when sharing, because it leaves share.destination
    // at the Soundsources folder, where the copying step reads it.
    Index* multis = window.engine_ ? window.engine_->searchIndex(0) : nullptr;
    Index* patches = window.getPatchSearchIndex();
    window.collectLibraryItems(*request, staging.c_str(), multis, "Multis");
    window.collectLibraryItems(*request, staging.c_str(), patches, "Patches");
    // Sharing also takes user sound sources that carry the project themselves. Publishing takes
    // only those its multis and patches refer to.
    if (request->mode == 0)
        window.collectUserSoundSourceEntries(*request, staging.c_str());

    bool result = false;
    // Later exits go through here, so the staging folder is removed on success as well as failure.
    // The lambda captures result by reference and therefore answers its value at the time of the
    // call.
    auto finish = [&]() {
        deleteFolder(staging.c_str(), 0);
        return result;
    };
    // With unequal lengths a name could no longer be matched to its library, so the build stops
    // before the lists are read in pairs.
    if (share.soundSourceNames.count() != share.soundSourceLibraries.count()) {
        showNotice("Sound sharing error SS266", kShareNoticeTitle);
        return finish();
    }
    logMessage("SMP:BSAS  before dupl elim: count=%d", share.soundSourceNames.count());
    // Several patches can use the same sound source, and a source can be found both by the scan
    // and by its own index entry. Each pair needs to be copied once.
    removeRepeatedSoundSources(share.soundSourceNames, share.soundSourceLibraries);
    logMessage("SMP:BSAS  after dupl elim (before copy SS): count=%d", share.soundSourceNames.count());

    int multiCount = 0;
    int patchCount = 0;
    // Publishing copies whole folders and fills no source lists for multis and patches, so the
    // numbers for the question are counted on disk. Sharing takes them from the lists.
    if (request->mode == 1) {
        SimpleString shortForm("", SimpleString::zeroed);
        if (window.engine_)
            window.engine_->getProductInfo(nullptr, nullptr, &shortForm, nullptr, nullptr);
        const std::string library = productDataFolderOf(window.engine_) + "/Settings Library/";
        multiCount = countFilesWithExtension(library + "Multis/" + request->name.text(),
                                             std::string("mlt_") + shortForm.text());
        patchCount = countFilesWithExtension(library + "Patches/" + request->name.text(),
                                             std::string("prt_") + shortForm.text());
    } else {
        patchCount = share.patchSources.count();
        multiCount = share.multiSources.count();
        if (share.soundSourceNames.count() == 0 && patchCount == 0 && multiCount == 0) {
            showNotice("There are no patches or sounds available for sharing.  Only user-audio soundsources can "
                       "be shared (Quillmont soundsources cannot be shared).",
                       kShareNoticeTitle);
            return finish();
        }
    }

    // Asked after collecting, when the numbers are known, but before copying, so that a refusal
    // costs no copying. Silent drops this question and the success notice; error notices still
    // appear.
    if (!request->silent) {
        const std::string question = shareConfirmationText(request->mode, multiCount, patchCount);
        if (QuestionBox(2).ask(SimpleString(kShareNoticeTitle), SimpleString(question.c_str())) != 1)
            return finish();
    }

    int failures = window.copyFilesToShareArchive(*request);
    // A negative answer means that the copying step has already shown its own notice, so none is
    // added here.
    if (failures < 0)
        return finish();
    // The marker files must be written before packFolder runs, or they would not be in the
    // archive.
    if (request->mode == 1)
        createEmptyMarkerFile(staging + "/library.dat", failures);
    if (request->quickShare)
        createEmptyMarkerFile(staging + "/containsQuickShareData.dat", failures);

    // A build that lost files says so, and leaves no archive that looks whole.
    if (failures > 0) {
        SimpleString summary("", SimpleString::zeroed);
        summary.appendFormat("Sound data could not be shared: %d file%s could not be copied.", failures,
                             failures == 1 ? "" : "s");
        logMessage("SMP:BSAS  copy failures=%d", failures);
        showNotice(summary.text(), kShareNoticeTitle);
        return finish();
    }

    SimpleString messages("", SimpleString::zeroed);
    const int packFailed = packFolder(staging.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr,
                                      0, &messages, 1);
    // Nonzero means that packing failed. The packed file is deleted so that no partial one stays
    // beside the staging folder.
    if (packFailed != 0) {
        if (!messages.isEmpty())
            showNotice(messages.text(), kShareNoticeTitle);
        deleteFile(packed.c_str());
    } else if (renameFile(packed.c_str(), archive.c_str()) == 1) {
        // Set only once the archive has its final name. The staging folder goes in finish(), and
        // the archive beside it stays.
        result = true;
    } else {
        deleteFile(packed.c_str());
        showNotice("The share archive could not be renamed.", kShareNoticeTitle);
    }
    clearArchiveCache();
    if (result && !request->silent)
        showNotice(request->mode == 1 ? "Library has been published." : "Sound data is ready to share.",
                   kShareNoticeTitle);
    return finish();
}

// Prepares the staging folder for one kind and sends index entries through visitIndexEntry, which
// fills the lists. share_ must exist already. The folders are made even without an index, so the
// copying step finds its destinations.
void MasterPane::collectLibraryItems(ShareRequest& request, const char* staging, Index* index, const char* kind)
{
    const std::string stagingFolder = staging;
    const std::string destination = stagingFolder + "/" + kind;
    makeFolder(stagingFolder.c_str());
    makeFolder(destination.c_str());
    ShareCollection& share = *share_;
    share.targetName.assign(request.name.text());
    share.kind.assign(kind);
    share.destination.assign(destination.c_str());
    share.index = index;
    share.mode = request.mode;
    if (!index)
        return;
    ShareEntryVisitor visitor(*this);
    // Publishing needs one library only, and its index is rebuilt before the search. An unknown
    // library name adds nothing.
    if (request.mode == 1) {
        LibraryIndex* library = nullptr;
        if (index->findLibrary(request.name, nullptr, &library) && library) {
            index->rebuildLibraryIndex(library);
            library->search(nullptr, nullptr, visitor, nullptr);
        }
        return;
    }
    // A project can have items in more than one library, so sharing visits the entries of the
    // whole index and leaves the choice to visitIndexEntry.
    index->visitAllEntries(visitor, 1);
}

// Runs only when sharing. It makes no folder itself; the copying step does that when there is a
// sound source to copy.
void MasterPane::collectUserSoundSourceEntries(ShareRequest& request, const char* staging)
{
    ShareCollection& share = *share_;
    share.targetName.assign(request.name.text());
    share.kind.assign("Soundsources");
    share.destination.assign((std::string(staging) + "/Soundsources").c_str());
    SampleDatabase* database = engine_ ? engine_->sampleDatabase() : nullptr;
    share.index = database ? database->getInstrumentIndex() : nullptr;
    share.mode = request.mode;
    if (!share.index)
        return;
    ShareEntryVisitor visitor(*this);
    for (int i = 0; i < share.index->libraryCount(); ++i) {
        LibraryIndex* library = share.index->libraryAt(i);
        // Factory and expansion libraries are passed over here, and visitIndexEntry then narrows
        // the rest to the library called "User".
        if (!library->isFactoryLibrary() && !library->isExpansionLibrary())
            library->search(nullptr, nullptr, visitor, nullptr);
    }
}

// Decides on one index entry by the state the running collecting step left in share_. A match adds
// to the lists; nothing is copied yet.
void MasterPane::visitIndexEntry(const XmlElement& entry)
{
    if (!share_ || !share_->index)
        return;
    ShareCollection& share = *share_;
    // File names are built with the extension of the index's first library, as the entry's NAME is
    // joined to it below. An index without libraries gives an empty extension.
    LibraryIndex* first = share.index->libraryCount() > 0 ? share.index->libraryAt(0) : nullptr;
    const std::string itemExtension = first ? first->extension.text() : "";

    // Takes the VALUE of the first ATTR child whose NAME is "Library". Without one the text stays
    // empty and the entry cannot match a named library.
    std::string libraryValue;
    XmlElement child;
    while (entry.nextChild(child)) {
        if (std::strcmp(child.name.text(), "ATTR") != 0)
            continue;
        SimpleString attributeName("", SimpleString::zeroed);
        if (child.getAttribute("NAME", attributeName) && std::strcmp(attributeName.text(), "Library") == 0) {
            SimpleString value("", SimpleString::zeroed);
            child.getAttribute("VALUE", value);
            libraryValue = value.text();
            break;
        }
    }
    SimpleString path("", SimpleString::zeroed);
    SimpleString name("", SimpleString::zeroed);
    entry.getAttribute("PATH", path);
    entry.getAttribute("NAME", name);
    LibraryItemRef item;
    LibraryItemRef::readIndexAttributes(&item, entry, 1);

    // Publishing selects by library name, sharing by a Project attribute equal to the target name.
    // findPair answers below zero when there is no such pair.
    if (share.mode == 1) {
        if (libraryValue != share.targetName.text())
            return;
    } else if (item.attributes.findPair("Project", share.targetName.text()) < 0) {
        return;
    }

    const bool multis = std::strcmp(share.kind.text(), "Multis") == 0;
    if (multis || std::strcmp(share.kind.text(), "Patches") == 0) {
        // PATH is used as the folder and NAME as the bare file name: "/lib/Keys" and "Pad" with
        // extension "prt_x" give "/lib/Keys/Pad.prt_x". When sharing patches, the copy goes to
        // "Patches/Pad.prt_x" in the staging folder.
        const std::string file = std::string(name.text()) + "." + itemExtension;
        const std::string source = std::string(path.text()) + "/" + file;
        // Publishing copies the library's folders as a whole, so its files are not listed one by
        // one.
        if (share.mode == 0) {
            const std::string destination = std::string(share.destination.text()) + "/" + file;
            (multis ? share.multiSources : share.patchSources).addCString(source.c_str());
            (multis ? share.multiDestinations : share.patchDestinations).addCString(destination.c_str());
        }
        // Done in both modes, since a multi or patch needs its user sound sources to travel with
        // it.
        scanItemForUserSoundSources(source.c_str());
    } else if (std::strcmp(share.kind.text(), "Soundsources") == 0 && libraryValue == "User") {
        share.soundSourceNames.addCString(name.text());
        share.soundSourceLibraries.addCString(libraryValue.c_str());
    }
}

// Tests the element itself and then goes down through its children, so references are found at any
// depth. Repeats are added as they come and removed before copying.
void MasterPane::collectUserSoundSources(const XmlElement& element, StringList& names, StringList& libraries)
{
    const char* tag = element.name.text();
    // Matches the tag "OSC" exactly, or a tag that starts with the six characters "MS_IM_",
    // whatever follows them.
    if (std::strcmp(tag, "OSC") == 0 || std::strncmp(tag, "MS_IM_", 6) == 0) {
        SimpleString library("", SimpleString::zeroed);
        SimpleString name("", SimpleString::zeroed);
        // A reference counts only if its library is "User" and it has a name; references to other
        // libraries are not put in the archive.
        if (element.getAttribute("library", library) && std::strcmp(library.text(), "User") == 0
            && element.getAttribute("name", name)) {
            logMessage("Share: found user SS %s %s", name.text(), library.text());
            names.addCString(name.text());
            libraries.addCString("User");
        }
    }
    XmlElement child;
    while (element.nextChild(child))
        collectUserSoundSources(child, names, libraries);
}

// Reads one multi or patch file and adds the user sound sources it names to the same lists the
// index search fills. A file that does not load adds nothing.
void MasterPane::scanItemForUserSoundSources(const char* path)
{
    if (!share_ || !path)
        return;
    ArchiveXmlDocument document{SimpleString(path)};
    XmlElement root;
    if (!document.load(root))
        return;
    XmlElement element;
    while (root.nextChild(element))
        collectUserSoundSources(element, share_->soundSourceNames, share_->soundSourceLibraries);
}

// Copies the collected files into staging. Answers the number of failed copies, or -1 when paired
// lists differ in length and the notice has been shown, so callers must test for a negative value
// before using the count.
int MasterPane::copyFilesToShareArchive(ShareRequest& request)
{
    ShareCollection& share = *share_;
    const std::string staging = request.folder.text();
    int failures = 0;
    if (request.mode == 1) {
        const std::string library = productDataFolderOf(engine_) + "/Settings Library/";
        for (const char* kind : {"Multis", "Patches"}) {
            const std::string source = library + kind + "/" + request.name.text();
            const std::string destination = staging + "/" + kind;
            if (folderHasEntries(source)) {
                // A folder that fails counts as one failure, however many files it holds.
                if (copyFolder(source.c_str(), destination.c_str(), nullptr) != 1)
                    ++failures;
            } else {
                // collectLibraryItems made this folder in advance; it is removed so that the
                // archive has no empty one.
                deleteFolder(destination.c_str(), 0);
            }
        }
    } else {
        const struct {
            StringList* sources;
            StringList* destinations;
            const char* error;
        } kinds[] = {{&share.multiSources, &share.multiDestinations, "Sound sharing error M926"},
                     {&share.patchSources, &share.patchDestinations, "Sound sharing error P126"}};
        // The index pairs a source with its destination, so the lengths are compared before the
        // first copy of each kind.
        for (const auto& kind : kinds) {
            if (kind.sources->count() != kind.destinations->count()) {
                showNotice(kind.error, kShareNoticeTitle);
                return -1;
            }
            for (int i = 0; i < kind.sources->count(); ++i)
                if (copyFile(kind.sources->textAt(i), kind.destinations->textAt(i), 1) != 1)
                    ++failures;
        }
    }
    if (share.soundSourceNames.count() != share.soundSourceLibraries.count()) {
        showNotice("Sound sharing error SS266", kShareNoticeTitle);
        return -1;
    }
    SampleDatabase* database = engine_ ? engine_->sampleDatabase() : nullptr;
    Index* instruments = database ? database->getInstrumentIndex() : nullptr;
    // When publishing, share.destination still names the Patches folder of the last collecting
    // step, so the path is built afresh. When sharing, the sound source step has already set it.
    const std::string soundSources = request.mode == 0 ? std::string(share.destination.text()) : staging + "/Soundsources";
    for (int i = 0; i < share.soundSourceNames.count(); ++i) {
        const SimpleString name(share.soundSourceNames.textAt(i));
        const SimpleString library(share.soundSourceLibraries.textAt(i));
        SimpleString entryPath("", SimpleString::zeroed);
        LibraryIndex* found = nullptr;
        const int entryFound = instruments ? instruments->findEntryInLibrary(library, name, entryPath) : 0;
        const int libraryFound = instruments ? instruments->findLibrary(library, nullptr, &found) : 0;
        logMessage("SMP:copyFilesToShareArchive count=%d name=%s lib=%s foundEntryInIndex=%d path=%s", i,
                   name.text(), library.text(), entryFound, entryPath.text());
        SimpleString missing("", SimpleString::zeroed);
        missing.appendFormat("Cannnot find soundsource %s in library %s.  Refresh Soundsource browser; or re-import "
                             "this user soundsource and try again after re-importing.",
                             name.text(), library.text());
        if (!entryFound || !libraryFound) {
            showNotice(missing.text(), kShareNoticeTitle);
            continue;
        }
        // The sound source's folder must bear its name: "Bell" fits an entry path ending in
        // "/Bell". The destination below is built from the name alone.
        if (lastComponentOf(entryPath.text()) != name.text()) {
            logMessage("SMP:copyFilesToShareArchive Error 3: SS name doesnt match SS folder name: source=%s  ",
                       entryPath.text());
            SimpleString notice("", SimpleString::zeroed);
            notice.appendFormat("Soundsource %s in library %s is not formatted correctly.  Re-import this user "
                                "soundsource and try to share after re-importing.",
                                name.text(), library.text());
            showNotice(notice.text(), kShareNoticeTitle);
            continue;
        }
        // The index can still list a folder that is gone from the disk. This counts as a failure,
        // so the build ends without an archive.
        if (!isFolder(entryPath.text())) {
            logMessage("SMP:copyFilesToShareArchive Error 2 source doesnt exist: source=%s  ", entryPath.text());
            showNotice(missing.text(), kShareNoticeTitle);
            ++failures;
            continue;
        }
        const std::string destination = soundSources + "/" + name.text();
        logMessage("SMP:copyFilesToShareArchive copying from source=%s to destination=%s", entryPath.text(),
                   destination.c_str());
        // Made only when a source is about to be copied, so an archive without sound sources has
        // no Soundsources folder.
        makeFolder(soundSources.c_str());
        if (copyFolder(entryPath.text(), destination.c_str(), nullptr) != 1)
            ++failures;
    }
    return failures;
}

// Publishes the library at position choice in listLibraryNames(0), so the caller's menu must use
// the same order. The archive is built in a temporary folder and moved to the place the user
// picked.
void MasterPane::publishLibrary(int choice)
{
    if (QuestionBox(2).askCaution(
            "Please respect all copyrights and publish only material that you are licensed to distribute. ")
        != 1)
        return;
    std::vector<std::string> names;
    listLibraryNames(0, names);
    // The list is read again here, so a choice made from a longer list can now be out of range and
    // is dropped.
    if (choice < 0 || choice >= static_cast<int>(names.size()))
        return;
    const std::string library = names[static_cast<size_t>(choice)];
    const std::string extension = productArchiveExtension(engine_);
    SimpleString folder("", SimpleString::zeroed);
    readPreferenceString(kSharePrefScope, kSharePrefKey, folder, "");
    // The desktop serves until a folder has been remembered by an earlier publication.
    if (folder.isEmpty())
        desktopFolder(folder);
    SimpleString start(folder.text());
    // The start path includes a suggested file name, for instance "Keys.brastel" for the library
    // "Keys".
    appendPathComponent(start, (library + "." + extension).c_str());
    makeParentFolders(start.text(), 20);
    SimpleString chosen("", SimpleString::zeroed);
    FileChooser chooser(getFrame() ? static_cast<kit::Frame*>(getFrame()) : nullptr);
    if (!chooser.chooseFileName(chosen, extension.c_str(), &start, "Where do you want the published library stored?",
                                0))
        return;
    std::unique_ptr<SimpleString> chosenFolder(parentFolder(chosen.text()));
    // The extension is taken off and added again below, so "/out/Keys.brastel" gives the base name
    // "Keys", the target "/out/Keys" and the archive "/out/Keys.brastel".
    std::unique_ptr<SimpleString> chosenName(pathWithoutExtension(chosen.text()));
    if (!chosenFolder || chosenFolder->isEmpty() || !chosenName || chosenName->isEmpty())
        return;
    const std::string baseName = lastComponentOf(chosenName->text());
    // Remembered as soon as a name is chosen, so the next chooser opens there even if this
    // publication fails.
    writePreferenceString(kSharePrefScope, kSharePrefKey, chosenFolder->text(), true);
    const std::string target = std::string(chosenFolder->text()) + "/" + baseName;
    const std::string targetArchive = target + "." + extension;
    // The archive-aware check sees an archive named like the target as the folder.
    if (pathExists(target.c_str()) || pathExists(targetArchive.c_str())) {
        showNotice("Library file/folder already exists. Delete it or choose a new name.", kShareNoticeTitle);
        return;
    }
    // Staged in the per-user temporary folder, so that nothing half-built ever
    // appears where the user looks; the finished archive is moved over.
    char* temporary = nullptr;
    if (!temporaryFolder(&temporary) || !temporary)
        return;
    std::string pattern = std::string(temporary) + "/brastel-publish-XXXXXX";
    // The text has been copied into pattern, so the buffer can go before any later return.
    std::free(temporary);
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
    // buffer and not the string's constant text.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        showNotice("Cannot create the share archive's working folder", kShareNoticeTitle);
        return;
    }
    const std::string stage = buffer.data();
    // The build works on this path and on files named after it, so all of them lie inside stage.
    // The file name comes from the user's choice, while the library to look up keeps its own name.
    const std::string staged = stage + "/" + baseName;
    if (buildShareArchive(library.c_str(), staged.c_str(), 1, 0, 0)) {
        const std::string built = staged + "." + extension;
        // The copy is tried only when the rename did not succeed, as can happen when the temporary
        // folder and the target are on different volumes.
        if (renameFile(built.c_str(), targetArchive.c_str()) != 1
            && copyFile(built.c_str(), targetArchive.c_str(), 1) != 1)
            showNotice("The published library could not be written.", kShareNoticeTitle);
    }
    // Runs whether or not the build succeeded, and must follow the move, because the built archive
    // lies in this folder.
    deleteFolder(stage.c_str(), 1);
}
