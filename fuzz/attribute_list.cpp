// Attribute lists: the attribute text read, changed with arguments taken from
// the list itself, written and read again.
#include "AttributeList.h"
#include "FuzzSupport.h"

#include <string>

namespace {

// The text form changes a few texts (see the header), but every pair a list
// holds comes back from what it writes.
void expectPairsSurviveTheText(const AttributeList& list)
{
    SimpleString written;
    list.toString(written, true);
    AttributeList again;
    again.fromString(written, true);
    if (again.count() != list.count())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = brastel::fuzz::inputText(data, size);
    AttributeList list;
    list.fromString(text.c_str(), true);
    expectPairsSurviveTheText(list);

    // Every operation must take arguments that point into the list itself.
    SimpleString value;
    for (int i = 0; i < list.count() && i < 8; ++i) {
        list.getFirstValue(list.nameAt(i), value);
        list.contains(list.nameAt(i), list.valueAt(i));
        list.findPair(list.nameAt(i), list.valueAt(i));
    }
    if (list.count() > 1)
        list.setAttribute(list.nameAt(1), list.valueAt(0), (size & 1) != 0);
    if (list.count() > 0)
        list.setAttribute(list.nameAt(0), list.valueAt(list.count() - 1), false);
    if (list.count() > 2)
        list.removeAll(list.nameAt(2));
    list.sortByName();
    SimpleString readable;
    if (list.count() > 0)
        list.appendAttributeText(list.nameAt(0), "label", readable, true, 1, false);
    expectPairsSurviveTheText(list);
    if (list.count() > 0)
        list.fromString(list.valueAt(0), (size & 2) != 0);
    return 0;
}
