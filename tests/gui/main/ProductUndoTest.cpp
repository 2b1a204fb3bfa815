// Undo and redo on the product's own plug-in and editor: a drag of the master
// volume in the window is one step, which the window's undo takes back in the
// engine and its redo sets again; the question before an undo names the step and
// a Cancel leaves everything as it was.
#include "DadudOzuduv.h"
#include "HorizSlider.h"
#include "LabelledComposites.h"
#include "ModalResponder.h"
#include "ProductEditorSupport.h"
#include "UndoManager.h"

#include <gtest/gtest.h>

#include <string>

namespace productundo {

constexpr int kVolume = ProductMasterPane::kMasterVolume;
constexpr double kVolumeLeft = ProductMasterPane::kStripOffsetX + 723;
constexpr double kVolumeTop = 20;

// Drags the volume's handle from unity gain `units` window units to the left.
void dragVolume(producteditor::Session& s, int units)
{
    const double handleX = kVolumeLeft + 10 + 60;
    const double handleY = kVolumeTop + 7;
    ASSERT_EQ(s.driver->mouseDown(handleX, handleY), kit::kMouseHandled);
    for (int k = 1; k <= units; ++k)
        s.driver->mouseMoved(handleX - k, handleY);
    s.driver->mouseUp(handleX - units, handleY);
    s.idle(2);
}

TEST(ProductUndo, UndoPutsADraggedMasterVolumeBackInTheEngineAndRedoSetsItAgain)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    const float before = s.master->getParameter(kVolume);
    EXPECT_FLOAT_EQ(before, 0.75f);
    EXPECT_EQ(window->stepToUndo(), nullptr);

    dragVolume(s, 40);
    const float dragged = s.master->getParameter(kVolume);
    ASSERT_LT(dragged, 0.5f);
    ASSERT_NE(window->stepToUndo(), nullptr);
    EXPECT_EQ(window->stepToRedo(), nullptr);

    window->undo(0);
    s.idle(2);
    EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), before);
    EXPECT_FLOAT_EQ(window->masterVolume()->getValue(), before);
    // The undo itself is no new step: the one undone is now the one to redo.
    ASSERT_NE(window->stepToRedo(), nullptr);
    EXPECT_EQ(window->stepToRedo()->changeId, kVolume);

    window->redo();
    s.idle(2);
    EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), dragged);
    EXPECT_FLOAT_EQ(window->masterVolume()->getValue(), dragged);
    EXPECT_EQ(window->stepToRedo(), nullptr);

    // And back once more: the re-applied step is the one undone.
    window->undo(0);
    s.idle(1);
    EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), before);
}

TEST(ProductUndo, TheQuestionNamesTheStepAndACancelLeavesTheEngineAlone)
{
    kit::connectPlatformPanels();
    kit::ScriptedResponder user;
    kit::setModalResponder(&user);
    {
        producteditor::Session s;
        ASSERT_TRUE(s.open());
        MasterPane* window = s.window();
        dragVolume(s, 30);
        const float dragged = s.master->getParameter(kVolume);
        ASSERT_LT(dragged, 0.75f);

        SimpleString name;
        s.master->getMasterParameterName(kVolume, name, false, nullptr);
        ASSERT_FALSE(name.isEmpty());
        const size_t asked = user.requests().size();
        user.queueButton(1);
        window->undo(1);
        ASSERT_EQ(user.requests().size(), asked + 1);
        EXPECT_EQ(user.requests().back().title, "Caution");
        EXPECT_EQ(user.requests().back().message, std::string("Undo ") + name.text() + "?");
        EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), dragged);
        EXPECT_EQ(window->stepToRedo(), nullptr);

        user.queueButton(0);
        window->undo(1);
        s.idle(1);
        EXPECT_FLOAT_EQ(s.master->getParameter(kVolume), 0.75f);
    }
    kit::setModalResponder(nullptr);
}

} // namespace
