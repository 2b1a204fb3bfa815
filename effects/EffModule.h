#pragma once
// One effect slot as stored: the "EffModule" parameter block that names the
// slot's 17 attributes ("Type", "Active", "P0" to "P14"; rack parameter
// slot x 17 + k), and the exchanges of a slot element with the engine's
// parameters. This is the only code that writes and reads slot elements;
// the engines and the preset files call it.
#include "ParamBlock.h"

class EffectUnit;
class StringList;
class XmlElement;

class EffModule : public ParamBlock {
public:
    static constexpr int kParameterCount = 17;

    EffModule();
    // The short keys and the display names are the same texts, made once
    // for the whole process.
    StringList* shortKeyList() override;
    StringList* displayNameList() override;
    void defineNames() override;

    // "Active" (parameter first + 1), then "P0" to "P14" (first + 2 to
    // first + 16) through the engine's float exchange; writing then ends the
    // attribute list. The unit (when given) then exchanges its extra state on
    // the element; reading, a non-zero answer copies the unit's parameters 1
    // to 14 back into the engine. Returns that answer (0 without a unit).
    static int transferSlotParameters(XmlElement& element, int first, bool write, ParamBlockEngine& engine,
                                      EffectUnit* unit = nullptr);
};

struct EffectSlotOptions {
    // Bit 0 of the engine's load flags: the type, P0 and P4 rules apply, and
    // the unit reads its own data.
    bool fullLoad = true;
    // Keep the present P0 of types that ask for it.
    bool keepFirstParameter = false;
    // The master's racks: no "RirodUzadivVersion" (so no P4 upgrade either),
    // no "P%d" for an empty slot ("No Effect" read with a full load skips
    // them too), and an element without "Type" leaves the slot's type alone.
    bool masterRack = false;
    // The slot's unit at the time its own data is exchanged (after the type
    // was read, which may have replaced it); null or no function: no unit data.
    EffectUnit* (*slotUnit)(void* context) = nullptr;
    void* slotUnitContext = nullptr;
};

// Writes ("RirodUzadivVersion" for the one type that carries it, "Type",
// "P0" to "P14", "Active", the end of the attribute list, then the unit's own
// data) or reads one slot element for the slot whose type parameter is
// `first` (the unit's data only in a full load; when the unit reports that it
// read some, its parameters 1 to 14 are copied into the engine).
void exchangeEffectSlot(XmlElement& element, int first, bool write, ParamBlockEngine& engine,
                        const EffectSlotOptions& options);
