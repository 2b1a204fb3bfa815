#include "ModulationPanes.h"

#include "EditorBitmaps.h"
#include "ModMatrixPane.h"
#include "ModSourceMenu.h"
#include "PartEditorPaneFaces.h"
#include "PartPaneFactory.h"
#include "SynthEngine.h"

namespace {

GOPane* makeModMatrix(const PartPaneRequest& request)
{
    return new ModMatrixPane(request.x, request.y, request.firstParameter, request.owner, request.background,
                             dynamic_cast<SynthEngine*>(request.engine), request.index, extendedModulation);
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
    registerPartPaneMaker(PartPaneKind::ModMatrix, makeModMatrix);
    setModSourceMenuFiller(fillPartSourceMenu);
}
