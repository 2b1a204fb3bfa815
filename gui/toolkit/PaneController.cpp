/*
 * Serves the panes' redraw request by walking the frame's view tree recursively, a walk that an
 * unforced call skips.
 */
#include "PaneController.h"

#include "Frame.h"

namespace {

void markTreeDirty(kit::Container* container)
{
    for (kit::View* child : container->getChildren()) {
        child->setDirty(true);
        if (child->isTypeOf("Container"))
            markTreeDirty(static_cast<kit::Container*>(child));
    }
}

} // namespace

void PaneController::refresh(bool force)
{
    kit::Frame* frame = getFrame();
    if (!frame)
        return;
    if (force)
        markTreeDirty(frame);
    // The qualified name runs View's own setDirty, whatever override Frame may have.
    frame->View::setDirty(false);
}
