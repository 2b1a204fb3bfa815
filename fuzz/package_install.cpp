// A ".brastel" package from someone else: the input is the package file, read in
// place through the archive-aware listing, counted by kind, and its "Patches"
// folder copied into an install folder. Whatever the table of contents names,
// nothing may be written beside the install folder, and every file written must
// lie below it.
#include "ArchivePacking.h"
#include "FileOperations.h"
#include "FuzzSupport.h"
#include "PackageInstall.h"
#include "PackedArchive.h"

#include <dirent.h>
#include <string>
#include <vector>

namespace {

// The names directly in a folder, as the disk holds them.
std::vector<std::string> packageFuzzNamesIn(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                out.push_back(name);
        }
        ::closedir(dir);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = brastel::fuzz::sandbox() + "/install";
    deleteFolder(root.c_str(), 0);
    makeFolder(root.c_str());
    const std::string packages = root + "/packages";
    const std::string destination = root + "/installed";
    makeFolder(packages.c_str());
    makeFolder(destination.c_str());
    if (!brastel::fuzz::writeInputTo(packages + "/Gift.brastel", data, size))
        return 0;
    clearArchiveCache();

    PackageInstall install;
    install.name = "Gift";
    install.folder = packages + "/Gift";
    std::vector<std::string> files;
    packageinstall::listPackageFiles(install.folder, files);
    PackageCounts counts;
    for (const std::string& relative : files)
        packageinstall::countPackageFile(relative, counts);
    (void)packageinstall::installQuestion(install.name, counts);

    packageinstall::copyPackageTree(install.folder + "/Patches", destination, "Patches", install);
    // The install folder's neighbours are exactly what was there before.
    const std::vector<std::string> around = packageFuzzNamesIn(root);
    if (around.size() != 2)
        __builtin_trap();
    const std::vector<std::string> beside = packageFuzzNamesIn(packages);
    if (beside.size() != 1 || beside[0] != "Gift.brastel")
        __builtin_trap();
    return 0;
}
