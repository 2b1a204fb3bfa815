// Three steps of the custom control pane's construction: the targets clipboard made
// empty, the pane's popup menu whose one entry locks and unlocks the page, offered by
// a right click on the page in design mode, and the name bar the first rebuild
// replaces by the skin's. Main thread only.
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "PolyLineViews.h"
#include "PopupMenu.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "View.h"

#include <cstdint>

namespace {

// The name bar's stepper arrows before a skin brings its own, and their tags.
constexpr std::int32_t kFirstBarUpperArrowId = 2039;
constexpr std::int32_t kFirstBarLowerArrowId = 2040;
constexpr std::int32_t kFirstBarUpperTag = 364;
constexpr std::int32_t kFirstBarLowerTag = 365;
// The page area the lock menu answers for, from the pane's origin.
constexpr double kLockMenuAreaWidth = 900;
constexpr double kLockMenuAreaHeight = 600;

// The page area the lock menu is offered over: it takes right clicks only, and only
// where no view above the page takes them (the right-click walk finds it last). Every
// other press passes through.
class LockMenuArea : public kit::View {
public:
    // It draws nothing: it only finds the right clicks no view over it takes.
    explicit LockMenuArea(const kit::Rect& size) : kit::View(size)
    {
        viewKind = 2;
        setTransparency(true);
    }
    const char* getTypeName() const override { return "LockMenuArea"; }
    bool hitTest(const kit::Point& where, std::int32_t buttons) override
    {
        return (buttons & kit::kRButton) != 0 && kit::View::hitTest(where, buttons);
    }
    std::int32_t onMouseDown(kit::Point&, std::int32_t) override { return kit::kMouseNotHandled; }
    void draw(kit::DrawContext*) override {}
};

} // namespace

// The context-menu interface: the entry's text follows the lock as the menu opens,
// and its choice switches the lock.
struct CustomControlPane::LockMenuParts : public GOControlListener, public PopupMenuOwner {
    explicit LockMenuParts(CustomControlPane* owner) : pane(owner) {}
    ~LockMenuParts() override
    {
        if (menu)
            menu->forget();
    }
    void menuMouseDown(PopupMenu* shown, std::int32_t, std::int32_t phase, const kit::Point&) override
    {
        if (phase == 0 && shown == menu && menu->getEntry(0))
            menu->getEntry(0)->setTitle(pane->lockMenuText());
    }
    void controlContextMenu(kit::DrawContext*, kit::View*, std::int32_t itemIndex, const kit::Point&) override
    {
        pane->chooseLockMenuEntry(itemIndex);
    }
    static void release(LockMenuParts* parts) { delete parts; }

    CustomControlPane* pane;
    ContextMenu* menu = nullptr;
};

void CustomControlPane::resetTargetsClipboard()
{
    // A new page starts with nothing copied: values and routings both go.
    CustomControl& clip = targetsClipboard();
    clip.removeAllRoutings();
    clip.assign(CustomControl());
}

void CustomControlPane::buildLockMenu()
{
    lockMenuParts_ = std::unique_ptr<LockMenuParts, void (*)(LockMenuParts*)>(new LockMenuParts(this),
                                                                              &LockMenuParts::release);
    StringList entries;
    entries.addCString(" ");
    lockMenuParts_->menu = new ContextMenu(lockMenuParts_.get(), entries);
    lockMenuParts_->menu->prepareOwner = lockMenuParts_.get();
}

void CustomControlPane::offerLockMenu()
{
    if (!designMode_ || !lockMenuParts_ || lockMenuArea_)
        return;
    auto* area = new LockMenuArea(kit::Rect::ofSize(originX_, originY_, kLockMenuAreaWidth, kLockMenuAreaHeight));
    setContextMenu(lockMenuParts_->menu, area);
    addView(area);
    lockMenuArea_ = area;
}

ContextMenu* CustomControlPane::lockMenu() const { return lockMenuParts_ ? lockMenuParts_->menu : nullptr; }

void CustomControlPane::chooseLockMenuEntry(int entry)
{
    if (entry == 0 && designMode_)
        setLocked(!isLocked());
}

void CustomControlPane::buildFirstNameBar()
{
    const double x = originX_;
    const double y = originY_;
    auto* bar = new NameBarPane(this, 0, x + 269, y + 92, x + 293, y + 90, x + 586, y + 88, nullptr,
                                BitmapCache::getBitmap(kFirstBarUpperArrowId),
                                BitmapCache::getBitmap(kFirstBarLowerArrowId), "Patch");
    if (bar->steppers) {
        bar->steppers->upperButton()->setTag(kFirstBarUpperTag);
        bar->steppers->lowerButton()->setTag(kFirstBarLowerTag);
    }
    bar->setVisible(ownNameBarShown());
    addSubPane(bar);
    nameBar_ = bar;
}
