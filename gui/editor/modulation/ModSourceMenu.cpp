/*
 * Fills source menus from the engine's source table and turns a chosen entry back into the key the
 * engine stores. Entry values are table places plus one, so 0 is free for "OFF". The way back goes
 * from entry value to display name and then, with the layer, to the key.
 */
#include "ModSourceMenu.h"

#include "ModSourceTable.h"
#include "SimpleString.h"

#include <cstdio>
#include <cstring>

namespace {

// What a control answers when its choices are names rather than a count.
constexpr std::int32_t kNamedSourceChoices = 9999888;

// Display names of the sources this product leaves out of its menus.
constexpr const char* kExtendedSourceWords[] = {"Vorl", "LFO7", "LFO8", "Envelope3", "Envelope4"};

// Matches any part of the display name, with case, so a longer name that contains one of the words
// is left out too.
bool isExtendedSource(const char* display)
{
    for (const char* word : kExtendedSourceWords)
        if (std::strstr(display, word))
            return true;
    return false;
}

} // namespace

void fillModSourceMenu(PopupMenu* menu, const ModSourceTable& table, int layer, bool withOff)
{
    if (!menu)
        return;
    auto* coded = dynamic_cast<CodedPopupMenu*>(menu);
    menu->removeAllEntry();
    if (withOff) {
        if (coded)
            coded->addEntryWithCode("OFF", 0);
        else
            menu->addEntry("OFF");
    }
    char own[16];
    std::snprintf(own, sizeof own, "Layer %c", char('A' + layer));
    char display[kModulatorNameSize + 1];
    for (int i = 0; i < table.modulatorCount(); ++i) {
        const char* key = table.getSourceName(i);
        if (!key)
            continue;
        // Layer 1 drops "Layer A FENV" and keeps "Layer B FENV"; keys without the "Layer " prefix
        // pass for both. A negative layer skips the test, so the odd letter it gives in own is
        // never compared.
        if (layer >= 0 && std::strncmp(key, "Layer ", 6) == 0 && std::strncmp(key, own, std::strlen(own)) != 0)
            continue;
        display[0] = '\0';
        modulatorDisplayName(key, display);
        if (display[0] == '\0')
            continue;
        if (extendedModulation == 0 && isExtendedSource(display))
            continue;
        // Only a coded menu keeps the table place: in a plain one, each source left out moves the
        // later entries up.
        if (coded)
            coded->addEntryWithCode(display, i + 1);
        else
            menu->addEntry(display);
    }
}

ModSourceMenu::ModSourceMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, int layer)
    : CodedPopupMenu(x, y, listener, tag), layer_(layer)
{
    setDefaultText(kOtherLayer);
}

void ModSourceMenu::valueText(SimpleString& out)
{
    SimpleString shown;
    const std::int32_t code = getSelectedIndex();
    if (code == 0) {
        out.assign("OFF");
        return;
    }
    textForCode(code, shown);
    char key[kModulatorNameSize + 1] = {};
    modulatorKeyOfDisplayName(layer_, shown.text(), key);
    out.assign(key);
}

// A caller that passes text must give room for 256 bytes; null asks for the count alone.
std::int32_t ModSourceMenu::getChoiceCount(char* text)
{
    if (text) {
        SimpleString key;
        valueText(key);
        std::snprintf(text, 256, "%s", key.text());
    }
    return kNamedSourceChoices;
}
