#include "PartRackPane.h"

#include "PathTexts.h"
#include "RhEngine.h"
#include "SynthEngine.h"

namespace {

// The part's parameter that the overlay of its racks carries.
constexpr std::int32_t kOverlayOffset = 2507;
// From the caption's place in a rack with a frame of its own (x + 787) to x + 798.
constexpr double kStepCaptionShift = 11;

} // namespace

PartRackPane::PartRackPane(double x, double y, GOControlListener* owner, std::int32_t firstParameter,
                           RhEngine* engine, std::int32_t partFirst, const SimpleString& folder, EffectsRack* rack)
    : EffectsRackPane(x, y, owner, firstParameter, engine, nullptr, nullptr, kMaxSlots, partFirst, true, folder,
                      partFirst + kOverlayOffset, rack),
      client_(this)
{
    // The part page's frame line runs at the rack's x + 796, between the slots' rows and
    // their preset steppers: the steppers' captions stand right of it, in the page's
    // margin, where no line crosses them.
    moveStepCaptions(kStepCaptionShift);
}

GOPane* makePartRackPane(const PartPaneRequest& request)
{
    SimpleString folder;
    if (request.engine) {
        request.engine->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/Effects");
    }
    EffectsRack* rack = nullptr;
    if (auto* synth = dynamic_cast<SynthEngine*>(request.engine))
        rack = synth->findRackParameter(request.paneBase - request.firstParameter, nullptr, nullptr, nullptr, nullptr);
    return new PartRackPane(request.x, request.y, request.owner, request.paneBase, request.engine,
                            request.firstParameter, folder, rack);
}
