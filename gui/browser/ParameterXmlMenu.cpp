/*
 * Keeps a menu tree and a flat array of parameter numbers in step, so that a running position in
 * the one indexes the other. Loading adds a menu entry and its number together; relabelling then
 * walks the tree and replaces the file's text with the engine's names. A separate flag records
 * that no entry is current, and the selection queries check it before they trust the menu's index.
 */
#include "ParameterXmlMenu.h"

#include "SimpleString.h"
#include "SynthEngine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

ParameterXmlMenu::ParameterXmlMenu(double x, double y, GOControlListener* listener, const char* path,
                                   SynthEngine* engine)
    : XmlMenu(x, y, listener), engine_(engine)
{
    if (path)
        loadFromFile(path);
    relabel();
}

ParameterXmlMenu::~ParameterXmlMenu() = default;

bool ParameterXmlMenu::loadFromFile(const char* path)
{
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in)
        return false;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Built from a C string, so a zero byte in the file ends the text here.
    const SimpleString xml(text.c_str());
    return loadFromText(&xml);
}

void ParameterXmlMenu::addEntryTo(kit::OptionMenu* menu, const SimpleString& text)
{
    if (!menu)
        return;
    // A plain entry whatever the text says: the popup menu's markers ("-" and the like)
    // would make some numbers separators, and every number must keep its position.
    menu->kit::OptionMenu::addEntry(text.text(), -1, 0);
    // Read as atoi reads it (leading blanks, a sign, digits; anything else gives 0),
    // with numbers past the int range held at its ends rather than left undefined.
    const long long number = std::strtoll(text.text() ? text.text() : "", nullptr, 10);
    // Added once for each menu entry, in loading order; relabelMenu counts depth first, so a
    // submenu's entries must be loaded where the submenu stands.
    parameterNumbers_.add(int(std::clamp<long long>(number, INT_MIN, INT_MAX)));
}

// The counter is shared by reference across the recursion and skips submenu titles: an entry, a
// submenu of two and a last entry get positions 0, 1, 2 and 3.
void ParameterXmlMenu::relabelMenu(kit::OptionMenu* menu, int& counter)
{
    SimpleString name(SimpleString::reserve256);
    for (std::int32_t p = 0; p < menu->getNbEntries(); ++p) {
        kit::MenuItem* item = menu->getEntry(p);
        if (kit::OptionMenu* sub = item->getSubmenu()) {
            relabelMenu(sub, counter);
            continue;
        }
        char label[96];
        if (counter >= 0 && counter < parameterNumbers_.count()) {
            const char* text = engine_ ? engine_->getParameterNameText(parameterNumbers_.at(counter), name, false, false)
                                       : nullptr;
            std::snprintf(label, sizeof label, "%.*s", kLabelLength, text ? text : "");
        } else {
            std::snprintf(label, sizeof label, "invalid %d\n", counter);
        }
        item->setTitle(label);
        ++counter;
    }
}

void ParameterXmlMenu::relabel()
{
    int counter = 0;
    relabelMenu(this, counter);
    setDirty();
}

void ParameterXmlMenu::clearEntries()
{
    // Entries and numbers go together, or later positions would point at old numbers.
    removeAllEntry();
    parameterNumbers_.clear();
    noEntry_ = true;
}

void ParameterXmlMenu::selectParameter(int number)
{
    // With a number listed twice, the lower position wins.
    for (int i = 0; i < parameterNumbers_.count(); ++i)
        if (parameterNumbers_.at(i) == number) {
            selectIndex(i);
            noEntry_ = false;
            return;
        }
    noEntry_ = true;
    clearSelection(nullptr);
    setDirty();
}

int ParameterXmlMenu::selectedPosition() const
{
    if (noEntry_)
        return -1;
    const int position = getSelectedIndex();
    // The range check keeps selectedParameter from reading past the numbers.
    return position >= 0 && position < parameterNumbers_.count() ? position : -1;
}

int ParameterXmlMenu::selectedParameter() const
{
    const int position = selectedPosition();
    // A listed entry may itself hold 0, so only selectedPosition, with its -1, tells that apart
    // from no current entry.
    return position >= 0 ? parameterNumbers_.at(position) : 0;
}

void ParameterXmlMenu::takeRootChoice(kit::DrawContext* context, std::int32_t flatIndex)
{
    // Cleared before the base call, so code run from it already sees a current entry.
    noEntry_ = false;
    XmlMenu::takeRootChoice(context, flatIndex);
}
