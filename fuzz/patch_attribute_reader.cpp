// The attribute reader the library index runs over patch texts: any text
// answers 0 or 1 and leaves one of the three "Osc Type" values in the list;
// a text without an attribute block leaves the list's other pairs alone;
// the answer is the one a parse of the whole text gives.
#include "AttributeList.h"
#include "FuzzSupport.h"
#include "PatchAttributeReader.h"
#include "SimpleString.h"

#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SimpleString text(brastel::fuzz::inputText(data, size).c_str());
    AttributeList list;
    list.setAttribute("Kept", "yes", false);
    const int found = getPatchAttributeReader().readAttributes(text, list);
    check(found == 0 || found == 1);
    SimpleString type;
    check(list.getFirstValue("Osc Type", type) >= 0);
    const char* t = type.text();
    check(std::strcmp(t, "Synth Only") == 0 || std::strcmp(t, "Sample Only") == 0 ||
          std::strcmp(t, "Synth+Sample") == 0);
    // Leaving out unread attributes before parsing changes no answer.
    AttributeList whole;
    whole.setAttribute("Kept", "yes", false);
    check(getPatchAttributeReader().readWholeText(text, whole) == found);
    SimpleString a, b;
    list.toString(a, true);
    whole.toString(b, true);
    check(a.compare(b.text()) == 0);
    if (!found) {
        SimpleString kept;
        check(list.getFirstValue("Kept", kept) >= 0 && std::strcmp(kept.text(), "yes") == 0);
        check(list.count() == 2);
    }
    return 0;
}
