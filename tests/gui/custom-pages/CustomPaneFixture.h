#pragma once
// The custom control pane over a part-sized engine whose current patch lies in a
// library folder made by the test, with skins made by a script (ImageMagick pictures,
// xmllint-checked XML).
#include "ControlSetEngine.h"
#include "CustomControlPane.h"
#include "KitTestSupport.h"
#include "ModalResponder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace custompane {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;

struct ResponderScope {
    explicit ResponderScope(kit::ModalResponder* r)
    {
        kit::connectPlatformPanels();
        kit::setModalResponder(r);
    }
    ~ResponderScope() { kit::setModalResponder(nullptr); }
};

// Counts the changes that reach it and asks the pane for a rebuild while it handles one.
struct RebuildingOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control*) override
    {
        ++changes;
        if (pane)
            pane->rebuildControls(0);
    }
    CustomControlPane* pane = nullptr;
    int changes = 0;
};

class CustomPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = makeTempDir("skinlib") + "/SkinLib";
        brastel::test::makeFolders(library + "/Patches");
        graphics = library + "/Custom Graphics";
        engine.currentPatch().library.assign("SkinLib");
        engine.currentPatch().path.assign((library + "/Patches").c_str());
    }

    // Runs the skin script with the arguments; the folder is the library's.
    void makeSkin(const std::string& arguments)
    {
        const std::string command = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/make_skin.py") +
                                    "' '" + graphics + "' " + arguments;
        std::string out;
        ASSERT_EQ(runCommand(command, &out), 0) << command << "\n" << out;
    }

    std::unique_ptr<CustomControlPane> makePane(int masterSkin = 0, GOControlListener* owner = nullptr,
                                                int designEnabled = 0)
    {
        CustomControlPaneSetup setup;
        setup.x = 10;
        setup.y = 20;
        setup.owner = owner;
        setup.engine = &engine;
        setup.paneId = 756;
        setup.controlTagBase = 756 + 2552;
        setup.sceneTagBase = 756 + 2625;
        setup.masterSkin = masterSkin;
        setup.designEnabled = designEnabled;
        return std::make_unique<CustomControlPane>(setup);
    }

    void setControl(int i, int kind, int layer, int x = 0, int y = 0, int page = 0)
    {
        CustomControl c;
        c.kind = kind;
        c.layer = layer;
        c.x = x;
        c.y = y;
        c.page = page;
        ASSERT_EQ(engine.setCustomControl(i, c), 1);
    }

    std::vector<std::string> panelMessages() const
    {
        std::vector<std::string> out;
        for (const auto& r : responder.requests())
            if (r.kind == "panel")
                out.push_back(r.title + ": " + r.message);
        return out;
    }

    kittest::KitScope kit_;
    ControlSetEngine engine;
    std::string library;
    std::string graphics;
    kit::ScriptedResponder responder;
    ResponderScope scope_{&responder};
};

} // namespace custompane
