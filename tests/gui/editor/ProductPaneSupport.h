#pragma once
// For panes a test puts into the product's editor: a scripted user that also answers
// the platform's notices, and a click on a view's middle at its window position.
#include "ModalResponder.h"
#include "../main/ProductEditorSupport.h"

namespace productpane {

// The responder answers menus, choosers and, once connected, the platform's panels.
struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r)
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(r);
    }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

inline void click(producteditor::Session& s, kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    const kit::Point centre = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    s.driver->mouseDown(centre.x, centre.y);
    s.driver->mouseUp(centre.x, centre.y);
}

} // namespace productpane
