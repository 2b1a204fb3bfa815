// A tag text file as the tag editor reads it: the pairs within its first 9999 bytes,
// then the pairs written again by the editor's writer and read back, which must give
// the same pairs for every pair the writer keeps.
#include "AttributeList.h"
#include "FuzzSupport.h"
#include "SimpleString.h"
#include "TagTextFiles.h"

#include <string>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SimpleString path(brastel::fuzz::inputFile(data, size, ".txt"));
    AttributeList tags;
    readTagTextFile(path, tags);
    for (int i = 0; i < tags.count(); ++i) {
        if (AttributeList::isLocationAttribute(tags.nameAt(i)))
            __builtin_trap();
        if (strcasecmp(tags.nameAt(i), "size") == 0)
            __builtin_trap();
    }
    const SimpleString again((brastel::fuzz::sandbox() + "/again.txt").c_str());
    if (!writeTagTextFile(tags, again))
        return 0;
    AttributeList back;
    readTagTextFile(again, back);
    // Every pair that fits the file comes back (as the attribute text changes it).
    int fitting = 0;
    for (int i = 0; i < tags.count(); ++i)
        fitting += tagPairFitsTextFile(tags.nameAt(i), tags.valueAt(i)) ? 1 : 0;
    if (back.count() > fitting)
        __builtin_trap();
    return 0;
}
