/*
 * Keeps texts for scattered parameter indexes in two parallel lists, searched from the front.
 */
#include "ParameterSerializer.h"

SimpleString* ParameterSerializer::parameterText(int index) const
{
    for (int i = 0; i < textIndexes.count(); ++i)
        if (textIndexes.at(i) == index)
            return parameterTexts.item(i);
    return nullptr;
}

void ParameterSerializer::setParameterText(int index, const char* text)
{
    for (int i = 0; i < textIndexes.count(); ++i) {
        if (textIndexes.at(i) == index) {
            parameterTexts.setItem(i, text);
            return;
        }
    }
    textIndexes.add(index);
    // The index was added first, so count() - 1 is the new slot, which setItem is relied on to
    // create.
    parameterTexts.setItem(textIndexes.count() - 1, text);
}
