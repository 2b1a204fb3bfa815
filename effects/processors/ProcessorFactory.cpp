/*
 * Maps a type number to a new processor. Most types are built directly; the outside types come
 * from a table of constructors that registration fills, and type 56 is assembled from two of
 * those. An outside type therefore has to be registered before it is requested, and callers must
 * be ready for null.
 */
#include "ProcessorFactory.h"

#include "AmpModelProcessor.h"
#include "AnalogPhaserProcessor.h"
#include "AutoWahProcessor.h"
#include "ChorusProcessor.h"
#include "CompressorProcessors.h"
#include "DelayVoiceProcessor.h"
#include "EnsembleProcessor.h"
#include "ImpulseConvolver.h"
#include "PedalCircuitProcessor.h"
#include "PreampModelProcessor.h"
#include "StereoTubeLimiterProcessor.h"
#include "TwoBandEqProcessor.h"
#include "VibratoProcessor.h"
#include "WrapperProcessors.h"

#include <atomic>

namespace {

constexpr int kTypeCount = 58;

bool isOutsideType(int type)
{
    return (type >= 38 && type <= 42) || (type >= 45 && type <= 48) || (type >= 51 && type <= 54) || type == 57;
}

// One slot per type number, empty at start-up. Only the slots of outside types are ever written.
std::atomic<DspProcessorConstructor> registry[kTypeCount];

std::unique_ptr<DspProcessor> makeRegistered(int type)
{
    // The acquire load pairs with the release store of the registration, so a thread that sees the
    // constructor also sees what was written before it was registered.
    const DspProcessorConstructor make = registry[type].load(std::memory_order_acquire);
    return std::unique_ptr<DspProcessor>(make ? make() : nullptr);
}

// The pedal circuit variant of types 0 to 12 (type 7 is the remapped pedal).
const int kPedalVariant[13] = {1, 0, 13, 11, 2, 3, 4, -1, 8, 9, 6, 7, 10};

} // namespace

bool registerDspProcessorType(int type, DspProcessorConstructor make)
{
    // This also guards the array index, because every accepted number lies between 38 and 57.
    if (!isOutsideType(type))
        return false;
    registry[type].store(make, std::memory_order_release);
    return true;
}

std::unique_ptr<DspProcessor> createDspProcessor(int type)
{
    if (type < 0 || type >= kTypeCount)
        return nullptr;
    // Type 7 has the placeholder -1 in the variant table, so it must not get here; the switch
    // below builds it.
    if (type <= 12 && type != 7)
        return std::make_unique<PedalCircuitProcessor>(kPedalVariant[type]);
    if (type >= 30 && type <= 37)
        return createAmpModelProcessor(type);
    if (isOutsideType(type))
        return makeRegistered(type);
    switch (type) {
    case 7: return std::make_unique<RemappedPedalProcessor>();
    case 13: return std::make_unique<EnsembleProcessor>();
    case 14: return std::make_unique<ChorusProcessor>();
    case 15: return std::make_unique<ChorusBlendProcessor>();
    case 16: return std::make_unique<StereoChorusProcessor>();
    case 17: return std::make_unique<InputGainCompressorProcessor>(false);
    case 18: return std::make_unique<InputGainCompressorProcessor>(true);
    case 19: return std::make_unique<TwoBandEqProcessor>();
    case 20: return std::make_unique<FlangerVoiceProcessor>();
    case 21: return std::make_unique<FeedbackChorusProcessor>();
    case 22:
    case 23:
    // The three phaser types become models 1, 2 and 3.
    case 24: return std::make_unique<AnalogPhaserProcessor>(type - 21);
    case 25: return std::make_unique<DelayVibratoProcessor>();
    case 26: return std::make_unique<PhaseVibratoProcessor>();
    case 27: return std::make_unique<AutoWahProcessor>();
    case 28: return std::make_unique<ImpulseConvolver>();
    case 29: return std::make_unique<PreampModelProcessor>();
    case 50: return std::make_unique<StereoTubeLimiterProcessor>();
    case 56: {
        // The tape echo first, then the pitch modulation; both must be
        // registered and the echo must offer its feedback pair.
        std::unique_ptr<DspProcessor> echo = makeRegistered(46);
        std::unique_ptr<DspProcessor> pitch = makeRegistered(38);
        // The feedback interface is looked up while echo still owns the object. The pointer stays
        // good after the move, since only ownership changes hands. If either part is absent, the
        // other one is destroyed on return.
        TapeEchoFeedback* feedback = dynamic_cast<TapeEchoFeedback*>(echo.get());
        if (!pitch || !feedback)
            return nullptr;
        return std::make_unique<TapeEchoPitchProcessor>(std::move(pitch), std::move(echo), feedback);
    }
    default: return nullptr; // 43, 44, 49, 55
    }
}

float processorParameterToNormalized(int type, int index, float value)
{
    // Builds and destroys a complete processor for each question, so it is too costly for repeated
    // use in a loop.
    const std::unique_ptr<DspProcessor> p = createDspProcessor(type);
    return p ? p->setValue(index, 1, value) : -1.0f;
}
