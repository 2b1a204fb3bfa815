#pragma once
// What the part editor's tests share: a part engine, the window's page group and idle
// list kept by a recording owner, the preference store on a temporary "User
// Settings.xml", a headless frame of the window's size, and makers that record the
// panes the editor builds and takes down (or fail one kind).
#include "../../master/StandInPart.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "PaneTestSupport.h"
#include "PartEditor.h"
#include "PartPaneFactory.h"
#include "PreferenceStore.h"
#include "ProductPartPane.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace petest {

// Where the product window puts the part area.
constexpr std::int32_t kX = 269;
constexpr std::int32_t kY = 0;

inline std::int32_t firstParameterOf(int part) { return 756 + 2974 * part; }

// The top of the owner chain as the window is: it records the changes that reach it
// and keeps the idle clients.
class WindowStandIn : public toolkittest::RecordingListener {
public:
    void addIdleClient(IdleClient* client) override { idle.push_back(client); }
    void removeIdleClient(IdleClient* client) override
    {
        idle.erase(std::remove(idle.begin(), idle.end(), client), idle.end());
    }
    bool holdsIdle(const IdleClient* client) const { return std::find(idle.begin(), idle.end(), client) != idle.end(); }
    std::vector<IdleClient*> idle;
};

// The shared preference store on "User Settings.xml" of a fresh folder; write() puts
// a file there before the store reads it.
struct ScopedSettings {
    ScopedSettings() : folder(brastel::test::makeTempDir("partprefs")), path(folder + "/User Settings.xml")
    {
        reload();
    }
    ~ScopedSettings() { PreferenceStore::releaseShared(); }
    void reload()
    {
        PreferenceStore::releaseShared();
        SimpleString p(path.c_str());
        PreferenceStore::initialize(&p);
    }
    // Writes the General scope with the given pairs through python3's xml.etree, as
    // any other program would, then reads it.
    void writeGeneral(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        std::string script = "import sys, xml.etree.ElementTree as ET\n"
                             "root = ET.Element('QuillmontPreferences')\n"
                             "scope = ET.SubElement(root, 'PROPERTIES_SCOPE', NAME='General')\n"
                             "args = sys.argv[2:]\n"
                             "for i in range(0, len(args), 2):\n"
                             "    ET.SubElement(scope, 'NVP', NAME=args[i], VALUE=args[i + 1])\n"
                             "ET.ElementTree(root).write(sys.argv[1], encoding='ISO-8859-1')\n";
        const std::string scriptPath = folder + "/write_settings.py";
        std::ofstream(scriptPath) << script;
        std::string command = "python3 '" + scriptPath + "' '" + path + "'";
        for (const auto& [name, value] : pairs)
            command += " '" + name + "' '" + value + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        reload();
    }
    std::string folder;
    std::string path;
};

// Records the panes the factory makes and deletes; one kind may fail (null) or come
// back of the wrong type.
struct PaneLog {
    std::vector<std::string> made;
    std::vector<std::string> deleted;
    PartPaneKind failing = PartPaneKind::Count;
    bool wrongType = false;
    static PaneLog*& current()
    {
        static PaneLog* log = nullptr;
        return log;
    }
};

inline std::string paneName(const PartPaneRequest& r)
{
    return std::string(partPaneKindName(r.kind)) + "#" + std::to_string(r.index);
}

template <class Base>
class LoggedPane : public Base {
public:
    template <class... A>
    LoggedPane(std::string name, A&&... args) : Base(std::forward<A>(args)...), name_(std::move(name))
    {
    }
    ~LoggedPane() override
    {
        if (PaneLog* log = PaneLog::current())
            log->deleted.push_back(name_);
    }

private:
    std::string name_;
};

inline GOPane* loggedMaker(const PartPaneRequest& r)
{
    PaneLog* log = PaneLog::current();
    if (log && r.kind == log->failing && !log->wrongType)
        return nullptr;
    const std::string name = paneName(r);
    if (log)
        log->made.push_back(name);
    if (log && r.kind == log->failing && log->wrongType)
        return new LoggedPane<PlaceholderPartPane>(name, r.owner, r.kind);
    switch (r.kind) {
    case PartPaneKind::LayerEdit:
        return new LoggedPane<PlaceholderLayerEditPane>(name, r.owner, r.index);
    case PartPaneKind::EnvelopeSelector:
        return new LoggedPane<PlaceholderPageSwitch>(name, r.owner, r.kind, 6);
    case PartPaneKind::EffectsRack:
        return new LoggedPane<PlaceholderRackPane>(name, r.owner);
    default:
        return new LoggedPane<PlaceholderPartPane>(name, r.owner, r.kind);
    }
}

// Registers loggedMaker for every kind while it lives.
struct LoggedMakers {
    explicit LoggedMakers(PaneLog& log)
    {
        PaneLog::current() = &log;
        for (int k = 0; k < int(PartPaneKind::Count); ++k)
            previous[k] = registerPartPaneMaker(PartPaneKind(k), loggedMaker);
    }
    ~LoggedMakers()
    {
        for (int k = 0; k < int(PartPaneKind::Count); ++k)
            registerPartPaneMaker(PartPaneKind(k), previous[k]);
        PaneLog::current() = nullptr;
    }
    PartPaneMakerFunction previous[int(PartPaneKind::Count)] = {};
};

// One part editor of part `part` in a headless frame of the window's size.
class EditorScope {
public:
    explicit EditorScope(int part = 0, void* patternHost = nullptr)
    {
        group.enabled = true;
        setup.part = part;
        setup.firstParameter = firstParameterOf(part);
        setup.engine = &engine;
        setup.pageGroup = &group;
        setup.x = kX;
        setup.y = kY;
        editor = patternHost ? new PartEditor(kX, kY, &window, productPartSetup(setup), patternHost)
                             : new ProductPartPane(kX, kY, &window, setup);
        if (editor->isBuilt()) {
            controller.frame()->addView(editor);
            editor->setController(&controller);
        }
        driver.reset(new kit::FrameDriver(controller.frame()));
    }
    ~EditorScope() { destroy(); }
    void destroy()
    {
        if (!editor)
            return;
        controller.frame()->removeView(editor, false);
        editor->forget();
        editor = nullptr;
    }
    // A pixel of the frame drawn whole as it is now.
    kit::Color pixelAt(int x, int y)
    {
        controller.frame()->drawAll();
        driver->idle();
        return driver->pixelAt(x, y);
    }
    std::int32_t P(int offset) const { return setup.firstParameter + offset; }

    StandInPart engine;
    PageGroup group;
    WindowStandIn window;
    PartEditorSetup setup;
    toolkittest::FrameController controller{kit::Rect(0, 0, 1160, 670)};
    PartEditor* editor = nullptr;
    std::unique_ptr<kit::FrameDriver> driver;
};

} // namespace petest
