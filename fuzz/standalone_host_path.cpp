// The path file a standalone host leaves for a quick share, and the progress
// texts the idle cycle reads: any bytes, read as the main window reads them.
#include "FuzzSupport.h"
#include "MasterPaneIdle.h"
#include "SimpleString.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A folder only this user may enter, as the reader demands.
    static const std::string folder = [] {
        std::string path = brastel::fuzz::sandbox() + "/host";
        mkdir(path.c_str(), 0700);
        chmod(path.c_str(), 0700);
        return path;
    }();
    if (brastel::fuzz::writeInputTo(folder + "/" + idlecycle::kStandaloneHostFile, data, size)) {
        SimpleString path;
        if (idlecycle::readStandaloneHostPath(folder.c_str(), path)) {
            const size_t kept = size < size_t(idlecycle::kStandaloneHostPathBytes) ? size
                                                                                   : size_t(idlecycle::kStandaloneHostPathBytes);
            // The text handed on is the file's first bytes, up to its first NUL.
            if (size_t(path.length()) > kept || std::memcmp(path.text(), data, size_t(path.length())) != 0)
                __builtin_trap();
        }
    }
    const idlecycle::ProgressText progress = idlecycle::parseProgressText(brastel::fuzz::inputText(data, size).c_str());
    if (progress.value > 999999999 || progress.value < -999999999)
        __builtin_trap();
    return 0;
}
