#pragma once
// The engine side of parameter storage in XML, as modules, parameter blocks and
// effect slots see it: the float, choice and text forms of ParamBlockEngine,
// plain text attributes under the engine's load flags, the start of a full load,
// and the texts that text-kind parameters hold (for example the name of a
// loaded velocity curve). The engine root fills in the operations.
#include "IntArray.h"
#include "ParamBlock.h"
#include "StringList.h"

#include <cstdint>

class ParameterSerializer : public ParamBlockEngine {
public:
    ParameterSerializer() = default;
    ~ParameterSerializer() override = default;
    ParameterSerializer(const ParameterSerializer&) = delete;
    ParameterSerializer& operator=(const ParameterSerializer&) = delete;

    // Writing (writing != 0) writes the text (empty when it has none) under key;
    // reading with the engine's read-values flag copies the attribute into the
    // text, or the default when the attribute is missing and one is given. The
    // engine's observer hears of it when observerIndex >= 0. Nothing for a null text.
    virtual int serializeTextAttribute(XmlElement& element, const char* key, SimpleString* text, int writing,
                                       const char* defaultValue, int observerIndex) = 0;
    // Answers the load flags in force and makes the next reads read values only (flags 1).
    virtual uint32_t beginFullLoad() = 0;

    // The text held for a text-kind parameter; null when it has none.
    SimpleString* parameterText(int index) const;
    // Stores a copy of the text for the parameter (replacing an earlier one).
    void setParameterText(int index, const char* text);
    int parameterTextCount() const { return textIndexes.count(); }

protected:
    IntArray textIndexes;      // parameter index of each text
    StringList parameterTexts; // parallel to textIndexes
};
