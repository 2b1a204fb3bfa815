// Packed-folder archives: the table of contents, path lookups and listings
// through the archive, and reading an entry's bytes.
#include "ArchiveLookup.h"
#include "ArchiveTable.h"
#include "DiskQueries.h"
#include "FileReader.h"
#include "FuzzSupport.h"
#include "StringList.h"

#include <string>
#include <vector>

namespace {

void lookUp(const std::string& path, int depth)
{
    ArchiveLookupResult found;
    std::vector<std::string> names;
    if (archiveLookup(path.c_str(), found, &names, false) != 1)
        return;
    if (!found.isFolder) {
        FileReader reader(path.c_str());
        char buffer[64];
        while (reader.isOpen() && reader.read(buffer, sizeof buffer) > 0) {
        }
        return;
    }
    for (size_t i = 0; i < names.size() && i < 8 && depth < 4; ++i)
        lookUp(path + "/" + names[i], depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveTable::parse(brastel::fuzz::inputText(data, size), 0, size);

    // The input as the archive "input.db", which stands for the folder "input".
    std::string archive = brastel::fuzz::inputFile(data, size, ".db");
    std::string folder = archive.substr(0, archive.size() - 3);
    dropCachedArchiveTables();
    lookUp(folder, 0);
    ArchiveLookupResult climbed;
    archiveLookup((folder + "/a/../../b").c_str(), climbed, nullptr, false);
    StringList listing;
    listFilesRecursively(folder.c_str(), listing, 1);
    countFilesWithExtension(folder.c_str(), "wav");
    return 0;
}
