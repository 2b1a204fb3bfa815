// Menus read from XML texts: building a nested menu from the text, then reading every
// flat entry back, selecting by index, by name and by stepping, as the editor's menus
// do with the texts they load from files.
#include "FuzzSupport.h"
#include "NestedPopupMenu.h"
#include "SimpleString.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    const SimpleString xml(text.c_str());
    XmlMenu menu(0, 0, nullptr);
    menu.loadFromText(&xml);
    const std::int32_t count = menu.countEntries();
    SimpleString title;
    const std::int32_t shown = count < 4096 ? count : 4096;
    for (std::int32_t i = -1; i <= shown; ++i)
        menu.getEntryTitle(i, title);
    if (count > 0) {
        menu.selectIndex(count - 1);
        menu.step(1);
        menu.step(0);
        menu.selectPrevious();
        menu.selectNext();
        menu.getEntryTitle(count / 2, title);
        menu.selectByName(title.text());
        menu.getSelectedText(title);
        menu.resetToPrompt();
        menu.countSeparators();
    }
    return 0;
}
