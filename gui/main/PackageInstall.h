#pragma once
// Installing a ".brastel" package: a share archive, a published library or a
// quick-share session handed over by another user. The package is read in place
// through the archive-aware path functions; its multis, patches and sound sources
// are copied below the product's data folder, where the browsers find them.
//
// Packages come from other people: every entry is checked before anything is
// asked or written, and a package with an entry that would land outside its
// destination (a "..", an absolute name, a link on disk, a link file that is
// not relative or leads out of the folder it is installed with) is refused
// whole and reported. A link file that stays inside its folder is installed as
// it is, and still leads to its target there.
#include <mutex>
#include <string>
#include <vector>

class DadudOzuduv;
class MasterPane;
class StringList;

// The one lock of share builds and installs, across every window of the process.
// Only ever tried: the questions asked inside run a modal loop on the main thread.
std::mutex& shareArchiveLock();
extern const char* const kShareBusyNotice;
// The product's name in lower case: the packages' extension.
std::string productArchiveExtension(DadudOzuduv* engine);

// One install, built on the stack by MasterPane::installPackage.
struct PackageInstall {
    std::string name;             // the package file's name without its extension
    std::string folder;           // the package seen as a folder
    MasterPane* mainWindow = nullptr;
    int isLibrary = 0;            // "library.dat" is in the package
    // What the install could not do, for the final report.
    int copyFailures = 0;
    std::vector<std::string> refused;  // entries (package paths) that were not installed
    int packFailures = 0;
    bool nothingInstalled = false;     // a package named "Factory"
};

// The kinds of files a package holds, counted from their extensions.
struct PackageCounts {
    int multis = 0;
    int patches = 0;
    int soundSources = 0;
    int presets = 0;
    int learnTemplates = 0;
    bool empty() const { return !multis && !patches && !soundSources && !presets && !learnTemplates; }
};

namespace packageinstall {

// A path relative to the package (or to a folder of it) that stays below it: no
// empty, "." or ".." component, no leading "/" or "\", no NUL.
bool isContainedPath(const std::string& relative);
// Adds one file of the package (its path relative to the package) to the counts.
// Presets are the files of no other kind whose path holds a "Presets" folder.
void countPackageFile(const std::string& relative, PackageCounts& counts);
// The relative path below the first "Presets" folder for a preset file; empty
// for any other file.
std::string presetSubpath(const std::string& relative);
// "This package (NAME) contains ...  Do you wish to install these?"
std::string installQuestion(const std::string& name, const PackageCounts& counts);
// The report after a normal install: "Success" text, or the error summary when
// anything was refused, failed or the package installs nothing.
std::string installReport(const PackageInstall& install, const PackageCounts& counts, bool* success);
// The package's files below folder as paths relative to it (archive-aware).
void listPackageFiles(const std::string& folder, std::vector<std::string>& out);

// Steps of an install; the caller holds the share lock.
void installSharedData(PackageInstall& install);
void installQuickShare(PackageInstall& install);
void installPackageFolder(PackageInstall& install, const char* kind);
// Packs the data folder of each installed sound source (D/E/E) into its archive;
// the unpacked folder goes only once the archive holds every file of it. Answers
// the number of sound sources left unpacked; their reasons go to `summary`.
int packInstalledSoundSources(const std::string& installed, std::string& summary);
// The package's entries (relative paths from listPackageFiles) that would land
// outside their destination, in order.
std::vector<std::string> hostileEntries(const std::string& folder, const std::vector<std::string>& files);
// The notice of a package refused for its hostile entries.
std::string refusalReport(const std::string& name, const std::vector<std::string>& hostile);
// Copies the package folder's files to destination, each checked first; the
// refused entries (as package paths below `shownPrefix`) and failed copies counted.
void copyPackageTree(const std::string& source, const std::string& destination, const std::string& shownPrefix,
                     PackageInstall& install);

} // namespace packageinstall
