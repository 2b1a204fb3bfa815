// Package install: the ".brastel" files users hand each other. A quick-share
// package (a standalone host's session) replaces the loaded multi after one
// question; any other package is counted, asked about, copied into the data
// folder's libraries and indexed, and its patch library is shown in a browser.
// Dropped files reach the install through the frame's drop hook.
#include "PackageInstall.h"

#include "Alerts.h"
#include "ArchivePacking.h"
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "Frame.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "MasterPane.h"
#include "PackedArchive.h"
#include "PartEditorInterface.h"
#include "PathTexts.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "StringList.h"
#include "WellKnownFolders.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr const char* kInstallTitle = "Install?";
constexpr const char* kInstallNoticeTitle = "Notice";
constexpr const char* kQuickShareMarker = "containsQuickShareData.dat";
constexpr const char* kLibraryMarker = "library.dat";
constexpr const char* kUnreadablePackage = "Unable to read Brastel package (3a).";
// The limit is tested before a reason is added, so the summary can end longer than 799 characters:
// at 799 one more whole reason still goes in, at 800 it is left out.
constexpr size_t kPackSummaryLimit = 799;
constexpr size_t kRefusedShown = 8;

// Without a window or an engine the engine is never asked. The install steps read an empty result
// as "no data folder" and return without copying.
std::string installDataFolder(MasterPane* window)
{
    SimpleString data("", SimpleString::zeroed);
    if (window && window->engine())
        window->engine()->getDataFolder(data);
    return data.text();
}

std::string installProductName(MasterPane* window)
{
    return productArchiveExtension(window ? window->engine() : nullptr);
}

bool installFolderHasEntries(const std::string& folder)
{
    return isFolder(folder.c_str()) && countEntries(folder.c_str()) > 0;
}

// The compare is clamped to the length of the text, so a text shorter than the prefix does not
// match: "Mul" against "Multis/" gives false.
bool hasPrefix(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The canonical path of an existing folder; empty when it cannot be made.
std::string canonicalFolder(const std::string& path)
{
    // realpath resolves links and "..", and fails when a component does not exist. Callers must
    // therefore make the folder first and treat an empty result as a refusal.
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Makes every folder of `relative` (its last component excluded) below base.
void makeFoldersBelow(const std::string& base, const std::string& relative)
{
    // For "Bass/Deep/a.zmap" this makes base/Bass, then base/Bass/Deep; a name without a slash
    // makes nothing. The result of makeFolder is not looked at here, because installPackageFile
    // finds a missing folder when it resolves the landing path.
    std::string path = base;
    size_t start = 0;
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        path += "/" + relative.substr(start, slash - start);
        makeFolder(path.c_str());
        start = slash + 1;
    }
}

bool isOnDiskLink(const std::string& path)
{
    // lstat describes the entry itself instead of what it leads to. A path that does not exist
    // counts as no link, which lets a destination that is still to be written pass.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The index of a kind: multis, patches or the sample database's instruments.
Index* installIndexOf(MasterPane* window, const std::string& kind)
{
    // The window is used without a null check, so the caller must have one. Patches come from the
    // window's own index and need no engine, which is why they are answered before the engine is
    // fetched.
    if (kind == "Patches")
        return window->getPatchSearchIndex();
    DadudOzuduv* engine = window->engine();
    if (!engine)
        return nullptr;
    if (kind == "Multis")
        return engine->searchIndex(0);
    SampleDatabase* database = engine->sampleDatabase();
    return database ? database->getInstrumentIndex() : nullptr;
}

void refreshInstalledBrowser(MasterPane* window, const std::string& kind)
{
    kit::View* view = nullptr;
    if (kind == "Multis") {
        view = window->getMultiLevelPane();
    } else if (PartEditorInterface* pane = window->getPartPane(0)) {
        view = kind == "Patches" ? pane->patchBrowser() : pane->layerBrowser(0);
    }
    // A view that is missing or is no BrowserPane leaves the cast null, and nothing is refreshed.
    // The catalog is invalidated before the levels are refreshed, so the columns are not filled
    // again from the old one.
    if (auto* browser = view ? dynamic_cast<BrowserPane*>(view) : nullptr) {
        browser->invalidateCatalog();
        browser->refreshLevelsFrom(0);
    }
}

// Runs an install step under the share lock; a build or install already running
// turns it away with the busy notice (false).
bool runInstallStep(const std::function<void()>& step)
{
    // try_to_lock keeps the calling thread from waiting behind a long build. The lock is held
    // until the step returns or throws. A step must not call runInstallStep again, since a
    // std::mutex may not be tried by the thread that already owns it.
    std::unique_lock<std::mutex> lock(shareArchiveLock(), std::try_to_lock);
    if (!lock.owns_lock()) {
        showNotice(kShareBusyNotice, kInstallNoticeTitle);
        return false;
    }
    step();
    return true;
}

void appendCount(std::string& text, bool& first, int count, const char* noun, const char* plural)
{
    // A zero count leaves `first` alone, so commas stand only between items that are shown: 0
    // multis, 1 patch and 3 presets give "1 patch, 3 presets".
    if (count == 0)
        return;
    SimpleString part("", SimpleString::zeroed);
    part.appendFormat("%d %s%s", count, noun, count == 1 ? "" : plural);
    if (!first)
        text += ", ";
    text += part.text();
    first = false;
}

} // namespace

namespace packageinstall {

// Judges the text alone and never looks at the disk; links are the business of isOnDiskLink and
// linkFileWithin. "Multis/a" passes, while "/a", "a/../b", "a//b" and "a/" are refused, the last
// because the component after its slash is empty.
bool isContainedPath(const std::string& relative)
{
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\')
        return false;
    // An embedded null would end the path early once it is passed on through c_str(), so the path
    // used would differ from the one checked here. A backslash is refused wherever it stands.
    if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (true) {
        const size_t slash = relative.find('/', start);
        // Without a further slash the length becomes npos, which takes the rest of the text, so
        // the last component gets the same checks as the others before true is returned.
        const std::string component = relative.substr(start, slash == std::string::npos ? slash : slash - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

std::string presetSubpath(const std::string& relative)
{
    // The slash put in front lets a Presets folder at the package's top match like a deeper one:
    // "Presets/A/b" and "X/Presets/A/b" both give "A/b". The 9 is the length of "/Presets/", and
    // the first match decides.
    const std::string rooted = "/" + relative;
    const size_t at = rooted.find("/Presets/");
    return at == std::string::npos ? std::string() : rooted.substr(at + 9);
}

// Raises at most one counter per file. The extension is judged before the folder, so a patch file
// lying under Presets counts as a patch. installSharedData passes a fresh PackageCounts to learn
// the kind of a single file, so it and the question sort files alike.
void countPackageFile(const std::string& relative, PackageCounts& counts)
{
    const char* extension = pathExtension(relative.c_str());
    const std::string ext = extension ? extension : "";
    if (hasPrefix(ext, "prt_"))
        ++counts.patches;
    else if (hasPrefix(ext, "mlt_"))
        ++counts.multis;
    else if (ext == "midiLrn")
        ++counts.learnTemplates;
    else if (ext == "zmap")
        ++counts.soundSources;
    else if (!presetSubpath(relative).empty())
        ++counts.presets;
}

std::string installQuestion(const std::string& name, const PackageCounts& counts)
{
    // One multi and two patches in a package Foo read "This package (Foo) contains 1 multi, 2
    // patches.  Do you wish to install these?". The caller turns away empty counts first, as the
    // sentence would otherwise have nothing to list.
    std::string text = "This package (" + name + ") contains ";
    bool first = true;
    appendCount(text, first, counts.multis, "multi", "s");
    appendCount(text, first, counts.patches, "patch", "es");
    appendCount(text, first, counts.soundSources, "soundsource", "s");
    appendCount(text, first, counts.presets, "preset", "s");
    appendCount(text, first, counts.learnTemplates, "MIDI learn template", "s");
    return text + ".  Do you wish to install these?";
}

std::string installReport(const PackageInstall& install, const PackageCounts& counts, bool* success)
{
    // One of these four causes is enough to make the install incomplete. The failure text then
    // returns early, so the sentences saying where the data went appear only after a full success.
    const bool failed = install.nothingInstalled || install.copyFailures > 0 || !install.refused.empty()
                        || install.packFailures > 0;
    if (success)
        *success = !failed;
    SimpleString text("", SimpleString::zeroed);
    if (failed) {
        text.appendFormat("The package (%s) was not installed completely.  ", install.name.c_str());
        if (install.nothingInstalled)
            text.append("A package named 'Factory' cannot be installed; nothing was installed.  ");
        if (install.copyFailures > 0)
            text.appendFormat("%d file%s could not be copied.  ", install.copyFailures,
                              install.copyFailures == 1 ? "" : "s");
        if (install.packFailures > 0)
            text.appendFormat("%d soundsource%s could not be packed.  ", install.packFailures,
                              install.packFailures == 1 ? "" : "s");
        if (!install.refused.empty()) {
            // The inserted endings agree with the count: one entry reads "1 entry was refused
            // because it points", two read "2 entries were refused because they point". The number
            // is the full count even when the list below it is cut after eight names.
            text.appendFormat("%d entr%s refused because %s outside the install folder:",
                              int(install.refused.size()), install.refused.size() == 1 ? "y was" : "ies were",
                              install.refused.size() == 1 ? "it points" : "they point");
            for (size_t i = 0; i < install.refused.size() && i < kRefusedShown; ++i)
                text.appendFormat(" %s", install.refused[i].c_str());
            if (install.refused.size() > kRefusedShown)
                text.append(" ...");
            text.append(".");
        }
        return text.text();
    }
    text.append("The data has been installed and is ready to use.  ");
    if (counts.multis > 0) {
        if (install.isLibrary)
            text.appendFormat("'%s' Multi Library was created.  ", install.name.c_str());
        else
            text.append("Multis are in the 'Sharing' Directory.  ");
    }
    if (counts.patches > 0) {
        if (install.isLibrary)
            text.appendFormat("'%s' Patch Library was created.  ", install.name.c_str());
        else
            text.append("Patches are in the 'Sharing' Directory.  ");
    }
    if (counts.soundSources > 0)
        text.appendFormat("Soundsources are in the 'User' Directory, within the %s Category.", install.name.c_str());
    return text.text();
}

void listPackageFiles(const std::string& folder, std::vector<std::string>& out)
{
    StringList files;
    listFilesRecursively(folder.c_str(), files, 0);
    const std::string prefix = folder + "/";
    for (int i = 0; i < files.count(); ++i) {
        const std::string path = files.textAt(i);
        // A listed path that does not lie below the folder gets a leading slash instead of being
        // cut. isContainedPath refuses such a path, so it cannot pass for a relative entry.
        // Results are added to `out`, which is not cleared.
        out.push_back(hasPrefix(path, prefix) ? path.substr(prefix.size()) : "/" + path);
    }
}

// Copies one file of the package to base + "/" + below, after the checks that keep
// it there: a contained path, no link (on disk or as a link file), and a landing
// folder whose real path lies below base (a folder already on disk may be a link
// that leads elsewhere).
void installPackageFile(const std::string& from, const std::string& base, const std::string& below,
                        const std::string& shown, const std::string& linkRoot, PackageInstall& install)
{
    // The base must already exist, because an unresolved root refuses the entry. The tests in this
    // first group run before a folder is made, so an entry that fails one of them leaves nothing
    // behind on disk.
    const std::string root = canonicalFolder(base);
    bool refused = root.empty() || !isContainedPath(below) || isOnDiskLink(from)
                   || linkFileWithin(from.c_str(), linkRoot.c_str()) < 0;
    const std::string to = base + "/" + below;
    if (!refused) {
        makeFoldersBelow(base, below);
        std::unique_ptr<SimpleString> parent(parentFolder(to.c_str()));
        const std::string landing = parent ? canonicalFolder(parent->text()) : std::string();
        // The landing folder can be resolved only after makeFoldersBelow has run. The slash after
        // root matters: with root "/d/Foo", the folder "/d/Foo2" would otherwise pass as lying
        // below it. The last test refuses a destination that is itself a link, which the copy
        // might otherwise follow.
        refused = landing.empty() || (landing != root && !hasPrefix(landing, root + "/")) || isOnDiskLink(to);
    }
    if (refused) {
        logMessage("Install: refused package entry %s", shown.c_str());
        install.refused.push_back(shown);
    } else if (copyFile(from.c_str(), to.c_str(), 0) != 1) {
        logMessage("Install: could not copy %s", shown.c_str());
        ++install.copyFailures;
    }
}

// Reads only, and returns the offending entries in list order, so the caller can turn down the
// whole package before writing. installPackageFile repeats the entry's tests at copy time and adds
// those that need the destination.
std::vector<std::string> hostileEntries(const std::string& folder, const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    for (const std::string& relative : files) {
        const std::string from = folder + "/" + relative;
        bool hostile = !isContainedPath(relative) || isOnDiskLink(from);
        if (!hostile) {
            // A link file may stand for another file of the folder it is
            // installed with (multis, patches or sound sources), nothing else.
            const size_t slash = relative.find('/');
            const std::string top = slash == std::string::npos ? std::string() : relative.substr(0, slash);
            const bool linkable = top == "Multis" || top == "Patches" || top == "Soundsources";
            // Files at the package's top level or under another folder are checked against an
            // empty root. The temporary string behind c_str() lives until the end of this full
            // expression, so it must not be moved into a pointer variable declared earlier.
            hostile = linkFileWithin(from.c_str(), linkable ? (folder + "/" + top).c_str() : "") < 0;
        }
        if (hostile)
            out.push_back(relative);
    }
    return out;
}

std::string refusalReport(const std::string& name, const std::vector<std::string>& hostile)
{
    SimpleString text("", SimpleString::zeroed);
    text.appendFormat("The package (%s) was not installed: %d entr%s outside the install folder:", name.c_str(),
                      int(hostile.size()), hostile.size() == 1 ? "y points" : "ies point");
    for (size_t i = 0; i < hostile.size() && i < kRefusedShown; ++i)
        text.appendFormat(" %s", hostile[i].c_str());
    if (hostile.size() > kRefusedShown)
        text.append(" ...");
    text.append(".  Nothing was installed.");
    return text.text();
}

// shownPrefix changes only the names used in the log and the report: "a/b" copied from the Multis
// folder is shown as "Multis/a/b". The source folder doubles as the root within which a link file
// may point.
void copyPackageTree(const std::string& source, const std::string& destination, const std::string& shownPrefix,
                     PackageInstall& install)
{
    std::vector<std::string> files;
    listPackageFiles(source, files);
    for (const std::string& relative : files)
        installPackageFile(source + "/" + relative, destination, relative,
                           shownPrefix.empty() ? relative : shownPrefix + "/" + relative, source, install);
}

// Returns how many sound sources stayed unpacked. A source Piano has its files in Piano/Piano, and
// the archive checked afterwards is Piano/Piano.db beside that folder. The file list is taken
// before packing, so the archive is measured against what was there to pack.
int packInstalledSoundSources(const std::string& installed, std::string& summary)
{
    StringList sources;
    listFolder(installed.c_str(), sources, 1);
    int unpacked = 0;
    for (int i = 0; i < sources.count(); ++i) {
        const std::string name = sources.textAt(i);
        const std::string data = installed + "/" + name + "/" + name;
        // Only an unpacked folder on disk is packed; an archive already there stays.
        struct stat info;
        if (::lstat(data.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        std::vector<std::string> files;
        listPackageFiles(data, files);
        SimpleString messages("", SimpleString::zeroed);
        const int failed = packFolder(data.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0,
                                      &messages, 0);
        // The cache is cleared whenever the archive or its folder has just changed: after packing,
        // after deleting the folder and after removing the archive. Lookups that follow then do
        // not rest on the earlier state.
        clearArchiveCache();
        // The unpacked folder is the only copy until the archive holds every file
        // of it with its size: a silent failure must not lose the sound.
        const std::string archive = data + ".db";
        bool complete = failed == 0 && ::lstat(archive.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        // Stops at the first file that does not match. The starting values -1 and 1 make a lookup
        // that fills in nothing fail the test. The archive's size is a 32-bit number, so a file of
        // 2147483648 bytes or more cannot match, and its sound source stays unpacked.
        for (size_t k = 0; complete && k < files.size(); ++k) {
            struct stat file;
            std::int32_t size = -1;
            uint32_t folder = 1;
            const std::string entry = data + "/" + files[k];
            complete = ::stat(entry.c_str(), &file) == 0
                       && lookupInArchiveFile(entry.c_str(), nullptr, nullptr, nullptr, 0, nullptr, &size, &folder,
                                              archive.c_str())
                              == 1
                       && folder == 0 && std::int64_t(size) == std::int64_t(file.st_size);
        }
        if (complete) {
            deleteFolder(data.c_str(), 0);
            clearArchiveCache();
            continue;
        }
        ++unpacked;
        if (failed == 0) {
            // Whatever the packer left is not trusted; the folder stays as it was.
            std::remove(archive.c_str());
            clearArchiveCache();
        }
        const std::string reason = messages.isEmpty() ? "Soundsource " + name + " could not be packed"
                                                      : std::string(messages.text());
        // Only the text is limited; `unpacked` has already been raised, so the returned count
        // covers the sources whose reasons are left out.
        if (summary.size() <= kPackSummaryLimit)
            summary += reason + ".  ";
    }
    return unpacked;
}

// Copies one kind of the package, packs it if it is sound, brings the index up to date and
// refreshes the browser, in that order, since each stage reads what the one before it wrote. The
// name Factory is turned away before a folder is made.
void installPackageFolder(PackageInstall& install, const char* kind)
{
    if (install.name == "Factory") {
        install.nothingInstalled = true;
        return;
    }
    const std::string source = install.folder + "/" + kind;
    if (!installFolderHasEntries(source))
        return;
    MasterPane* window = install.mainWindow;
    const std::string data = installDataFolder(window);
    if (data.empty())
        return;
    const std::string kindName = kind;
    const bool soundSources = kindName == "Soundsources";
    // root is the library's folder, destination the package's place in it. For a package Foo,
    // sounds go to Soundsources/User/Foo in library User, and its multis go to Multis/Foo as
    // library Foo when it is a library, or else to Multis/Sharing/Foo in library Sharing.
    std::string root;
    std::string destination;
    std::string libraryName;
    if (soundSources) {
        root = data + "/Soundsources/User";
        destination = root + "/" + install.name;
        libraryName = "User";
    } else if (install.isLibrary) {
        root = data + "/Settings Library/" + kindName + "/" + install.name;
        destination = root;
        libraryName = install.name;
    } else {
        root = data + "/Settings Library/" + kindName + "/Sharing";
        destination = root + "/" + install.name;
        libraryName = "Sharing";
    }
    makeParentFolders(destination.c_str(), 2);
    // The destination has to exist before the copy starts, because installPackageFile refuses
    // every entry whose base folder cannot be resolved.
    makeFolder(destination.c_str());
    copyPackageTree(source, destination, kindName, install);

    if (soundSources) {
        std::string summary;
        install.packFailures += packInstalledSoundSources(destination, summary);
        if (!summary.empty())
            showNotice(summary.c_str(), kInstallNoticeTitle);
    }

    Index* index = installIndexOf(window, kindName);
    if (index) {
        const SimpleString library(libraryName.c_str());
        LibraryIndex* found = nullptr;
        // A missing multi or patch library is added first and then looked up again, because
        // addLibrary's result is not used here. If it is still not found the rebuild is skipped.
        // For sound sources the User library is only looked up, never added.
        if (!soundSources && !index->findLibrary(library, nullptr, &found))
            index->addLibrary(SimpleString(root.c_str()));
        found = nullptr;
        if (index->findLibrary(library, nullptr, &found) && found)
            index->rebuildLibraryIndex(found);
    }
    refreshInstalledBrowser(window, kindName);
}

void installSharedData(PackageInstall& install)
{
    // This must be settled before the loop, as installPackageFolder picks the destination from it
    // and installReport its wording.
    install.isLibrary = pathExists((install.folder + "/" + kLibraryMarker).c_str()) ? 1 : 0;
    for (const char* kind : {"Multis", "Patches", "Soundsources"})
        installPackageFolder(install, kind);
    if (install.nothingInstalled)
        return;
    // Presets and MIDI learn templates that the question counted go where the
    // product's own preset and learn-template folders are.
    const std::string data = installDataFolder(install.mainWindow);
    if (data.empty())
        return;
    std::vector<std::string> files;
    listPackageFiles(install.folder, files);
    for (const std::string& relative : files) {
        // These three folders were handled by the loop above; without this test a preset or learn
        // template inside them would be copied a second time.
        if (hasPrefix(relative, "Multis/") || hasPrefix(relative, "Patches/") || hasPrefix(relative, "Soundsources/"))
            continue;
        PackageCounts kind;
        countPackageFile(relative, kind);
        std::string base;
        std::string below;
        // Learn templates lose their package folders: "x/y/Lead.midiLrn" lands as "MIDI
        // Learn/Lead.midiLrn". Presets keep the folders that follow "/Presets/".
        if (kind.learnTemplates) {
            base = data + "/Settings Library/Presets/MIDI Learn";
            std::unique_ptr<SimpleString> last(lastPathComponent(relative.c_str()));
            below = last ? last->text() : "";
        } else if (kind.presets) {
            base = data + "/Settings Library/Presets";
            below = presetSubpath(relative);
        } else {
            continue;
        }
        // The full path is tested as well as the shortened one, because shortening can hide a bad
        // start: "../Presets/a" becomes "a", which would pass by itself.
        if (!isContainedPath(relative)) {
            install.refused.push_back(relative);
            continue;
        }
        makeParentFolders((base + "/x").c_str(), 3);
        makeFolder(base.c_str());
        installPackageFile(install.folder + "/" + relative, base, below, relative, std::string(), install);
    }
}

void installQuickShare(PackageInstall& install)
{
    // The sounds go in before the multi is opened, so that a multi which uses them can find them.
    // The multi is opened straight from the package folder and is not copied to the library; only
    // the first listed file is opened.
    if (installFolderHasEntries(install.folder + "/Soundsources"))
        installPackageFolder(install, "Soundsources");
    const std::string multis = install.folder + "/Multis";
    if (!installFolderHasEntries(multis))
        return;
    StringList files;
    listFilesRecursively(multis.c_str(), files, 0);
    DadudOzuduv* engine = install.mainWindow ? install.mainWindow->engine() : nullptr;
    if (files.count() > 0 && engine && !engine->openMultiFile(files.textAt(0)))
        showNotice("The multi of this package could not be loaded.", kInstallNoticeTitle);
}

} // namespace packageinstall

bool MasterPane::installPackage(const char* path)
{
    std::unique_ptr<SimpleString> folder(path ? parentFolder(path) : nullptr);
    std::unique_ptr<SimpleString> name(path ? pathWithoutExtension(path) : nullptr);
    if (!folder || folder->isEmpty() || !name || name->isEmpty()) {
        showNotice(kUnreadablePackage, kInstallNoticeTitle);
        return false;
    }
    // The package's contents are read from a path made of its parent folder and its name without
    // the extension, so a package Foo in folder x is listed as x/Foo.
    PackageInstall install;
    install.name = name->text();
    install.folder = std::string(folder->text()) + "/" + install.name;
    install.mainWindow = this;
    logMessage("Install: package %s", path);

    // Every entry is checked before anything is asked or written: a package
    // that holds one way out of its install folder is not installed at all.
    std::vector<std::string> files;
    packageinstall::listPackageFiles(install.folder, files);
    const std::vector<std::string> hostile = packageinstall::hostileEntries(install.folder, files);
    if (!hostile.empty()) {
        for (const std::string& entry : hostile)
            logMessage("Install: refused package entry %s", entry.c_str());
        showNotice(packageinstall::refusalReport(install.name, hostile).c_str(), kInstallNoticeTitle);
        return false;
    }

    // The marker decides before anything is counted, so a quick share never reaches the library
    // question or its counts.
    if (pathExists((install.folder + "/" + kQuickShareMarker).c_str())) {
        SimpleString question("", SimpleString::zeroed);
        question.appendFormat("This package (%s) contains data saved from a Standalone host recording session.",
                              install.name.c_str());
        question.append("\n\n");
        question.appendFormat("Loading the data will overwrite any patches you currently have loaded in %s. Do you "
                              "want to proceed?",
                              "Brastel");
        if (QuestionBox(0).ask(SimpleString(kInstallTitle), question) != 1)
            return false;
        if (!runInstallStep([&] { packageinstall::installQuickShare(install); }))
            return false;
        // A quick share that went through whole shows no report. Default counts are enough here,
        // since the failure text does not use them.
        if (install.packFailures > 0 || !install.refused.empty() || install.copyFailures > 0) {
            bool success = false;
            showNotice(packageinstall::installReport(install, PackageCounts(), &success).c_str(),
                       kInstallNoticeTitle);
        }
        return true;
    }

    PackageCounts counts;
    for (const std::string& relative : files)
        packageinstall::countPackageFile(relative, counts);
    if (counts.empty()) {
        showNotice("This package does not contain any files", kInstallNoticeTitle);
        return false;
    }
    const std::string question = packageinstall::installQuestion(install.name, counts);
    if (QuestionBox(0).ask(SimpleString(kInstallTitle), SimpleString(question.c_str())) != 1)
        return false;
    if (!runInstallStep([&] { packageinstall::installSharedData(install); }))
        return false;
    bool success = false;
    // The share lock has been released by now, so it is not held while the notice is on screen.
    const std::string report = packageinstall::installReport(install, counts, &success);
    showNotice(report.c_str(), success ? "Success" : kInstallNoticeTitle);
    if (!success || counts.patches == 0)
        return success;

    DadudOzuduv* engine = engine_;
    const int parts = engine ? std::min(engine->getPartCount(), int(kMaxParts)) : kMaxParts;
    // The page on show is kept if it belongs to a part; otherwise the first part is used. With 8
    // parts, page 3 stays 3 and page 9 becomes 0.
    const int page = shownMainPage() >= 0 && shownMainPage() < parts ? shownMainPage() : 0;
    showMainPage(page);
    PartEditorInterface* pane = getPartPane(page);
    if (pane)
        pane->showPartPage(PartEditorInterface::kBrowserPage);
    if (auto* browser = pane ? dynamic_cast<BrowserPane*>(pane->patchBrowser()) : nullptr) {
        // A pane built just now restores its start-up selection first; the
        // library filter chosen here comes after it.
        browser->restoreStartupSelection();
        // The filter goes to the library column: column 0 shows libraries.
        if (browser->headerAttribute(0).compare("Library") != 0)
            browser->setLibraryLevel();
        browser->invalidateCatalog();
        browser->refreshLevelsFrom(0);
        // The selection follows the folders written by installPackageFolder: a library is a value
        // of column 0, while a shared package lies one level down, so Sharing is chosen first and
        // the package's name in the next column.
        if (install.isLibrary) {
            browser->selectLevelValue(0, install.name.c_str());
        } else {
            browser->selectLevelValue(0, "Sharing");
            browser->selectLevelValue(1, install.name.c_str());
        }
    }
    return true;
}

void MasterPane::addSounds()
{
    if (QuestionBox(2).askCaution("Installs sounds from other users and third-party companies. Please respect all "
                                  "copyrights and add only material that you are licensed to use. ")
        != 1)
        return;
    const std::string product = installProductName(this);
    SimpleString start("", SimpleString::zeroed);
    readPreferenceString("RhEngine", "AddSounds", start, "");
    if (start.isEmpty())
        desktopFolder(start);
    SimpleString title("", SimpleString::zeroed);
    title.appendFormat("Select .%s file", product.c_str());
    SimpleString chosen("", SimpleString::zeroed);
    FileChooser chooser(getFrame() ? static_cast<kit::Frame*>(getFrame()) : nullptr);
    if (!chooser.run(chosen, product.c_str(), 0, &start, title.text(), nullptr, nullptr) || chosen.isEmpty())
        return;
    std::unique_ptr<SimpleString> folder(parentFolder(chosen.text()));
    std::unique_ptr<SimpleString> name(pathWithoutExtension(chosen.text()));
    if (!folder || folder->isEmpty() || !name || name->isEmpty()) {
        showNotice(kUnreadablePackage, kInstallNoticeTitle);
        return;
    }
    // Stored before the install runs, so the next chooser opens in this folder even if the user
    // answers no or the package is refused.
    writePreferenceString("RhEngine", "AddSounds", folder->text(), true);
    installPackage(chosen.text());
}

bool MasterPane::onFilesDropped(const kit::DragItems& items, kit::Frame* frame, const kit::Point& where)
{
    (void)where;
    MasterPane* window = nullptr;
    // The hook is a static function and receives only the frame, so the window is found by
    // comparing frames. With no match, or a null frame, no item is looked at and the drop ends in
    // the notice below.
    for (MasterPane* open : openWindows())
        if (open && frame && open->getFrame() == frame) {
            window = open;
            break;
        }
    bool installed = false;
    if (window) {
        const std::string product = installProductName(window);
        for (const kit::DragItem& item : items) {
            if (item.kind != kit::DragItem::File && item.kind != kit::DragItem::Text)
                continue;
            const char* path = item.data.c_str();
            if (isFolder(path))
                continue;
            const char* extension = pathExtension(path);
            // The extension must equal the product's exactly, including upper and lower case.
            // Other items are passed over quietly as long as at least one package is found.
            if (!extension || product != extension)
                continue;
            window->installPackage(path);
            // Set whatever installPackage returns: true tells that the drop was taken up here, not
            // that the install succeeded. installPackage has its own notices, so the
            // unsupported-file notice must not follow them.
            installed = true;
        }
    }
    if (installed)
        return true;
    showNotice("Dropping files of this kind is not supported", kInstallNoticeTitle);
    return false;
}

void MasterPane::installDropHook() { kit::Frame::setDropHook(&MasterPane::onFilesDropped); }
