// The pane's presets and commands over a part-sized engine: the help button passes
// the click on unless the library's documentation page is there; preset files from
// elsewhere (python3 edits) keep their controls on pages and layers the pane has; a
// file that is no cluster pastes nothing and says so.
#include "CustomControl.h"
#include "CustomPaneFixture.h"
#include "TestSupport.h"
#include "UrlRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace custompane {

namespace {

// Drives the pane as a user would, through its help button and its preset commands, and then looks
// at what reached the owner, the engine, the disk and the recorded notices. Clicks are sent as
// value changes and counted by this owner. Presets are saved, changed by an outside program and
// loaded again, so that the values the engine ends up with show how the pane corrects them.
// Refused files must leave the engine's slots as they were.
struct CountingPresetOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control*) override { ++changes; }
    int changes = 0;
};

} // namespace

TEST_F(CustomPaneTest, TheHelpButtonPassesTheClickOnUnlessTheLibraryHasItsDocumentationPage)
{
    makeSkin("HelpX=0 --png Background:900x700:#336699");
    setControl(0, 7, 1, 400, 500);
    CountingPresetOwner owner;
    UrlRecorder files;
    auto pane = makePane(0, &owner);
    pane->rebuildControls(1);
    auto* help = dynamic_cast<kit::Control*>(pane->helpButton());
    ASSERT_NE(help, nullptr);

    // A press and a release, as the button reports a click.
    for (float value : {1.0f, 0.0f}) {
        // The value has to be set before the call, since the pane gets only the control and no
        // value of its own.
        help->setValue(value);
        pane->valueChanged(nullptr, help);
    }
    // With no documentation page on disk, both the press and the release reach the owner and
    // nothing is opened.
    EXPECT_EQ(owner.changes, 2);
    EXPECT_TRUE(files.opened.empty());

    // The page is created after the pane was built, so this also checks that its presence is
    // looked up at the click and not remembered from construction.
    brastel::test::makeFolders(library + "/Documentation");
    ASSERT_EQ(runCommand("echo '<html></html>' > '" + library + "/Documentation/index.html'"), 0);
    for (float value : {1.0f, 0.0f}) {
        help->setValue(value);
        pane->valueChanged(nullptr, help);
    }
    // The count stays at 2: neither half of this second click is passed on. The two value changes
    // open the page once, not twice.
    EXPECT_EQ(owner.changes, 2);
    ASSERT_EQ(files.opened.size(), 1u);
    EXPECT_NE(files.opened[0].find("/SkinLib/Documentation/index.html"), std::string::npos) << files.opened[0];
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(files.opened[0].rfind("file://", 0), 0u) << files.opened[0];
}

TEST_F(CustomPaneTest, APanePresetsPagesAndLayersOutsideThePaneComeBackOnPagesAndLayersItHas)
{
    makeSkin("--png Background:900x700:#336699");
    // The three controls start on pages 1, 2 and 0. Control 0 must not start on page 0, because
    // that is where the load is expected to move it.
    setControl(0, 7, 1, 400, 500, 1);
    setControl(1, 7, 2, 500, 500, 2);
    setControl(2, 7, 3, 600, 500, 0);
    auto pane = makePane();
    const std::string path = makeTempDir("panepreset") + "/ccp_Edited.xml";
    ASSERT_EQ(pane->savePreset(SimpleString(path.c_str()), CustomControlPane::kPanePreset), 1);
    std::string out;
    ASSERT_EQ(runCommand("xmllint --noout '" + path + "'", &out), 0) << out;

    // Another program puts control 0 on page 42 and control 1 on layer 999.
    const std::string edit = brastel::test::systemPython() + " - '" + path + "' <<'EOF'\n"
                             "import sys, xml.etree.ElementTree as ET\n"
                             "tree = ET.parse(sys.argv[1])\n"
                             "found = {e.tag: e for e in tree.iter() if e.tag in ('Custom0', 'Custom1')}\n"
                             "found['Custom0'].set('Page', '42')\n"
                             "found['Custom1'].set('DLyr', '999')\n"
                             "tree.write(sys.argv[1], encoding='ISO-8859-1')\n"
                             "EOF";
    // If the saved text had no Custom0 or Custom1 element, the lookup in the script would raise an
    // error, python would exit non-zero and the test would stop here.
    ASSERT_EQ(runCommand(edit, &out), 0) << out;

    ASSERT_EQ(pane->loadPreset(SimpleString(path.c_str()), CustomControlPane::kPanePreset), 1);
    CustomControl c;
    ASSERT_EQ(engine.getCustomControl(0, c), 1);
    EXPECT_EQ(c.kind, 7);
    // Page 42 doesn't exist, so the control falls back to page 0 and not to the nearest page or
    // its old page 1.
    EXPECT_EQ(c.page, 0);
    ASSERT_EQ(engine.getCustomControl(1, c), 1);
    EXPECT_EQ(c.page, 2);
    // A layer that is too high is limited to the top one, unlike the page, which goes back to 0.
    // The control's valid page 2 is kept.
    EXPECT_EQ(c.layer, CustomControlPane::kDisplayLayers - 1);
    ASSERT_EQ(engine.getCustomControl(2, c), 1);
    EXPECT_EQ(c.x, 600);
    // The views are asked for without a rebuild by the test, so loading must have made them
    // itself.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(pane->controlView(i), nullptr) << i;
}

TEST_F(CustomPaneTest, AFileThatIsNoClusterPastesNothingAndSaysSo)
{
    makeSkin("--png Background:900x700:#336699");
    setControl(0, 7, 1, 400, 500);
    auto pane = makePane();
    EXPECT_EQ(pane->pasteTargetPage(), 0);
    const std::string folder = makeTempDir("cluster");
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"other-root.xml", "<Curve  X0=\"0\"  Y0=\"0\" >\n</Curve>\n "},
        {"cut.xml", "<CustomControls CP0=\"1\" "},
        {"empty.xml", ""},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + "/" + f.name;
        {
            std::ofstream(path, std::ios::binary) << f.text;
        }
        // Notices pile up over the loop, so each file is checked for adding exactly one.
        const size_t before = panelMessages().size();
        EXPECT_EQ(pane->loadPreset(SimpleString(path.c_str()), CustomControlPane::kClusterPreset), 0);
        // Must be a fatal check: calling back() on an empty list would be undefined.
        ASSERT_EQ(panelMessages().size(), before + 1);
        EXPECT_EQ(panelMessages().back(), "Notice: This file is not a cluster of custom controls; nothing was pasted.");
        CustomControl c;
        // Slot 0 holds the only control, so a wrongly pasted one would be expected in slot 1; kind
        // 0 marks a free slot.
        ASSERT_EQ(engine.getCustomControl(1, c), 1);
        EXPECT_EQ(c.kind, 0);
    }
    // A curve file for a control that has no routing stores nothing.
    const std::string curve = folder + "/crv_Line.xml";
    {
        std::ofstream(curve, std::ios::binary) << "<Curve  X0=\"0\"  Y0=\"0\"  X1=\"3f800000\"  Y1=\"3f800000\" >\n</Curve>\n ";
    }
    // Control 0 was made without a routing, so even a well-formed curve has nowhere to go.
    EXPECT_EQ(pane->loadPreset(SimpleString(curve.c_str()), CustomControlPane::kCurvePreset), 0);
    EXPECT_EQ(pane->savePreset(SimpleString((folder + "/crv_None.xml").c_str()), CustomControlPane::kCurvePreset), 0);
    // A failed save must not leave an empty file behind; "test -e" exits non-zero when the path
    // doesn't exist.
    EXPECT_NE(runCommand("test -e '" + folder + "/crv_None.xml'"), 0);
}

} // namespace custompane
