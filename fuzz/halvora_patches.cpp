// Patch files of the old format as the patch-library conversion rewrites
// them in place (their bytes are outside input): the rewrite must keep the
// file whole and leave nothing beside it.
#include "FuzzSupport.h"
#include "LibraryPacking.h"
#include "SimpleString.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

const std::string& halvoraPatchFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/halvora-patches-XXXXXX";
        return std::string(mkdtemp(&pattern[0]) ? pattern : "/tmp");
    }();
    return folder;
}

int countHalvoraFolderEntries(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = halvoraPatchFolder() + "/patch.prt_hlv";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    SimpleString error;
    if (!rewriteHalvoraPatch(path.c_str(), error))
        std::abort();
    if (countHalvoraFolderEntries(halvoraPatchFolder()) != 1)
        std::abort();
    ::unlink(path.c_str());
    return 0;
}
