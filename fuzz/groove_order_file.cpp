// A groove-library group's "order.txt": its lines against a folder holding a
// few libraries, then the group it orders.
#include "FuzzSupport.h"
#include "GrooveLibraryList.h"
#include "StringList.h"

#include <string>
#include <sys/stat.h>

// Overwrites order.txt with the input, parses it directly with readOrderFile, then queries a
// GrooveLibraryList built over the same root. The folder tree is made once per process, so later
// inputs change only order.txt.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = [] {
        std::string r = brastel::fuzz::sandbox() + "/Root";
        mkdir(r.c_str(), 0700);
        mkdir((r + "/Group").c_str(), 0700);
        for (const char* name : {"Drums", "Percussion", "-----"})
            mkdir((r + "/Group/" + name).c_str(), 0700);
        return r;
    }();
    if (!brastel::fuzz::writeInputTo(root + "/Group/order.txt", data, size))
        return 0;
    StringList names;
    readOrderFile((root + "/Group").c_str(), names, nullptr);
    StringList folders, titles;
    // One entry in each list makes "Group" index 0, the index both group calls below pass.
    folders.addCString("Group");
    titles.addCString("Group");
    GrooveLibraryList list(root.c_str(), folders, titles);
    SimpleString title;
    StringList shown;
    list.getGroup(0, title, shown);
    list.getKitModuleGroup(0, title, shown);
    list.findLibraryIndex("Drums");
    return 0;
}
