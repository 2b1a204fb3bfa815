// Saves of the musician's files through the product's own editor onto a volume
// with no room left: the arpeggiator, rack, effect and stack presets through
// their preset menus' "Save" entries, and the MIDI learn template through the
// command menu's command. The volume is a tmpfs mounted for the test (as root;
// without the right to mount, a limit on the size of the files this process
// writes stands in for the full disk, and the test says so on its error
// stream). Each save first goes through once with room, so that the file's
// kind and name are the product's own; then a second preset of that kind
// already there is saved over with the volume full: it stays byte for byte,
// nothing is left beside it, the "Error" notice names it, and the menu still
// shows the preset it showed.
#include "ArpeggiatorPane.h"
#include "Arpeggiator.h"
#include "BitmapButtons.h"
#include "EffectsRackPane.h"
#include "LiveStackPane.h"
#include "MasterPane.h"
#include "ModalResponder.h"
#include "PagePanes.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PresetMenus.h"
#include "ProductArpPage.h"
#include "ProductEditorSupport.h"
#include "ProductMasterPane.h"
#include "RhLayeredSynth.h"
#include "StandInPartPane.h"
#include "SmallVolume.h"
#include "StackPane.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace presetsave {

using brastel::test::folderEntries;
using brastel::test::readFileBytes;
using brastel::test::SmallVolume;
using brastel::test::writeFileBytes;

void pressCentre(kit::Control* menu)
{
    const kit::Rect r = menu->getViewSize();
    kit::Point where((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    menu->onMouseDown(where, kit::kLButton);
    menu->onMouseUp(where, kit::kLButton);
}

// The panels shown since `from`, as "title: message".
std::vector<std::string> panelsSince(const kit::ScriptedResponder& user, size_t from)
{
    std::vector<std::string> out;
    for (size_t i = from; i < user.requests().size(); ++i)
        if (user.requests()[i].kind == "panel")
            out.push_back(user.requests()[i].title + ": " + user.requests()[i].message);
    return out;
}

// One kind of save: `save` chooses what saves to the bare path given (the
// chooser adds the kind's extension); `menu` is the preset menu, if any.
struct SaveKind {
    const char* name;
    PresetMenu* menu;
    std::function<void(const std::string& barePath)> save;
};

void checkFullVolumeSave(const SaveKind& kind, kit::ScriptedResponder& user, const std::function<void()>& idle)
{
    SCOPED_TRACE(kind.name);
    SmallVolume volume(std::string("save-") + kind.name);
    // With room: the product writes the file, and the menu shows it.
    kind.save(volume.folder() + "/First");
    idle();
    const std::vector<std::string> written = folderEntries(volume.folder());
    ASSERT_EQ(user.pendingAnswers(), 0u) << "the save did not ask for its file";
    ASSERT_EQ(written.size(), 1u) << "the save with room wrote nothing";
    const std::string first = volume.folder() + "/" + written[0];
    const std::string extension = written[0].substr(written[0].find('.'));
    ASSERT_EQ(written[0], "First" + extension);
    const std::string contents = readFileBytes(first);
    ASSERT_FALSE(contents.empty());
    std::string shownBefore;
    std::int32_t selectedBefore = 0;
    if (kind.menu) {
        shownBefore = kind.menu->getCurrentPreset().text();
        selectedBefore = kind.menu->getSelectedIndex();
        EXPECT_NE(shownBefore.find("First"), std::string::npos) << shownBefore;
    }

    // Another preset of the kind, saved over on the full volume.
    const std::string second = volume.folder() + "/Second" + extension;
    const std::string old = contents + "<!-- the second one -->";
    ASSERT_TRUE(writeFileBytes(second, old));
    const size_t asked = user.requests().size();
    volume.fill(0);
    kind.save(volume.folder() + "/Second");
    idle();
    volume.release();
    EXPECT_EQ(user.pendingAnswers(), 0u);
    EXPECT_EQ(readFileBytes(second), old) << "the old file is kept whole";
    EXPECT_EQ(readFileBytes(first), contents);
    EXPECT_EQ(folderEntries(volume.folder()), (std::vector<std::string>{"First" + extension, "Second" + extension}))
        << "nothing is left beside it";
    EXPECT_EQ(panelsSince(user, asked), std::vector<std::string>{"Error: Cannot write to file " + second + "\n"});
    if (kind.menu) {
        EXPECT_EQ(std::string(kind.menu->getCurrentPreset().text()), shownBefore);
        EXPECT_EQ(kind.menu->getSelectedIndex(), selectedBefore);
    }
}

// The menu's "Save" entry, then the path in the chooser.
std::function<void(const std::string&)> saveThrough(PresetMenu* menu, kit::ScriptedResponder& user)
{
    return [menu, &user](const std::string& path) {
        user.queueMenuEntry(0);
        user.queuePaths({path});
        pressCentre(menu);
    };
}

} // namespace presetsave

TEST(ProductPresetSave, TheArpeggiatorPresetOnAFullVolume)
{
    productarppane::ArpPage page;
    ASSERT_TRUE(page.open());
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    kit::setModalResponder(&user);
    PresetMenu* menu = page.pane->presetMenu();
    ASSERT_NE(menu, nullptr);
    presetsave::checkFullVolumeSave({"arpeggiator", menu, presetsave::saveThrough(menu, user)}, user, [&] { page.s.idle(2); });
    kit::setModalResponder(nullptr);
}

TEST(ProductPresetSave, RackEffectStackAndLearnTemplateOnAFullVolume)
{
    PartEditorInstalled installed;
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    kit::connectPlatformPanels();
    kit::setModalResponder(&user);
    auto* window = dynamic_cast<ProductMasterPane*>(s.window());
    ASSERT_NE(window, nullptr);
    auto* editor = dynamic_cast<PartEditor*>(window->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    auto* rack = dynamic_cast<EffectsRackPane*>(editor->rackPane(0));
    ASSERT_NE(rack, nullptr);
    const auto idle = [&] { s.idle(2); };
    // Slot 0 of part one's first rack holds a flanger ("Modulation" is the kind
    // menu's seventh root entry, "Flanger" its twelfth), so that its effect
    // preset menu offers a save.
    editor->showPartPage(PartEditor::kEffectsPage);
    editor->effectsSwitch()->showPage(0, true);
    s.idle(1);
    user.queueMenuEntry(6);
    user.queueMenuEntry(11);
    presetsave::pressCentre(rack->kindMenu(0));
    s.idle(2);
    ASSERT_EQ(user.pendingAnswers(), 0u) << "the kind menu did not open";
    presetsave::checkFullVolumeSave({"rack", rack->rackPresetMenu(), presetsave::saveThrough(rack->rackPresetMenu(), user)}, user, idle);
    presetsave::checkFullVolumeSave({"effect", rack->effectPresetMenu(0), presetsave::saveThrough(rack->effectPresetMenu(0), user)}, user,
                        idle);
    presetsave::checkFullVolumeSave({"learn template", nullptr,
                         [&](const std::string& path) {
                             user.queuePaths({path});
                             window->runCommand(0);
                         }},
                        user, idle);
    LiveStackPane* live = producteditor::showLiveStackSubPage(s, ProductMasterPane::kStackSubPage);
    ASSERT_NE(live, nullptr);
    ProtectedPresetMenu* stackMenu = live->stackPane()->presetMenu();
    ASSERT_NE(stackMenu, nullptr);
    presetsave::checkFullVolumeSave({"stack", stackMenu, presetsave::saveThrough(stackMenu, user)}, user, idle);
    kit::setModalResponder(nullptr);
}
