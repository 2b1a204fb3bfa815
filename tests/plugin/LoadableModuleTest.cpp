// The loadable module as hosts find it: a bundle folder with its property list
// and resources, a shared object exporting only the entry points, and a
// plug-in whose classes stay its own even inside a process that has classes of
// the same names (this test program has them all).
#include "EditorTestSupport.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "VstHost.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const std::string kModule = BRASTEL_MODULE;

std::string bundleFolder() { return kModule.substr(0, kModule.rfind("/Contents/")); }

std::string run(const std::string& command)
{
    std::string out;
    brastel::test::runCommand(command + " 2>&1", &out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// An editor whose rectangle no product editor has.
class WideTestEditor : public TestEditor {
public:
    explicit WideTestEditor(VstEngineAdaptor* plugin) : TestEditor(plugin) { rect_.right = 2000; }
};

PluginEditor* makeTestEditor(VstEngineAdaptor* plugin) { return new WideTestEditor(plugin); }

} // namespace

TEST(LoadableModule, LivesInABundleFolderWithItsVersionAndResources)
{
    ASSERT_EQ(kModule.substr(kModule.size() - std::strlen("Brastel.vst/Contents/x86_64-linux/Brastel.so")),
              "Brastel.vst/Contents/x86_64-linux/Brastel.so");
    struct stat s;
    EXPECT_EQ(::stat((bundleFolder() + "/Contents/Resources").c_str(), &s), 0);
    EXPECT_TRUE(S_ISDIR(s.st_mode));
    // python3's property-list reader and the system's own bundle look-up agree.
    EXPECT_EQ(run("/usr/bin/python3 -c \"import plistlib, sys; d = plistlib.load(open(sys.argv[1], 'rb')); "
                  "print(d['CFBundleExecutable'], d['CFBundleVersion'])\" '" +
                  bundleFolder() + "/Contents/Info.plist'"),
              "Brastel " BRASTEL_PROJECT_VERSION);
    SimpleString version;
    EXPECT_EQ(bundleVersion(bundleFolder().c_str(), version), 1);
    EXPECT_STREQ(version.text(), BRASTEL_PROJECT_VERSION);
}

TEST(LoadableModule, ExportsOnlyItsEntryPoints)
{
    EXPECT_EQ(run("nm -D --defined-only '" + kModule + "' | awk '{print $3}' | sort | tr '\\n' ' '"),
              "VSTPluginMain main ");
}

TEST(LoadableModule, AHostLoadsTheInstrumentAndItsClassesStayItsOwn)
{
    // The module's plug-in takes its editor from the module's own factory, never
    // from this program's, which answers a rectangle of its own.
    setPluginEditorFactory(makeTestEditor);
    VstHost host;
    const bool loaded = host.load(kModule.c_str());
    setPluginEditorFactory(nullptr);
    ASSERT_TRUE(loaded) << host.error();
    const AEffect* e = host.effect();
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 16);
    EXPECT_EQ(e->numParams, 512);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->flags, kVstFlagHasEditor | kVstFlagProgramChunks | kVstFlagCanReplacing | kVstFlagIsSynth);
    VstEditorRect* rect = nullptr;
    ASSERT_EQ(host.dispatch(kPluginEditorGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1160);
    EXPECT_EQ(rect->bottom - rect->top, 670);
    EXPECT_EQ(e->uniqueID, 0x5665786F);
    EXPECT_EQ(host.effectName(), "Brastel");
    EXPECT_EQ(host.vendorString(), "Quillmont");
    EXPECT_EQ(host.dispatch(kPluginCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 1);
    VstPinProperties pin{};
    ASSERT_EQ(host.dispatch(kPluginGetOutputProperties, 15, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Brastel H");
    EXPECT_EQ(host.dispatch(kPluginGetOutputProperties, 16, 0, &pin), 0);
    EXPECT_EQ(host.effect()->getParameter(host.effect(), 7), 0.1f);
    EXPECT_EQ(host.parameterName(7), "7");

    // A second instance in the same process is a plug-in of its own.
    VstHost second;
    ASSERT_TRUE(second.load(kModule.c_str())) << second.error();
    EXPECT_NE(second.effect(), host.effect());
    EXPECT_NE(second.effect()->object, host.effect()->object);
    host.startPlaying(44100.0f, 256);
    second.startPlaying(48000.0f, 128);
    float left[256] = {}, right[256] = {};
    float* outputs[16];
    float scratch[14][256];
    outputs[0] = left;
    outputs[1] = right;
    for (int i = 0; i < 14; ++i)
        outputs[i + 2] = scratch[i];
    host.processReplacing(nullptr, outputs, 256);
    second.processReplacing(nullptr, outputs, 128);
    second.unload();
    host.processReplacing(nullptr, outputs, 256);
}
