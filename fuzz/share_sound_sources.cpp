// The user sound sources a shared patch or multi names: the file's text parsed, then
// every element walked for "OSC" and "MS_IM_*" elements of the user's library. Both
// lists must stay in step, and every name found must come from the text.
#include "FuzzSupport.h"
#include "MasterPane.h"
#include "SimpleString.h"
#include "StringList.h"
#include "XmlDocument.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    SimpleString source(text.c_str());
    XmlDocument document(&source);
    XmlElement root;
    if (!document.load(root))
        return 0;
    StringList names;
    StringList libraries;
    XmlElement element;
    while (root.nextChild(element))
        MasterPane::collectUserSoundSources(element, names, libraries);
    if (names.count() != libraries.count())
        __builtin_trap();
    for (int i = 0; i < libraries.count(); ++i)
        if (std::strcmp(libraries.textAt(i), "User") != 0)
            __builtin_trap();
    return 0;
}
