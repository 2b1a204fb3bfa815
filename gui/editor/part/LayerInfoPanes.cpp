/*
 * Builds and drives the pane that names a layer's sound source, and supplies the maker of the
 * layer thinning page. One flag, open_, governs the pane: showInfoPage sets it, setVisible masks
 * requests with it, and the close label clears it. The name and sublayer texts are kept only in
 * their labels, so the getters read them back from there.
 */
#include "LayerInfoPanes.h"

#include "BitmapCache.h"
#include "InfoPane.h"
#include "LayerSoundSourcePane.h"
#include "PartEditorInterface.h"
#include "PatchInfoPane.h"
#include "SampleThinningPane.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "TextLabel.h"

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
    // The hook receives a plain GOPane, so a null pane or one of another type is passed over
    // without effect.
    if (auto* thinning = dynamic_cast<SampleThinningPane*>(pane))
        thinning->applyTrainedNotes(showNotice);
}

} // namespace

PartLayerInfoPane::PartLayerInfoPane(int x, int y, int layer, std::int32_t firstParameter,
                                     GOControlListener* listener, RhEngine* engine, Index* index)
    : PatchInfoPane(x, y, layer, firstParameter, listener, engine, nullptr, index)
{
    setVisible(false);
    // The texts sit on the information page, one row each under the source's name.
    GOPane* page = emptyPane();
    name_ = new TextLabel(x + 60, y + 60, 400, 16, nullptr, 0, -1, 0);
    page->addControl(name_);
    for (int k = 0; k < kSublayerLabels; ++k) {
        // Rows start 84, 102, 120 and 138 units below y; at 16 high, each leaves a gap of 2.
        sublayerLabels_[k] = new TextLabel(x + 60, y + 84 + 18 * k, 200, 16, nullptr, 0, -1, 0);
        page->addControl(sublayerLabels_[k]);
    }
}

void PartLayerInfoPane::showInfoPage(int page)
{
    // Page 1 opens the pane; any other number, negative ones included, closes it.
    const bool open = page == 1;
    if (open && infoPane())
        infoPane()->showContent(true, nullptr);
    // Compared with the old state, so asking again for the page already shown sends no second
    // notice.
    if (open != open_)
        notifyShown(open ? 1 : 0);
    // Must be set before setVisible, which masks its argument with open_; otherwise opening would
    // leave the pane hidden.
    open_ = open;
    setVisible(open);
    setDirty(true);
}

int PartLayerInfoPane::infoPage() const { return open_ ? 1 : 0; }

void PartLayerInfoPane::setInfoMode(int mode) { showPageForSwitch(mode < 0 ? -1 : mode); }

void PartLayerInfoPane::setVisible(bool visible) { PatchInfoPane::setVisible(visible && open_); }

void PartLayerInfoPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // Settled before the base class handles the control; without a control or an info pane it is
    // false.
    const bool closing = control && infoPane() && control == static_cast<kit::Control*>(infoPane()->closeLabel());
    PatchInfoPane::valueChanged(context, control);
    if (closing) {
        // The settings pane was told already; the pane closes without telling it twice.
        open_ = false;
        setVisible(false);
    }
}

void PartLayerInfoPane::showSourceName(const char* name) { name_->setText(name ? name : ""); }

std::string PartLayerInfoPane::sourceName() const
{
    SimpleString text;
    name_->getText(text);
    return text.text();
}

void PartLayerInfoPane::showSublayerLabel(int k, const char* text)
{
    // Callers count from 1: k = 4 writes sublayerLabels_[3], while 0 and 5 are ignored. A null
    // text blanks the label.
    if (k >= 1 && k <= kSublayerLabels)
        sublayerLabels_[k - 1]->setText(text ? text : "");
}

std::string PartLayerInfoPane::sublayerLabel(int k) const
{
    // An empty result can mean either a k outside 1 to 4 or a blank label.
    if (k < 1 || k > kSublayerLabels)
        return std::string();
    SimpleString text;
    sublayerLabels_[k - 1]->getText(text);
    return text.text();
}

void PartLayerInfoPane::showSoundSource(std::int32_t typeStep, LibraryItemRef* ref, Index* index)
{
    setItem(typeStep, ref, index);
}

GOPane* makeLayerInfoPane(const PartPaneRequest& request)
{
    // A request without a setup still gets a pane, built with a null index.
    Index* index = request.setup ? request.setup->instrumentIndex : nullptr;
    return new PartLayerInfoPane(request.x, request.y, request.index, request.firstParameter, request.owner,
                                 request.engine, index);
}

void installLayerThinningPage()
{
    ThinningPageMaker maker;
    maker.make = makeThinningPage;
    maker.applyTrainedNotes = applyTrainedNotes;
    setThinningPageMaker(maker);
}
