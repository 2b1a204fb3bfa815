/*
 * Builds six guitar amplifier units from tables and adds a cabinet convolver behind the amplifier
 * model. A declaration lists a unit's parameters and processor types, and its AmpRoles row says
 * which places act as the gate, cabinet choice, model switch and gain knobs. setParameter turns
 * those places into atomics and impulse loads; processChannels reads them, runs the amplifier or a
 * plain copy, and then the cabinet if its loader lets it in. The cabinet host is shared with the
 * loader, so it is used in processing between tryBeginProcessing and endProcessing.
 */
#include "AmpSimulatorUnit.h"

#include "DspProcessorHost.h"
#include "EffectsRack.h"
#include "KnobCurves.h"
#include "ProcessorFactory.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <cstdio>
#include <cstring>

namespace {

// The amplifier processors' parameters.
enum { kDrive, kBass, kMid, kHigh, kPresence, kVolume, kMode1, kMode2, kLevel, kLowHigh };
constexpr int kConvolverType = 28;
constexpr int kConvolverLevelParameter = 1;

// The length is deduced from the array type, so a unit's place count follows its table when
// entries are added.
template <int N>
constexpr int countOf(const ModelParameterDeclaration (&)[N])
{
    return N;
}

// ---- type 54
const ModelParameterDeclaration kBritVoxParameters[] = {
    {"Bass", kBass},        {"Mid", kMid},         {"Treble", kHigh},        {"Presence", kPresence},
    {"Level", kVolume},     {"Master", kLevel},    {nullptr, kValueOnly},    {"Gain On/Off", kLowHigh},
    {"Boost", kDrive},      {"Amp On/Off", kValueOnly}, {"Tone On/Off", kValueOnly}, {nullptr, kValueOnly},
    {nullptr, kValueOnly}};
const int kBritVoxTypes[] = {32, 33};
// The numbers are places in the table above: 9 is "Amp On/Off", 10 "Tone On/Off", 4 and 5 are
// "Level" and "Master", 3 is "Presence". In the other rows -1 stands for a role the unit lacks,
// since no valid place matches it.
const AmpRoles kBritVoxRoles = {9, 11, 10, {4, 5}, 3, true, false};

// ---- types 55 and 56 (the Bassman has one place fewer)
const ModelParameterDeclaration kStackParameters[] = {
    {"Bass", kBass},        {"Mid", kMid},          {"Treble", kHigh},     {"Presence", kPresence},
    {"Volume", kVolume},    {"Master", kLevel},     {nullptr, kValueOnly}, {"Gain On/Off", kLowHigh},
    {"Boost", kDrive},      {"Amp On/Off", kValueOnly}, {nullptr, kValueOnly}, {nullptr, kValueOnly},
    {nullptr, kValueOnly}};
const int kRockStackTypes[] = {34};
const int kBassmanTypes[] = {30};
const AmpRoles kStackRoles = {9, 10, -1, {4, 5}, -1, false, false};

// ---- type 57
const ModelParameterDeclaration kClassicTwinParameters[] = {
    {"Bass", kBass},     {"Mid", kMid},       {"Treble", kHigh},        {"Presence", kPresence},
    {"Volume", kVolume}, {"Master", kLevel},  {nullptr, kValueOnly},    {"Gain On/Off", kLowHigh},
    {"Boost", kDrive},   {"Tone On/Off", kMode1}, {"Amp On/Off", kValueOnly}, {nullptr, kValueOnly},
    {nullptr, kValueOnly}};
const int kClassicTwinTypes[] = {31};
// "Tone On/Off" takes place 9 here, so the gate moves to 10 and the cabinet to 11.
const AmpRoles kClassicTwinRoles = {10, 11, -1, {4, 5}, -1, true, false};

// ---- type 58
const ModelParameterDeclaration kHiwattageParameters[] = {
    {"Bass", kBass},     {"Mid", kMid},         {"Treble", kHigh},            {"Presence", kPresence},
    {"Drive", kDrive},   {"Volume", kVolume},   {"Master", kLevel},           {"Gain On/Off", kLowHigh},
    {"Bright On/Off", kValueOnly}, {"Amp On/Off", kValueOnly}, {nullptr, kValueOnly}, {nullptr, kValueOnly}};
const int kHiwattageTypes[] = {36, 37};
// "Drive" occupies place 4, which shifts the gain knobs to 5 and 6; place 8, "Bright On/Off",
// switches between the two processor types.
const AmpRoles kHiwattageRoles = {9, 10, 8, {5, 6}, -1, false, false};

// ---- type 59
const ModelParameterDeclaration kBoutiqueParameters[] = {
    {nullptr, kLowHigh},  {nullptr, kValueOnly}, {"Level", kVolume},    {"Preamp", kDrive},
    {nullptr, kMode1},    {"Master", kLevel},    {nullptr, kValueOnly}, {"Bass", kBass},
    {"Mid", kMid},        {"Treble", kHigh},     {"Presence", kPresence}, {nullptr, kValueOnly},
    {nullptr, kValueOnly}};
const int kBoutiqueTypes[] = {35};
const AmpRoles kBoutiqueRoles = {1, 11, -1, {2, 5}, -1, true, true};

// The number before the type array must equal that array's length: 2 for kBritVoxTypes.
const ModelUnitDeclaration kBritVox = {54, countOf(kBritVoxParameters), kBritVoxParameters, 2, kBritVoxTypes,
                                       -1, nullptr, 0};
const ModelUnitDeclaration kRockStack = {55, 13, kStackParameters, 1, kRockStackTypes, -1, nullptr, 0};
// Shares the stack table but declares 12 places, leaving out the table's last entry. The roles
// still fit, their highest place being 10.
const ModelUnitDeclaration kBassman = {56, 12, kStackParameters, 1, kBassmanTypes, -1, nullptr, 0};
const ModelUnitDeclaration kClassicTwin = {57, countOf(kClassicTwinParameters), kClassicTwinParameters, 1,
                                           kClassicTwinTypes, -1, nullptr, 0};
const ModelUnitDeclaration kHiwattage = {58, countOf(kHiwattageParameters), kHiwattageParameters, 2, kHiwattageTypes,
                                         -1, nullptr, 0};
const ModelUnitDeclaration kBoutique = {59, countOf(kBoutiqueParameters), kBoutiqueParameters, 1, kBoutiqueTypes,
                                        -1, nullptr, 0};

void copyChannels(float* const* to, const float* const* from, int frames)
{
    // A host may pass the same buffer as input and output, in which case there is nothing to copy;
    // memmove also copes with buffers that partly overlap.
    for (int c = 0; c < 2; ++c)
        if (to[c] != from[c])
            std::memmove(to[c], from[c], size_t(frames) * sizeof(float));
}

} // namespace

AmpSimulatorUnit::AmpSimulatorUnit(const ModelUnitDeclaration& declaration, const AmpRoles& roles)
    : DeclaredModelUnit(declaration), roles_(roles)
{
    SimpleString name;
    EffectsRack::getTypeName(declaration.type, name);
    // The folder name has to exist before loader.configure receives it below.
    std::snprintf(folder_, sizeof folder_, "%s", name.text());

    // release() gives up the smart pointer's ownership as the processor goes to its host. The unit
    // owns the host and deletes it in the destructor.
    cabinet = new DspProcessorHost(createDspProcessor(kConvolverType).release());
    cabinet->reset();
    cabinet->setup(2, 2, 44100.0f);
    cabinet->setParameter(kConvolverLevelParameter, 0, kCabinetLevel);
    // The loader needs a finished cabinet, so this follows its setup. It also precedes the loop
    // below, whose setParameter calls may reach the loader. Those calls run this class's version
    // even for a derived amplifier, because the derived part does not exist yet.
    loader.configure(1, folder_, cabinet);

    // Every place through the unit's own setter, the models already in
    // their slots, so that each model starts from the values shown.
    for (int i = 0; i < declaration.parameterCount; ++i)
        setParameter(i, i == roles_.cabinet ? 0.0f : 0.5f);
}

AmpSimulatorUnit::~AmpSimulatorUnit()
{
    // No load job may reach the cabinet once it is gone.
    loader.shutdown();
    delete cabinet;
    cabinet = nullptr;
}

void AmpSimulatorUnit::setParameter(int index, float value)
{
    // The base goes first, so that an inverted presence sent below is the last value hosts[0]
    // receives: for 0.3 it ends with 0.7.
    DeclaredModelUnit::setParameter(index, value);
    if (index == roles_.cabinet) {
        const int choice = parameterValueToIndex(value);
        // Entry 0 ("Bypass") turns the cabinet off and keeps its impulse.
        cabinetOn.store(choice != 0 ? 1 : 0, std::memory_order_release);
        if (choice != 0)
            loader.selectImpulse(choice, sampleRate);
    } else if (index == roles_.modelSwitch) {
        // Anything above 0.01 selects model 1, so the constructor's 0.5 starts a two-model unit on
        // its second processor.
        const int32_t model = value > 0.01f ? 1 : 0;
        pendingModel.store(model, std::memory_order_relaxed);
        // The release store comes last, so a thread that acquires the new currentModel also sees
        // the matching pendingModel.
        currentModel.store(model, std::memory_order_release);
    } else if (index == roles_.invertedPresence && hosts[0]) {
        // The tone-off model takes its presence the other way round; the
        // unit keeps and shows the value the user set.
        hosts[0]->setParameter(kPresence, 0, 1.0f - value);
    }
}

void AmpSimulatorUnit::processChannels(float* const* inputs, float* const* outputs, int frames)
{
    if (frames <= 0)
        return;
    // With the gate closed the dry input is copied instead, and the cabinet stage below still
    // applies to it.
    if (params[roles_.gate] > 0.01f)
        ModelEffectUnit::processChannels(inputs, outputs, frames);
    else
        copyChannels(outputs, inputs, frames);
    // While a load holds the cabinet the block leaves as the amplifier left it.
    if (cabinetOn.load(std::memory_order_acquire) && loader.tryBeginProcessing()) {
        // Must stay inside the begin/end pair, ahead of process. The cabinetOn test comes first in
        // the condition, so a bypassed cabinet does not claim the loader, and each successful
        // claim is released by endProcessing.
        loader.makeUpHostSetUp();
        cabinet->process(outputs, outputs, frames);
        loader.endProcessing();
    }
}

void AmpSimulatorUnit::reset()
{
    ModelEffectUnit::reset();
    loader.setUpHost(sampleRate);
}

void AmpSimulatorUnit::getParameterDisplay(int index, char* text, float value)
{
    // Cleared before the range check, so a bad index yields an empty text.
    text[0] = 0;
    if (index < 0 || index >= numParams)
        return;
    // Units that show the passed value use it unless it is the kCurrentValue marker; the others
    // show the stored parameter whatever was passed.
    const float v = roles_.showsPassedValue && value != EffectsRack::kCurrentValue ? value : params[index];
    if (index == roles_.gainKnobs[0] || index == roles_.gainKnobs[1])
        formatGainKnobDecibels(text, v);
    else
        std::snprintf(text, kEffectTextSize, "%.2f", double(v));
}

void AmpSimulatorUnit::getParameterLabel(int, char* text) { text[0] = 0; }

int AmpSimulatorUnit::transferExtraState(XmlElement& element, int, bool writing)
{
    // A bypassed cabinet writes no file, so that it reads back bypassed.
    const int32_t inUse[1] = {cabinetOn.load(std::memory_order_acquire)};
    // There is one cabinet, so the count is 1 and &loader and inUse serve as arrays of one
    // element. The folder is the name given to the loader at construction.
    return transferImpulseChoices(*this, element, writing, 1, &loader, inUse, roles_.cabinet, -1, -1, folder_);
}

int AmpSimulatorUnit::isChoiceParameter(int index)
{
    // Units without tableKinds answer -1 for every place and do not consult their table.
    return roles_.tableKinds ? DeclaredModelUnit::isChoiceParameter(index) : -1;
}

// The amplifiers differ just in the declaration and roles passed here, and the two must describe
// the same table. RockStackAmp and BassmanAmp share kStackRoles and kStackParameters, so an edit
// to either affects both.
BritVoxAmp::BritVoxAmp() : AmpSimulatorUnit(kBritVox, kBritVoxRoles) {}
RockStackAmp::RockStackAmp() : AmpSimulatorUnit(kRockStack, kStackRoles) {}
BassmanAmp::BassmanAmp() : AmpSimulatorUnit(kBassman, kStackRoles) {}
ClassicTwinAmp::ClassicTwinAmp() : AmpSimulatorUnit(kClassicTwin, kClassicTwinRoles) {}
HiwattageAmp::HiwattageAmp() : AmpSimulatorUnit(kHiwattage, kHiwattageRoles) {}
BoutiqueAmp::BoutiqueAmp() : AmpSimulatorUnit(kBoutique, kBoutiqueRoles) {}
