/*
 * Stores an effect slot as an XML element and reads it back, covering 17 consecutive engine
 * parameters from first: the type, Active and P0 to P14. Reading has its own path because it also
 * renames old types and corrects values stored by an earlier parameter version. Its order matters:
 * the type comes first because setting it may replace the unit, then the P attributes, the
 * corrections to them, Active, and last the unit's own data, with the unit looked up only at that
 * point.
 */
#include "EffModule.h"

#include "EffectUnit.h"
#include "EffectsRack.h"
#include "SimpleString.h"
#include "StringList.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstring>

namespace {

// The type whose P4 choice moved by one step in version 2 of its parameters.
const char kVersionedType[] = "Zivoz Uvuriv";
const char kVersionKey[] = "RirodUzadivVersion";
const int kCurrentVersion = 2;

const char* const kParameterKeys[15] = {"P0", "P1", "P2",  "P3",  "P4",  "P5",  "P6", "P7",
                                        "P8", "P9", "P10", "P11", "P12", "P13", "P14"};

// Old names that stored slots may carry.
struct Rename {
    const char* old;
    const char* current;
};
const Rename kRenames[] = {{"BPMDelay", "RIZ Izave"}, {"Dedov Adi Simulator", "Dedov Adi"}};

// Built on first use by a function-local static, which C++ initialises once even when several
// threads arrive together. The list is not deleted, so it stays valid during shutdown; it is
// shared, so a change made by one caller would show for the others.
StringList& slotKeys()
{
    static StringList* keys = [] {
        auto* list = new StringList;
        list->addCString("Type");
        list->addCString("Active");
        for (const char* key : kParameterKeys)
            list->addCString(key);
        return list;
    }();
    return *keys;
}

void exchangeUnitParameters(XmlElement& element, int first, bool write, ParamBlockEngine& engine)
{
    // P0 sits two places past the type: with first = 34, P4 is parameter 34 + 2 + 4 = 40.
    for (int k = 0; k < 15; ++k)
        engine.serializeFloatParameter(element, kParameterKeys[k], first + 2 + k, write ? 1 : 0, nullptr, 1, 0.0f);
}

void exchangeActive(XmlElement& element, int first, bool write, ParamBlockEngine& engine)
{
    engine.serializeFloatParameter(element, "Active", first + 1, write ? 1 : 0, nullptr, 1, 0.0f);
}

// The unit's own data (impulse choices and the like) beside the slot's
// attributes. A unit that read some has set its parameters from it, so the
// engine takes parameters 1 to 14 back from the unit.
int exchangeUnitData(XmlElement& element, int first, bool write, ParamBlockEngine& engine, EffectUnit* unit)
{
    if (!unit)
        return 0;
    const int answer = unit->transferExtraState(element, 0, write);
    // Starts at 1, so the engine's P0 keeps the value it already has.
    if (!write && answer)
        for (int k = 1; k < 15; ++k)
            engine.setParameter(first + 2 + k, 0, 0, unit->getParameter(k));
    return answer;
}

EffectUnit* slotUnit(const EffectSlotOptions& options)
{
    return options.slotUnit ? options.slotUnit(options.slotUnitContext) : nullptr;
}

void writeSlot(XmlElement& element, int first, ParamBlockEngine& engine, const EffectSlotOptions& options)
{
    SimpleString typeName;
    const int type = parameterValueToIndex(engine.getParameter(first));
    EffectsRack::getTypeName(type, typeName);
    if (!options.masterRack && std::strcmp(typeName.text(), kVersionedType) == 0)
        element.writeIntAttribute(kVersionKey, kCurrentVersion);
    element.writeAttribute("Type", typeName.text());
    if (!(options.masterRack && type == 0))
        exchangeUnitParameters(element, first, true, engine);
    exchangeActive(element, first, true, engine);
    // The attribute list has to end before the unit adds its own data to the element.
    element.endAttributes();
    exchangeUnitData(element, first, true, engine, slotUnit(options));
}

void readSlot(XmlElement& element, int first, ParamBlockEngine& engine, const EffectSlotOptions& options)
{
    SimpleString typeName;
    const bool hasType = element.getAttribute("Type", typeName, "");
    bool upgradeChoice = false;
    bool keepFirst = false;
    bool readParameters = true;
    float firstValue = 0.0f;
    if (options.fullLoad && (hasType || !options.masterRack)) {
        for (const Rename& r : kRenames)
            if (std::strcmp(typeName.text(), r.old) == 0)
                typeName.assign(r.current);
        int type = EffectsRack::findTypeByName(typeName);
        // An unknown name becomes type 0 instead of leaving the previous effect in the slot.
        if (type < 0)
            type = 0;
        if (type > 0 && options.keepFirstParameter && EffectsRack::keepsFirstParameterOnLoad(type)) {
            keepFirst = true;
            // Taken before the type and the attributes are applied, because reading P0 below can
            // overwrite it; it is put back afterwards.
            firstValue = engine.getParameter(first + 2);
        }
        engine.setParameter(first, 0, 0, indexToParameterValue(type));
        // The master writes no version, so its slots never take the upgrade.
        upgradeChoice = !options.masterRack && std::strcmp(typeName.text(), kVersionedType) == 0 &&
                        element.intAttribute(kVersionKey, 1) == 1;
        readParameters = !(options.masterRack && type == 0 && typeName.compare("No Effect") == 0);
    }
    if (readParameters)
        exchangeUnitParameters(element, first, false, engine);
    // An element without a version attribute counts as version 1. Its P4 choice 1 becomes 2, while
    // other choices stay as read. This must follow the attribute read, which sets P4.
    if (upgradeChoice && parameterValueToIndex(engine.getParameter(first + 6)) == 1)
        engine.setParameter(first + 6, 0, 0, indexToParameterValue(2));
    if (keepFirst)
        engine.setParameter(first + 2, 0, 0, firstValue);
    exchangeActive(element, first, false, engine);
    if (options.fullLoad)
        exchangeUnitData(element, first, false, engine, slotUnit(options));
}

} // namespace

EffModule::EffModule() : ParamBlock(kParameterCount) { setName("EffModule"); }

StringList* EffModule::shortKeyList() { return &slotKeys(); }

StringList* EffModule::displayNameList() { return &slotKeys(); }

void EffModule::defineNames() {}

int EffModule::transferSlotParameters(XmlElement& element, int first, bool write, ParamBlockEngine& engine,
                                      EffectUnit* unit)
{
    // Type is not handled here. When writing, the caller has to add it before this call, because
    // the attribute list is ended below.
    exchangeActive(element, first, write, engine);
    exchangeUnitParameters(element, first, write, engine);
    if (write)
        element.endAttributes();
    return exchangeUnitData(element, first, write, engine, unit);
}

void exchangeEffectSlot(XmlElement& element, int first, bool write, ParamBlockEngine& engine,
                        const EffectSlotOptions& options)
{
    if (write)
        writeSlot(element, first, engine, options);
    else
        readSlot(element, first, engine, options);
}
