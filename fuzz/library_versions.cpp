// The library side files that the update request reads: the input is a
// library's "prop.xml" and the first line of its "version.txt" files, and
// the data folder is scanned as for the update request.
#include "FuzzSupport.h"
#include "LibraryVersions.h"

#include <cstdio>
#include <sys/stat.h>
#include <string>

namespace {

// Makes every folder above path.
void makeParents(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string data_folder = brastel::fuzz::sandbox() + "/Libraries";
    static bool made = false;
    const std::string library = data_folder + "/Brastel";
    const std::string patches = library + "/Settings Library/Patches/Factory";
    if (!made) {
        made = true;
        makeParents(patches + "/Brastel Library/prop.xml");
        makeParents(library + "/Soundsources/Factory/Brastel Library/version.txt");
        makeParents(patches + "/Extra Library/version.txt");
    }
    brastel::fuzz::writeInputTo(patches + "/Brastel Library/prop.xml", data, size);
    brastel::fuzz::writeInputTo(library + "/Soundsources/Factory/Brastel Library/version.txt", data, size);
    brastel::fuzz::writeInputTo(patches + "/Extra Library/version.txt", data, size);
    LibraryVersionList list;
    scanLibraryFolders(list, data_folder.c_str(), "Settings Library/Patches/Factory/", "Soundsources/Factory/",
                       "Brastel", 2, false);
    scanLibraryFolders(list, data_folder.c_str(), "Settings Library/Patches/Factory/", "Soundsources/Factory/",
                       "Other", 1, true);
    return 0;
}
