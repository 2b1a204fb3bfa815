/*
 * Holds the key, name, kind and default tables of parameter blocks and uses them to answer names,
 * apply defaults and hand parameters to the engine. Names are defined lazily: the first name query
 * pads the lists and then calls defineNames. The table is addressed by a block-local index, the
 * engine by baseIndex plus that index. Whole numbers are held as fractions of 100000, and the
 * conversions at the end go both ways.
 */
#include "ParamBlock.h"

#include "ValueConversions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char* paramBlockComposeName(const StringList* list, int index, SimpleString& out, const char* prefix)
{
    const char* entry = list ? list->textAt(index) : "";
    if (prefix) {
        // The prefixed text is cut at 255 characters. Composing it in a separate buffer also keeps
        // a prefix that points into out readable until the assign; without a prefix no such limit
        // applies here.
        char work[256];
        std::snprintf(work, sizeof work, "%s%s", prefix, entry);
        out.assign(work);
    } else {
        out.assign(entry);
    }
    return out.text();
}

} // namespace

// ---------------------------------------------------------------------------
// ParamDefinitionTable

ParamDefinitionTable::~ParamDefinitionTable()
{
    // The arrays come from calloc and the lists from new, so each pair needs its own way of
    // release.
    std::free(kinds);
    std::free(defaults);
    delete shortKeys;
    delete displayNames;
}

StringList* ParamDefinitionTable::ensureShortKeys()
{
    if (!shortKeys)
        shortKeys = new StringList;
    return shortKeys;
}

StringList* ParamDefinitionTable::ensureDisplayNames()
{
    if (!displayNames)
        displayNames = new StringList;
    return displayNames;
}

// The arrays are replaced, while the lists only grow: a second call drops the earlier kinds and
// defaults and appends n more texts behind the existing ones.
void ParamDefinitionTable::allocate(int n)
{
    if (n < 0)
        n = 0;
    std::free(kinds);
    std::free(defaults);
    count = n;
    // Zero-filled, so that an index the defining code skips reads as a plain
    // value with default 0 rather than as garbage.
    kinds = static_cast<int32_t*>(std::calloc(n > 0 ? n : 1, sizeof(int32_t)));
    // One slot is requested even for n = 0, because calloc may answer null for zero items and a
    // null array is read elsewhere as a table not yet allocated. count still rejects every index.
    defaults = static_cast<float*>(std::calloc(n > 0 ? n : 1, sizeof(float)));
    StringList* keys = ensureShortKeys();
    StringList* names = ensureDisplayNames();
    SimpleString empty("");
    for (int i = 0; i < n; ++i) {
        keys->add(empty, 1);
        names->add(empty, 1);
    }
}

void ParamDefinitionTable::define(int index, const char* shortKey, const char* displayName, int kind,
                                  float defaultValue)
{
    // Both limits are needed: ensureNameLists can pad the key list beyond count, so the list's
    // length alone would not protect the arrays.
    if (!kinds || !shortKeys || index < 0 || index >= shortKeys->count() || index >= count)
        return;
    shortKeys->setItem(index, shortKey ? shortKey : "");
    ensureDisplayNames()->setItem(index, displayName ? displayName : "");
    kinds[index] = kind;
    float stored = defaultValue;
    switch (kind) {
    case kParamKindChoice:
        // The default arrives as a step number but is stored as a parameter value;
        // serializeParameter turns it back into a step.
        stored = indexToParameterValue(static_cast<int32_t>(defaultValue));
        break;
    case kParamKindWhole4:
    case kParamKindWhole5: {
        double whole = std::trunc(static_cast<double>(defaultValue));
        // Written as a negated comparison so that NaN also becomes 0; converting NaN to an integer
        // would be undefined.
        if (!(whole >= 0.0))
            whole = 0.0;
        if (whole > 100000.0)
            whole = 100000.0;
        // A default of 250.7 is truncated to 250 and stored as 0.0025, while 250000 is clamped and
        // stored as 1.
        stored = static_cast<float>(static_cast<int32_t>(whole)) / 100000.0f;
        break;
    }
    default:
        break;
    }
    defaults[index] = stored;
}

// The fallback 0 equals kParamKindValue, so an index outside the table is treated as a plain
// value.
int ParamDefinitionTable::kindAt(int index) const
{
    return kinds && index >= 0 && index < count ? kinds[index] : 0;
}

float ParamDefinitionTable::defaultAt(int index) const
{
    return defaults && index >= 0 && index < count ? defaults[index] : 0.0f;
}

// ---------------------------------------------------------------------------
// ParamBlock

ParamBlock::ParamBlock(int count) : parameterCount(count), name("", SimpleString::reserve256)
{
}

ParamBlock::~ParamBlock() = default;

void ParamBlock::setNameFrom(const SimpleString* text)
{
    name.assign(text ? text->text() : "");
}

void ParamBlock::setName(const char* text)
{
    name.assign(text ? text : "");
}

void ParamBlock::getName(SimpleString& out)
{
    out.assign(name.text());
}

const char* ParamBlock::getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix)
{
    // The flag is set before the work, so a name query made from within defineNames does not start
    // the definition again. It belongs to the block while the lists may be shared by its class, so
    // defineNames has to tolerate repeated calls.
    if (namesDefined == 0) {
        namesDefined = 1;
        ensureNameLists(parameterCount);
        defineNames();
    }
    const StringList* names = displayNameList();
    int available = names ? names->count() : 0;
    // The unsigned cast lets one comparison reject negative indexes too: -1 becomes the largest
    // unsigned value. The display list sets the limit even when the short key is wanted.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(available)) {
        out.assign("");
        return out.text();
    }
    return paramBlockComposeName(useShortKey ? shortKeyList() : names, index, out, prefix);
}

const char* ParamBlock::getShortKey(int index, SimpleString& out)
{
    return getParameterName(index, out, true, nullptr);
}

void ParamBlock::ensureNameLists(int n)
{
    StringList* keys = shortKeyList();
    StringList* names = displayNameList();
    if (!keys || !names)
        return;
    SimpleString empty("");
    // Lists are only ever lengthened here; one that already has n or more entries stays as it is.
    while (keys->count() < n)
        keys->add(empty, 1);
    while (names->count() < n)
        names->add(empty, 1);
}

void ParamBlock::applyDefaults(ParamBlockEngine* engine)
{
    // Called regardless of namesDefined, so that the table is filled before its defaults are read.
    defineNames();
    ParamDefinitionTable* table = definitionTable();
    if (!table || !engine)
        return;
    // With baseIndex 40, table entry 2 sets engine parameter 42.
    for (int i = 0; i < table->count; ++i)
        engine->setParameter(baseIndex + i, 0, 0, table->defaultAt(i));
}

// Nothing here triggers defineNames, so the table must be filled beforehand; a slot still holding
// its empty key from allocate is skipped with -1.
int ParamBlock::serializeParameter(XmlElement& element, ParamBlockEngine* engine, int index, int mode)
{
    ParamDefinitionTable* table = definitionTable();
    if (!table || !engine)
        return -1;
    const char* key = table->ensureShortKeys()->textAt(index);
    if (!key[0])
        return -1;
    int globalIndex = baseIndex + index;
    float stored = table->defaultAt(index);
    // Switches and whole numbers share the float route, since their defaults are already held as
    // plain values or fractions.
    switch (table->kindAt(index)) {
    case kParamKindText:
        return engine->serializeTextParameter(element, key, globalIndex, mode, nullptr);
    case kParamKindChoice:
        return engine->serializeIntParameter(element, key, globalIndex, parameterValueToIndex(stored), mode,
                                             nullptr);
    default:
        return engine->serializeFloatParameter(element, key, globalIndex, mode, nullptr, 1, stored);
    }
}

// ---------------------------------------------------------------------------
// DefinedParamBlock

StringList* DefinedParamBlock::shortKeyList()
{
    ParamDefinitionTable* table = definitionTable();
    // A null answer is allowed: ensureNameLists then does nothing.
    return table ? table->ensureShortKeys() : nullptr;
}

StringList* DefinedParamBlock::displayNameList()
{
    ParamDefinitionTable* table = definitionTable();
    return table ? table->ensureDisplayNames() : nullptr;
}

const char* DefinedParamBlock::getParameterName(int index, SimpleString& out, bool useShortKey,
                                                const char* prefix)
{
    if (namesDefined == 0) {
        namesDefined = 1;
        ensureNameLists(parameterCount);
        defineNames();
    }
    ParamDefinitionTable* table = definitionTable();
    // count is the limit because the lists can be longer than the table after padding.
    if (!table || static_cast<unsigned>(index) >= static_cast<unsigned>(table->count)) {
        out.assign("");
        return out.text();
    }
    return paramBlockComposeName(useShortKey ? table->ensureShortKeys() : table->ensureDisplayNames(), index,
                                 out, prefix);
}

// ---------------------------------------------------------------------------

int fractionToInteger(float value)
{
    if (!(value >= 0.0f))
        return 0;  // negative (or not a number)
    if (value > 1.0f)
        value = 1.0f;
    // Adding a half before floor rounds to the nearest whole number, so a product of 249.99999
    // still gives 250.
    return static_cast<int>(std::floor(value * 100000.0f + 0.5f));
}

int parameterAsInteger(int index, ParamBlockEngine* engine)
{
    return engine ? fractionToInteger(engine->getParameter(index)) : 0;
}

float integerToFraction(int n)
{
    if (n < 0)
        return 0.0f;
    if (n > 100000)
        n = 100000;
    // 250 gives 0.0025, which fractionToInteger turns back into 250.
    return static_cast<float>(n) / 100000.0f;
}
