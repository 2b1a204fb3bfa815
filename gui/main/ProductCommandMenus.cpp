// The product window's two command menus: the top strip's menu button and the menu
// a right click on the window's background opens. Both hold the same commands.
#include "ProductMasterPane.h"

#include "PopupMenu.h"
#include "SenderControls.h"
#include "SoundDesignerMenu.h"

namespace {
// The top strip's menu button: X + 30, 25 to X + 116, 51 (the strip's content lies at X).
constexpr double kCommandMenuLeft = 30;
constexpr double kCommandMenuTop = 25;
constexpr double kCommandMenuWidth = 86;
constexpr double kCommandMenuHeight = 26;
// The background menu's resting place and the area a right click opens it in.
constexpr double kBackgroundMenuPlace = 100;
constexpr int kBackgroundWidth = 1160;
constexpr int kBackgroundHeight = 660;
// Tags of the editor's refresh requests.
constexpr std::int32_t kRefreshAllTag = -5;
constexpr std::int32_t kRefreshPartTag = -2;
} // namespace

void ProductMasterPane::buildCommandMenus(int x)
{
    (void)x;
    auto* strip = new PopupMenu(kCommandMenuLeft, kCommandMenuTop, this, -1, false, false, kit::kNoTextStyle,
                                kCommandMenuWidth);
    const kit::Rect at(kCommandMenuLeft, kCommandMenuTop, kCommandMenuLeft + kCommandMenuWidth,
                       kCommandMenuTop + kCommandMenuHeight);
    strip->setViewSize(at, false);
    strip->setMouseableArea(at);
    strip->wheelEnabled = 0;
    strip->reportsChoiceCount = 0;
    commandMenus_[0] = strip;
    topStrip_->addControl(strip);
    // Not in any container: the right click's handler shows it in the frame and takes
    // it away again.
    auto* background = new PopupMenu(kBackgroundMenuPlace, kBackgroundMenuPlace, this, -1);
    background->wheelEnabled = 0;
    background->reportsChoiceCount = 0;
    background->setVisible(false);
    commandMenus_[1] = background;
    for (PopupMenu* menu : commandMenus_)
        buildCommandMenu(menu);
}

void ProductMasterPane::deleteCommandMenus()
{
    deleteView(topStrip_, commandMenus_[0]);
    if (commandMenus_[1]) {
        if (kit::View* holder = commandMenus_[1]->getParentView())
            if (auto* frame = dynamic_cast<kit::Frame*>(holder))
                frame->removeView(commandMenus_[1], false);
        commandMenus_[1]->forget();
    }
    commandMenus_[0] = commandMenus_[1] = nullptr;
    publishMenus_[0] = publishMenus_[1] = nullptr;
}

PopupMenu* ProductMasterPane::commandMenu(int which)
{
    return which == 0 || which == 1 ? commandMenus_[which] : nullptr;
}

kit::Control* ProductMasterPane::commandMenuControl() { return commandMenus_[0]; }

PopupMenu* ProductMasterPane::backgroundMenuAt(std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= kBackgroundWidth || y >= kBackgroundHeight)
        return nullptr;
    return commandMenus_[1];
}

bool ProductMasterPane::handleCommandChoice(kit::DrawContext* context, kit::Control* control)
{
    for (PopupMenu* menu : commandMenus_)
        if (sound_designer_menu::run(menu, control, *this))
            return true;
    int command = -1;
    for (PopupMenu* menu : commandMenus_)
        if (command < 0)
            command = commandOfMenuChoice(menu, control);
    if (command < 0) {
        // A choice of a menu's own entries that stands for no command (a title).
        for (PopupMenu* menu : commandMenus_)
            if (menu && control == menu)
                return true;
        return false;
    }
    const int refresh = runCommand(command);
    if (!owner_)
        return true;
    // 4 and 5 refresh the part shown, 1 the whole editor.
    if (refresh == kRefreshAll || refresh == kRefreshPatch || refresh == kRefreshLayer) {
        HiddenControl message(refresh == kRefreshAll ? kRefreshAllTag : kRefreshPartTag, 0.0f);
        owner_->valueChanged(context, &message);
    }
    return true;
}
