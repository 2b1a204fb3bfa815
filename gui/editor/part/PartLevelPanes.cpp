#include "PartLevelPanes.h"

#include "ArpeggiatorPane.h"
#include "BitmapButtons.h"
#include "ControlNames.h"
#include "EditorBitmaps.h"
#include "PartEditor.h"
#include "PartEditorInterface.h"
#include "PartPaneFactory.h"
#include "PolyLineViews.h"
#include "SteppersAndContextMenus.h"
#include "TextEditField.h"
#include "ToolkitResources.h"

namespace {

// The rename field lives far outside the window: only the part editor opens it.
constexpr std::int32_t kNameFieldOffscreen = -2000;

} // namespace

PartNameBarPane::PartNameBarPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P)
    : TwoPagePane(owner, P)
{
    // The steppers sit beside the name, inside the bar: the window's top strip above it
    // is the window's own.
    bar_ = new NameBarPane(this, -1, x + 280, y + 77, x + 302, y + 74, x + 596, y + 80, getBitmap(kBarPictureId),
                           getBitmap(kUpperStepperId), getBitmap(kLowerStepperId), kTitle);
    addSubPane(bar_);
    // The name's click area is named even while no patch gives the bar a name.
    controlnames::setName(bar_->clickArea, "Patch");
    if (bar_->steppers) {
        bar_->steppers->upperButton()->setTag(kStepUpTag);
        bar_->steppers->lowerButton()->setTag(kStepDownTag);
    }
    const kit::Rect offscreen(kNameFieldOffscreen, kNameFieldOffscreen, kNameFieldOffscreen, kNameFieldOffscreen);
    field_ = new TextEditField(offscreen, this, -1, "", nullptr, 0, 1, kNamePlaceholder);
    field_->setMouseEnabled(false);
    field_->setText(kNamePlaceholder);
    addControl(field_);
    showPage(1, false);
}

void PartNameBarPane::openNameField(kit::View* over, const char* name)
{
    if (!field_ || !over)
        return;
    // The name may lie in another pane: its place is taken through the frame.
    const kit::Rect r = over->frameRect();
    const kit::Point corner = field_->frameToLocal(kit::Point(r.left, r.top));
    field_->openAt(std::int32_t(corner.x), std::int32_t(corner.y), std::int32_t(r.width()), 0, name, 1, true);
}

void PartNameBarPane::hideNameField()
{
    if (!field_)
        return;
    const kit::Rect offscreen(kNameFieldOffscreen, kNameFieldOffscreen, kNameFieldOffscreen, kNameFieldOffscreen);
    field_->setViewSize(offscreen, true);
    field_->setMouseableArea(offscreen);
    field_->setMouseEnabled(false);
}

PartNameBarPane::~PartNameBarPane()
{
    if (field_) {
        removeOwnedView(field_, false);
        field_->forget();
        field_ = nullptr;
    }
    if (bar_) {
        removeSubPane(bar_, true);
        bar_->forget();
        bar_ = nullptr;
    }
}

void PartNameBarPane::setName(const char* name)
{
    if (bar_)
        bar_->setName(name);
}

namespace {

// Tabs over the part page: four of 75 x 25 from (x + 290, y + 20), clear colours.
constexpr std::int32_t kMainTabCount = 4;
const kit::Color kMainTabClear(0xff, 0xff, 0xff, 0x00);

GOPane* makeMainTabPage(const PartPaneRequest& request, PartPaneKind kind)
{
    PartPaneRequest page = request;
    page.kind = kind;
    return makePartPane(page);
}

// Out of whatever holds the page, then gone.
void dropMainTabPage(GOPane*& page)
{
    if (!page)
        return;
    if (auto* parent = dynamic_cast<GOPane*>(page->getParentView()))
        parent->removeSubPane(page, true);
    page->forget();
    page = nullptr;
}

} // namespace

PartMainTabPane::PartMainTabPane(const PartPaneRequest& request)
    : TabPane(kMainTabCount, request.x + 290, request.y + 20, 75, 25, 0, 0, request.owner, request.firstParameter, 0,
              0, false, kMainTabClear, kMainTabClear, boldFont12, false, false, 0, 0)
{
    vorl_ = makeMainTabPage(request, PartPaneKind::Vorl);
    if (vorl_)
        settings_ = makeMainTabPage(request, PartPaneKind::PartSettings);
}

PartMainTabPane::~PartMainTabPane()
{
    dropMainTabPage(settings_);
    dropMainTabPage(vorl_);
}

LayerBackgroundPane::LayerBackgroundPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P)
    : TwoPagePane(owner, P)
{
    // Where the layer edit panes draw the same picture, so the two line up.
    setBackground(getBitmap(kBackgroundId), x, y + PartEditor::kPartBackgroundTop);
}

GOPane* makePartNameBarPane(const PartPaneRequest& request)
{
    return new PartNameBarPane(request.x, request.y, request.owner, request.firstParameter);
}

GOPane* makeLayerBackgroundPane(const PartPaneRequest& request)
{
    auto* pane = new LayerBackgroundPane(request.x, request.y, request.owner, request.firstParameter);
    pane->showPage(1, false);
    return pane;
}

GOPane* makePartArpeggiatorPane(const PartPaneRequest& request)
{
    const PartEditorSetup* setup = request.setup;
    if (!setup || !setup->arpeggiator)
        return new PlaceholderPartPane(request.owner, request.kind);
    return new ArpeggiatorPane(request.engine, setup->arpeggiator, request.x, request.y, request.owner,
                               request.firstParameter, request.firstParameter + ArpeggiatorPane::kArpOffset,
                               setup->part, nullptr, setup->colours[0], setup->colours[1], setup->colours[2],
                               setup->colours[3]);
}
