#pragma once
// A popup menu's entry chosen as a musician chooses it: a click on the menu at its
// frame position, the scripted responder answering with the entry of that title.
#include "FrameDriver.h"
#include "ModalResponder.h"
#include "PopupMenu.h"
#include "SimpleString.h"

#include <gtest/gtest.h>

namespace menuchoice {

inline void chooseByTitle(kit::FrameDriver& driver, PopupMenu* menu, const char* title)
{
    ASSERT_NE(menu, nullptr) << title;
    int position = -1;
    SimpleString text;
    for (int i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntryTitle(i, text) && text.compare(title) == 0)
            position = i;
    ASSERT_GE(position, 0) << title;
    kit::ScriptedResponder user;
    user.queueMenuEntry(position);
    kit::setModalResponder(&user);
    const kit::Rect& r = menu->getViewSize();
    const kit::Point at = menu->localToFrame(kit::Point(r.left + 5, r.top + 5));
    driver.click(at.x, at.y);
    kit::setModalResponder(nullptr);
    EXPECT_EQ(user.pendingAnswers(), 0u) << title;
}

} // namespace menuchoice
