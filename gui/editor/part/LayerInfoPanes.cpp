#include "LayerInfoPanes.h"

#include "BitmapCache.h"
#include "LayerSoundSourcePane.h"
#include "PartEditorInterface.h"
#include "PatchInfoPane.h"
#include "SampleThinningPane.h"

namespace {

GOPane* makeThinningPage(double x, double y, GOControlListener* owner, std::int32_t tag, std::int32_t extraTag,
                         ThinRule* rule)
{
    return new SampleThinningPane(x, y, owner, true, nullptr, tag, extraTag, rule, false,
                                  BitmapCache::getBitmap(SampleThinningPane::kMainWindowBackground),
                                  SampleThinningPane::mainWindowLayout(), nullptr);
}

void applyTrainedNotes(GOPane* pane, bool showNotice)
{
    if (auto* thinning = dynamic_cast<SampleThinningPane*>(pane))
        thinning->applyTrainedNotes(showNotice);
}

} // namespace

GOPane* makeLayerInfoPane(const PartPaneRequest& request)
{
    Index* index = request.setup ? request.setup->instrumentIndex : nullptr;
    return new PatchInfoPane(request.x, request.y, request.index, request.firstParameter, request.owner,
                             request.engine, nullptr, index);
}

void installLayerThinningPage()
{
    ThinningPageMaker maker;
    maker.make = makeThinningPage;
    maker.applyTrainedNotes = applyTrainedNotes;
    setThinningPageMaker(maker);
}
