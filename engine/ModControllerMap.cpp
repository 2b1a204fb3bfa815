/*
 * Keeps, for eleven slots, which MIDI message drives each one, and moves those choices between
 * live atomic words and the preference store. A binding is packed into one 64-bit word on its way
 * into a slot and unpacked on its way out, so readers go through entry() and, after construction,
 * writers go through store(). The table of defaults supplies both the starting bindings and the
 * labels that the naming functions search. A new map holds the defaults until loadFromPreferences
 * replaces the slots that have a usable stored pair.
 */
#include "ModControllerMap.h"

#include "DiagnosticsLog.h"
#include "MidiLearn.h"
#include "PreferenceStore.h"
#include "SimpleString.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const ModControllerMap::kScope = "ModControllerMap";

namespace {

struct DefaultEntry {
    int32_t kind;
    int32_t value1;
    const char* label;
};

const DefaultEntry kDefaults[ModControllerMap::kEntries] = {
    {ModControllerMap::kControlChange, 1, "Wheel"},   {ModControllerMap::kChannelPressure, 0, "After"},
    {ModControllerMap::kPitchBend, 0, "Bender"},      {ModControllerMap::kControlChange, 2, "Breath"},
    {ModControllerMap::kControlChange, 4, "Foot"},    {ModControllerMap::kControlChange, 11, "Expres"},
    {ModControllerMap::kControlChange, 64, "Sustain"}, {ModControllerMap::kControlChange, 66, "Sost"},
    {ModControllerMap::kControlChange, 67, "Soft"},   {ModControllerMap::kControlChange, 68, "Legato"},
    {ModControllerMap::kControlChange, 69, "User CC"},
};

// The kind fills the high 32 bits and value1 the low ones, so control change 11 becomes
// 0x000000B00000000B. Casting value1 through uint32_t keeps a negative number from sign-extending
// over the kind.
uint64_t pack(ControllerBinding b)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(b.kind)) << 32) | static_cast<uint32_t>(b.value1);
}

ControllerBinding unpack(uint64_t word)
{
    ControllerBinding b;
    b.kind = static_cast<int32_t>(static_cast<uint32_t>(word >> 32));
    b.value1 = static_cast<int32_t>(static_cast<uint32_t>(word));
    return b;
}

bool validEntry(int i) { return i >= 0 && i < ModControllerMap::kEntries; }

// A stored number: the whole text must be one decimal integer, so a damaged
// preference never turns into a controller the user did not choose.
bool parseDecimal(const char* text, int32_t& out)
{
    if (text == nullptr || *text == 0)
        return false;
    // strtol reports overflow through errno and leaves it alone on success, so a stale value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // No digits leaves end at text, and trailing characters as in "64x" leave *end nonzero. The
    // range test matters where long is wider than 32 bits. Leading spaces or a plus sign still
    // pass.
    if (errno != 0 || end == text || *end != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

void keyOf(char* key, std::size_t size, const char* prefix, int i)
{
    std::snprintf(key, size, "%s_%d", prefix, i);
}

} // namespace

ModControllerMap::ModControllerMap()
{
    // No other thread can hold the map during construction, so relaxed order is enough here.
    for (int i = 0; i < kEntries; ++i)
        entries_[i].store(pack(defaultEntry(i)), std::memory_order_relaxed);
}

ControllerBinding ModControllerMap::defaultEntry(int i)
{
    ControllerBinding b;
    if (validEntry(i)) {
        b.kind = kDefaults[i].kind;
        b.value1 = kDefaults[i].value1;
    }
    return b;
}

ControllerBinding ModControllerMap::entry(int i) const
{
    return validEntry(i) ? unpack(entries_[i].load(std::memory_order_acquire)) : ControllerBinding();
}

void ModControllerMap::store(int i, ControllerBinding binding)
{
    // The release pairs with the acquire in entry(). The index is not checked here, so callers
    // pass one within 0 .. 10.
    entries_[i].store(pack(binding), std::memory_order_release);
}

void ModControllerMap::resetToDefaults(int entry)
{
    if (entry < 0) {
        for (int i = 0; i < kEntries; ++i)
            store(i, defaultEntry(i));
    } else if (entry < kEntries) {
        store(entry, defaultEntry(entry));
    }
}

void ModControllerMap::save(int i) const
{
    // Reads the binding back from the map, so a new one has to be stored before saving. Its halves
    // become two separate preferences, such as "kind_3" and "value1_3".
    const ControllerBinding b = entry(i);
    char key[32];
    char value[16];
    const SimpleString scope(kScope);
    keyOf(key, sizeof key, "kind", i);
    std::snprintf(value, sizeof value, "%d", b.kind);
    PreferenceStore::setValue(scope, SimpleString(key), SimpleString(value), true);
    keyOf(key, sizeof key, "value1", i);
    std::snprintf(value, sizeof value, "%d", b.value1);
    PreferenceStore::setValue(scope, SimpleString(key), SimpleString(value), true);
}

void ModControllerMap::setEntry(int entry, const MidiLearn* binding, int save)
{
    if (!validEntry(entry))
        return;
    if (binding == nullptr) {
        resetToDefaults(entry);
        // The save argument is not consulted on this path. It also hides the method of the same
        // name, hence this->.
        this->save(entry);
        return;
    }
    ControllerBinding b;
    b.kind = binding->kind;
    b.value1 = binding->number;
    store(entry, b);
    if (save)
        this->save(entry);
}

void ModControllerMap::loadFromPreferences()
{
    const SimpleString scope(kScope);
    char key[32];
    for (int i = 0; i < kEntries; ++i) {
        SimpleString kindText;
        SimpleString valueText;
        keyOf(key, sizeof key, "kind", i);
        const bool haveKind = PreferenceStore::getValue(scope, SimpleString(key), kindText, nullptr);
        keyOf(key, sizeof key, "value1", i);
        const bool haveValue = PreferenceStore::getValue(scope, SimpleString(key), valueText, nullptr);
        if (!haveKind || !haveValue)
            continue;
        ControllerBinding b;
        // Both halves are parsed into a local binding first, so a bad value1 cannot end up paired
        // with a newly loaded kind.
        if (!parseDecimal(kindText.text(), b.kind) || !parseDecimal(valueText.text(), b.value1)) {
            logMessage("ModControllerMap: entry %d keeps its controller; stored \"%s\" / \"%s\" is no number", i,
                       kindText.text(), valueText.text());
            continue;
        }
        store(i, b);
        // Written back in its plain decimal form; a pair already stored that
        // way is left alone, so building the parts does not rewrite the file
        // once per entry.
        char kindCanonical[16];
        char valueCanonical[16];
        std::snprintf(kindCanonical, sizeof kindCanonical, "%d", b.kind);
        std::snprintf(valueCanonical, sizeof valueCanonical, "%d", b.value1);
        // A stored "+64" or "064" parses to 64 but differs from the canonical "64", so the pair is
        // rewritten. save() reads the slot, which is why store() comes before it.
        if (std::strcmp(kindCanonical, kindText.text()) != 0 || std::strcmp(valueCanonical, valueText.text()) != 0)
            save(i);
    }
}

const char* ModControllerMap::getLabel(int entry)
{
    return validEntry(entry) ? kDefaults[entry].label : "";
}

void ModControllerMap::getControllerName(int entry, SimpleString& text) const
{
    // Set first so that the early returns below leave a single space rather than the caller's old
    // text.
    text.assign(" ");
    if (!validEntry(entry))
        return;
    const ControllerBinding b = this->entry(entry);
    const DefaultEntry* ofKind = nullptr;
    for (const DefaultEntry& d : kDefaults)
        if (d.kind == b.kind) {
            // Pressure and bend have one default each, so the first match gives their label. For a
            // control change the match shows just that the kind is known.
            ofKind = &d;
            break;
        }
    if (ofKind == nullptr)
        return;
    if (b.kind != kControlChange) {
        text.assign(ofKind->label);
        return;
    }
    // The name follows the bound number, not the slot: slot 0 bound to controller 64 reads
    // "Sustain", and bound to 7 it reads "MIDI CC 7".
    for (const DefaultEntry& d : kDefaults)
        if (d.kind == kControlChange && d.value1 == b.value1) {
            text.assign(d.label);
            return;
        }
    char name[32];
    std::snprintf(name, sizeof name, "MIDI CC %d", b.value1);
    text.assign(name);
}
