// Whether a part offers its custom control pages, over a patch index of libraries of
// each kind that the test makes.
#include "ControlSetEngine.h"
#include "CustomGraphicsFolder.h"
#include "Index.h"
#include "IndexFixtures.h"
#include "SoundDesignerMode.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace custompagesoffer {

// Builds one index over three library folders on disk, then runs a table of engines against it,
// each with its own patch library, origin library, used controls and sound designer mode. For each
// case it asks whether custom pages are offered and, separately, which graphics folder is found.
// The two answers can differ, because the offer depends on more than the folder being there.
TEST(CustomPagesOffer, OnlyUsedControlsOfALibraryWithItsOwnFolderOfferPages)
{
    const std::string root = brastel::test::makeTempDir("offer");
    struct Library {
        const char* name;
        std::string folder;
        bool graphics;
    };
    const Library libraries[] = {{"Orchid", root + "/Factory/Orchid", true},
                                 {"Plain", root + "/Factory/Plain", false},
                                 {"Other", root + "/Third/Other", true}};
    PointerArray list;
    for (const Library& l : libraries) {
        brastel::test::makeFolders(l.folder + (l.graphics ? "/Custom Graphics" : ""));
        list.addPointer(indexfixtures::makeLibrary(l.folder, l.name));
    }
    Index index(list, -1);

    struct Case {
        const char* patchLibrary;
        const char* originLibrary;
        bool used;
        bool designer;
        // Orchid and Other both have a graphics folder, yet only Orchid, under Factory, gets a 1.
        // With an empty origin library the designer mode decides: 1 when on, 0 when off.
        int offered;
    };
    const Case cases[] = {
        {"Orchid", "Orchid", true, false, 1},  {"Orchid", "Orchid", false, true, 0},
        {"Plain", "Plain", true, true, 0},     {"Other", "Other", true, true, 0},
        {"Orchid", "", true, true, 1},         {"Orchid", "", true, false, 0},
        {"Missing", "Orchid", true, true, 0},  {"Orchid", "Other", true, false, 1},
    };
    // The mode outlives the engine of a case, so it is saved here and put back after the loop;
    // otherwise the last case's value would leak into later tests.
    const bool designerBefore = soundDesignerMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.patchLibrary) + " / " + c.originLibrary + (c.used ? " used" : " none") +
                     (c.designer ? " designer" : ""));
        ControlSetEngine engine;
        engine.currentPatch().library.assign(c.patchLibrary);
        engine.originLibrary.assign(c.originLibrary);
        // Without this control the engine has no used slot, and the second case expects 0 even
        // with designer mode on.
        if (c.used) {
            CustomControl control;
            control.kind = 7;
            engine.setCustomControl(3, control);
        }
        setSoundDesignerMode(c.designer);
        EXPECT_EQ(hasCustomGraphics(&engine, &index), c.offered);
        SimpleString folder;
        const int found = findCustomGraphicsFolder(&engine, &index, folder);
        // The folder follows the origin library, not the patch's: "Missing" / "Orchid" is offered
        // nothing, yet Orchid's folder is still found.
        if (std::string(c.originLibrary) == "Orchid") {
            EXPECT_EQ(found, 1);
            EXPECT_EQ(std::string(folder.text()), root + "/Factory/Orchid/Custom Graphics");
        }
    }
    setSoundDesignerMode(designerBefore);
}

} // namespace custompagesoffer
