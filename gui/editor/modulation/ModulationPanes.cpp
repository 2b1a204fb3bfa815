#include "ModulationPanes.h"

#include "EditorBitmaps.h"
#include "LayerModMatrixPane.h"
#include "ModRoutingPane.h"
#include "ModSourceMenu.h"
#include "PartEditorPaneFaces.h"
#include "PartPaneFactory.h"
#include "SynthEngine.h"

namespace {

// The routing pane as its holder on the layer's Edit page builds it.
constexpr double kRoutingMenuWidth = 189;
constexpr double kRoutingSliderWidth = 70;
const kit::Color kRoutingOnColour(0, 0, 0);
const kit::Color kRoutingOffColour(0x46, 0x49, 0x56);

GOPane* makeLayerModMatrix(const PartPaneRequest& request)
{
    return new LayerModMatrixPane(request.x, request.y, request.firstParameter, request.owner,
                                  dynamic_cast<SynthEngine*>(request.engine), request.index, extendedModulation,
                                  getBitmap(LayerModMatrixPane::kBackgroundId),
                                  getBitmap(LayerModMatrixPane::kPageStripId));
}

GOPane* makeModRouting(const PartPaneRequest& request)
{
    return new ModRoutingPane(request.x, request.y, request.firstParameter, request.owner,
                              dynamic_cast<SynthEngine*>(request.engine), request.index, extendedModulation,
                              kRoutingMenuWidth, kRoutingOnColour, kRoutingOffColour, kRoutingSliderWidth, -1, -1, -1,
                              -1);
}

// The part editor's parameter context hands its source menu here: the layer's
// own sources, without an "off" entry.
void fillPartSourceMenu(PopupMenu* menu, RhEngine* engine, int layer)
{
    if (auto* synth = dynamic_cast<SynthEngine*>(engine))
        fillModSourceMenu(menu, synth->modulationTable(), layer, false);
}

} // namespace

void installModulationPanes()
{
    registerPartPaneMaker(PartPaneKind::ModMatrix, makeLayerModMatrix);
    registerPartPaneMaker(PartPaneKind::ModRoutingHost, makeModRouting);
    setModSourceMenuFiller(fillPartSourceMenu);
}
