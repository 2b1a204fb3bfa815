#include "PartRackPane.h"

#include "PathTexts.h"
#include "RhEngine.h"
#include "SynthEngine.h"

namespace {

// The part's parameter that the overlay of its racks carries.
constexpr std::int32_t kOverlayOffset = 2507;

} // namespace

PartRackPane::PartRackPane(double x, double y, GOControlListener* owner, std::int32_t firstParameter,
                           RhEngine* engine, std::int32_t partFirst, const SimpleString& folder, EffectsRack* rack)
    : EffectsRackPane(x, y, owner, firstParameter, engine, nullptr, nullptr, kMaxSlots, partFirst, true, folder,
                      partFirst + kOverlayOffset, rack),
      client_(this)
{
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
