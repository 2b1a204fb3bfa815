#pragma once
// For panes a test puts into the product's editor: a scripted user that also answers
// the platform's notices, and a click on a view's middle at its window position.
#include "ModalResponder.h"
#include "PartEditor.h"
#include "TestSupport.h"
#include "../main/ProductEditorSupport.h"
#include "../main/ProductUserSoundDrop.h"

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

// Opens the session and shows part 0's editor on its layer A page, as a musician
// reaches it (the part's strip, then the page's tab); with factory data installed
// first, so that the default multi gives part 0 a patch that sounds. The editor, or
// null when a step failed.
inline PartEditor* openOnLayerA(producteditor::Session& s, bool withFactoryData)
{
    if (withFactoryData && !brastel::test::installFactoryDataOf(BRASTEL_MODULE)) {
        ADD_FAILURE() << "no factory data";
        return nullptr;
    }
    if (!s.open())
        return nullptr;
    return productusersound::showLayerA(s);
}

} // namespace productpane
