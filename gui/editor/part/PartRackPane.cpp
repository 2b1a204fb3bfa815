#include "PartRackPane.h"

#include "PathTexts.h"
#include "RhEngine.h"
#include "SynthEngine.h"

namespace {

// The part's parameter that the overlay of its racks carries.
constexpr std::int32_t kOverlayOffset = 2507;
// From the steppers' place in a rack with a frame of its own (right of the rows, at
// x + 799) to the rack's left margin, under the slot's preset menu (x + 4 to x + 53,
// y + 126 to y + 141): the buttons at x + 23, y + 158 with their caption above them.
constexpr double kSteppersLeft = 23 - 799;
constexpr double kSteppersDown = 158 - 123;

} // namespace

PartRackPane::PartRackPane(double x, double y, GOControlListener* owner, std::int32_t firstParameter,
                           RhEngine* engine, std::int32_t partFirst, const SimpleString& folder, EffectsRack* rack)
    : EffectsRackPane(x, y, owner, firstParameter, engine, nullptr, nullptr, kMaxSlots, partFirst, true, folder,
                      partFirst + kOverlayOffset, rack),
      client_(this)
{
    // The part page's frame line runs at the rack's x + 796, right of the slots' rows and
    // too close to them for the steppers: they stand in the left margin inside the frame.
    moveSteppers(kSteppersLeft, kSteppersDown);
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
