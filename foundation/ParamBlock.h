#pragma once
// Parameter blocks: how every module of an engine describes its parameters.
//
// A block is a contiguous range of its engine's parameter indexes starting at
// baseIndex, with a short stored key (the XML attribute name) and a long display
// name per parameter. Derived classes define the names lazily, once per class.
// Blocks whose parameters also carry kinds and defaults keep them in one static
// ParamDefinitionTable per class and hand each parameter to the engine's
// serializers by kind.
#include "SimpleString.h"
#include "StringList.h"

#include <cstdint>

class XmlElement;

// The services of an engine that parameter blocks call. The engine root
// implements it; the foundation library only passes parameters through.
class ParamBlockEngine {
public:
    virtual ~ParamBlockEngine() = default;

    // writing != 0 writes the parameter's value under key (or the alternate
    // key) and answers -1; 0 reads it (answers -1 when nothing was read, 1 when
    // found under the first key tried, 2 under the alternate key). With apply,
    // a read sets the parameter (the read value, or defaultValue when missing).
    virtual int serializeFloatParameter(XmlElement& element, const char* key, int index, int writing,
                                        const char* alternateKey, int apply, float defaultValue) = 0;
    // A choice parameter, stored as its step index (see parameterValueToIndex).
    virtual int serializeIntParameter(XmlElement& element, const char* key, int index, int defaultStep,
                                      int writing, const char* alternateKey) = 0;
    virtual int serializeTextParameter(XmlElement& element, const char* key, int index, int writing,
                                       const char* alternateKey) = 0;
    // The parameter's normalised value; 0 for a negative index.
    virtual float getParameter(int index) = 0;
    // Stores the value when the index lies within the engine's parameters.
    virtual float setParameter(int index, int optionA, int optionB, float value) = 0;
};

// Parameter kinds as the definition table stores them.
enum ParamKind : int32_t {
    kParamKindValue = 0,   // plain normalised value
    kParamKindChoice = 1,  // a step of parameterValueToIndex
    kParamKindSwitch = 3,  // on/off
    kParamKindWhole4 = 4,  // whole number 0 .. 100000
    kParamKindWhole5 = 5,  // the same
    kParamKindText = 6,    // text, held by the engine
};

class ParamDefinitionTable {
public:
    ParamDefinitionTable() = default;
    ~ParamDefinitionTable();
    ParamDefinitionTable(const ParamDefinitionTable&) = delete;
    ParamDefinitionTable& operator=(const ParamDefinitionTable&) = delete;

    // count = n; kinds and defaults get n entries (kind 0, default 0 until
    // defined); the key and name lists are created when missing and get n
    // empty texts appended.
    void allocate(int n);
    // Nothing before allocate or for an index outside the short key list.
    // The stored default depends on the kind: a choice stores
    // indexToParameterValue(step), whole numbers (4, 5) store the number
    // truncated, clamped to 0 .. 100000 and divided by 100000, the rest the value.
    void define(int index, const char* shortKey, const char* displayName, int kind, float defaultValue);

    StringList* ensureShortKeys();
    StringList* ensureDisplayNames();
    int kindAt(int index) const;           // 0 outside the table
    float defaultAt(int index) const;      // 0 outside the table

    uint8_t defined = 0;   // set by the defining code before it fills the table
    int32_t count = 0;
    int32_t* kinds = nullptr;
    float* defaults = nullptr;
    StringList* shortKeys = nullptr;
    StringList* displayNames = nullptr;
};

class ParamBlock {
public:
    explicit ParamBlock(int parameterCount);
    virtual ~ParamBlock();
    ParamBlock(const ParamBlock&) = delete;
    ParamBlock& operator=(const ParamBlock&) = delete;

    virtual void setBaseIndex(int index) { baseIndex = index; }
    virtual int getBaseIndex() { return baseIndex; }
    virtual void setNameFrom(const SimpleString* text);  // null empties the name
    virtual void setName(const char* text);
    virtual void getName(SimpleString& out);
    // The first query of a block defines its names. An index outside the list
    // gives the empty text; with a prefix the result is prefix + entry. Returns
    // the text now held by out.
    virtual const char* getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix);
    virtual const char* getShortKey(int index, SimpleString& out);
    virtual int getParameterCount() { return parameterCount; }
    virtual StringList* shortKeyList() = 0;
    virtual StringList* displayNameList() = 0;
    virtual void defineNames() = 0;
    // Pads both lists (when both exist) with empty texts up to n entries.
    virtual void ensureNameLists(int n);

    // Blocks with a definition table answer it here; plain blocks have none.
    virtual ParamDefinitionTable* definitionTable() { return nullptr; }
    // Defines the names, then sets every parameter of the table to its stored default.
    virtual void applyDefaults(ParamBlockEngine* engine);
    // Reads (mode 0) or writes (mode != 0) one parameter through the engine's
    // serializer of its kind, under its short key. A parameter without a short
    // key is never stored: the answer is then -1 and nothing is called.
    int serializeParameter(XmlElement& element, ParamBlockEngine* engine, int index, int mode);

    int32_t baseIndex = 0;
    int32_t namesDefined = 0;
    int32_t parameterCount;
    SimpleString name;
};

// A block whose keys, names, kinds and defaults live in its class's table.
class DefinedParamBlock : public ParamBlock {
public:
    explicit DefinedParamBlock(int parameterCount) : ParamBlock(parameterCount) {}

    StringList* shortKeyList() override;
    StringList* displayNameList() override;
    // As the base, with the index tested against the table's count.
    const char* getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix) override;
    ParamDefinitionTable* definitionTable() override = 0;
    // Reads or writes the whole block as one element (derived classes open the
    // block's element when writing and serialize each parameter with a key).
    virtual int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) = 0;
};

// An engine parameter as a whole number 0 .. 100000: negative gives 0, else
// floor(min(value, 1) * 100000 + 0.5).
int parameterAsInteger(int index, ParamBlockEngine* engine);
int fractionToInteger(float value);
// The inverse: negative gives 0, else min(n, 100000) / 100000.
float integerToFraction(int n);
