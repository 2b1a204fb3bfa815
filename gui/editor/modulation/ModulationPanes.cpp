#include "ModulationPanes.h"

#include "EditorBitmaps.h"
#include "LayerModMatrixPane.h"
#include "ModSourceMenu.h"
#include "PartEditorPaneFaces.h"
#include "PartPaneFactory.h"
#include "SynthEngine.h"

namespace {

GOPane* makeLayerModMatrix(const PartPaneRequest& request)
{
    return new LayerModMatrixPane(request.x, request.y, request.firstParameter, request.owner,
                                  dynamic_cast<SynthEngine*>(request.engine), request.index, extendedModulation,
                                  getBitmap(LayerModMatrixPane::kBackgroundId),
                                  getBitmap(LayerModMatrixPane::kPageStripId));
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
    setModSourceMenuFiller(fillPartSourceMenu);
}
