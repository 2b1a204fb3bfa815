// The path a save dialog hands the save pane: "." and ".." refused, the library
// level found, and the folders from there read as the location tags. The first byte
// picks whether the sound designer's anywhere-saving applies.
#include "AttributeList.h"
#include "FuzzSupport.h"
#include "SaveItemPane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool designer = (data[0] & 1) != 0;
    const std::string path = brastel::fuzz::inputText(data + 1, size - 1);
    AttributeList tags;
    const int pairs = SaveItemPane::readChosenPath(nullptr, path.c_str(), designer, tags);
    if (pairs > tags.count() || pairs > SaveItemPane::kMaxLocationLevels)
        __builtin_trap();
    AttributeList direct;
    SaveItemPane::locationTags(path.c_str(), int(data[0] >> 1) % 8, direct);
    return 0;
}
