// The texts the browser makes of an item's attributes, which come from library
// files: the tags line, the size text, and the web-address check that decides what
// the system's opener is given.
#include "AttributeList.h"
#include "BrowserPane.h"
#include "FuzzSupport.h"
#include "InfoPane.h"
#include "LibraryItemRef.h"

#include <cstring>
#include <string>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    LibraryItemRef item;
    item.attributes.fromString(text.c_str(), true);

    SimpleString tags;
    LibraryItemRef::appendTagsText(&item, tags);
    if (!tags.isEmpty() && std::strncmp(tags.text(), "TAGS: ", 6) != 0)
        __builtin_trap();

    SimpleString sizeLine;
    BrowserPane::sizeText(item.attributes, sizeLine);
    if (!sizeLine.isEmpty() && !sizeLine.endsWith("kb") && !sizeLine.endsWith("mb"))
        __builtin_trap();

    // Whatever a value holds, only http and https addresses (or texts the opener
    // makes into http ones) pass.
    for (int i = 0; i < item.attributes.count(); ++i) {
        const char* value = item.attributes.valueAt(i);
        if (!InfoPane::isWebAddress(value))
            continue;
        const char* scheme = std::strstr(value, "://");
        if (scheme && strncasecmp(value, "http://", 7) != 0 && strncasecmp(value, "https://", 8) != 0)
            __builtin_trap();
    }
    return 0;
}
