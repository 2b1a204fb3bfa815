// Library index files and their supplements: the input is both the index of a
// library and the supplement file of its user tags. The library opens (paths
// made absolute, name checked), the supplement is merged, then the queries,
// lookups, a tag store and a save run as the browser would run them.
#include "FuzzSupport.h"
#include "Index.h"
#include "IntArray.h"
#include "LibraryIndex.h"
#include "LibraryItemRef.h"
#include "StringList.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {


class CountingVisitor : public EntryVisitor {
public:
    void visitEntry(const XmlElement& entry) override
    {
        SimpleString name;
        if (entry.getAttribute("NAME", name))
            lastName.assign(name.text());
        ++count;
    }
    int count = 0;
    SimpleString lastName;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = brastel::fuzz::sandbox();
    const std::string library = root + "/Lib";
    const std::string tags = root + "/Tags";
    ::mkdir(library.c_str(), 0700);
    ::mkdir(tags.c_str(), 0700);
    brastel::fuzz::writeInputTo(library + "/zmap.index", data, size);
    brastel::fuzz::writeInputTo(tags + "/zmap.index", data, size);

    SimpleString nickname("Lib");
    SimpleString second(tags.c_str());
    PointerArray list;
    list.addPointer(new LibraryIndex(SimpleString(library.c_str()), &nickname, "zmap", 0, 1, 1, 0, &second,
                                     nullptr, 1, 0, nullptr, 0, 1, nullptr));
    Index index(list, -1);

    CountingVisitor visitor;
    StringList names;
    names.addCString("Category");
    StringList values[1];
    values[0].addCString("Pads");
    index.searchSorted(&names, values, visitor, "a", 1);
    index.searchSorted(nullptr, nullptr, visitor, "pad", 3);
    StringList collected;
    IntArray first, second2;
    SimpleString tag("Category");
    index.collectAttributeValues(&tag, collected, nullptr, nullptr, "Library", "Lib", &first, "Mood", "Dark",
                                 &second2);
    index.collectAllAttributeNames(collected);

    LibraryItemRef item;
    item.name.assign(visitor.lastName.text());
    item.library.assign("Lib");
    item.path.assign(library.c_str());
    index.lookupItem(item, 1, nullptr);
    item.attributes.setAttribute("Mood", "Bright", true);
    index.replaceItem(item);
    PointerArray entries;
    index.collectEntries(entries, &collected, nullptr);
    for (int i = 0; i < entries.count(); ++i)
        delete static_cast<LibraryItemRef*>(entries.at(i));
    index.writeMemoryIndexToDisk();
    return 0;
}
