/*
 * Builds the item texts of the import menus, keeps the chosen item numbers in the preferences, and
 * turns chosen texts into sublayer tags and channel assignments. The channel choices are stored
 * and read back under the same keys, so a pane opened later shows them again. One text marks a
 * menu as unused, and both list builders compare against it, so the menus and the conversion agree
 * on what was left out.
 */
#include "ImportMenus.h"

#include "Index.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kNotUsed[] = "(not used)";
const char kMenuScope[] = "RhEngine";

} // namespace

void importChannelMenuItems(StringList& out)
{
    char text[64];
    // Preferences hold item numbers, so this order must stay: sublayer n has its L item at 2(n -
    // 1) and its R item right after, which puts sublayer 3 at 4 and 5 and "(not used)" at 8.
    for (int n = 1; n <= kImportSublayerMenus; ++n) {
        std::snprintf(text, sizeof text, "Sublayer %d L (or mono)", n);
        out.addCString(text);
        std::snprintf(text, sizeof text, "Sublayer %d R", n);
        out.addCString(text);
    }
    out.addCString(kNotUsed);
}

int importChannelMenuChoice(int channel)
{
    char key[24];
    std::snprintf(key, sizeof key, "ChMen%d", channel);
    SimpleString value;
    // A missing or empty value falls back to the channel's own item. Text that is not a number
    // reads as 0, the first item.
    if (PreferenceStore::getValue(SimpleString(kMenuScope), SimpleString(key), value, nullptr) && !value.isEmpty())
        return std::atoi(value.text());
    return channel;
}

void storeImportMenuChoices(const int* channelChoices, int channelCount, const int* sublayerChoices,
                            int sublayerCount)
{
    char key[24], value[24];
    for (int i = 0; i < channelCount; ++i) {
        std::snprintf(key, sizeof key, "ChMen%d", i);
        std::snprintf(value, sizeof value, "%d", channelChoices[i]);
        PreferenceStore::setValue(SimpleString(kMenuScope), SimpleString(key), SimpleString(value), true);
    }
    for (int j = 0; j < sublayerCount; ++j) {
        std::snprintf(key, sizeof key, "SubMen%d", j);
        std::snprintf(value, sizeof value, "%d", sublayerChoices[j]);
        PreferenceStore::setValue(SimpleString(kMenuScope), SimpleString(key), SimpleString(value), true);
    }
}

void importSublayerMenuItems(Index* instrumentIndex, StringList& out)
{
    out.addCString(kNotUsed);
    if (instrumentIndex) {
        char tag[24];
        for (int n = 1; n <= kImportSublayerMenus; ++n) {
            std::snprintf(tag, sizeof tag, "Sublayer_%d", n);
            const SimpleString name(tag);
            StringList values;
            instrumentIndex->collectAttributeValues(&name, values, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr);
            for (int v = 0; v < values.count(); ++v)
                out.addCString(values.textAt(v));
        }
    }
    // One item means that no tag value followed "(not used)". The test counts out itself, so the
    // caller must pass an empty list.
    if (out.count() == 1) {
        out.addCString("DI");
        out.addCString("Mic");
        out.addCString("Amp");
    }
}

void importChosenTexts(const StringList& chosen, StringList& out)
{
    for (int i = 0; i < chosen.count(); ++i) {
        const char* text = chosen.textAt(i);
        if (text && *text && std::strcmp(text, kNotUsed) != 0)
            out.addCString(text);
    }
}

void importChannelAssignments(const StringList& chosen, StringList& out)
{
    // A channel left unused keeps its place, so that each label stays with
    // its channel of the recordings; only unused channels at the end go.
    int last = chosen.count() - 1;
    while (last >= 0 && (!chosen.textAt(last) || !*chosen.textAt(last) || std::strcmp(chosen.textAt(last), kNotUsed) == 0))
        --last;
    // For "A", "(not used)", "B", "(not used)" last is 2 and three entries result. With all
    // channels unused last is -1 and nothing is added.
    for (int i = 0; i <= last; ++i) {
        const char* text = chosen.textAt(i);
        out.addCString(text && *text ? text : kNotUsed);
    }
}
