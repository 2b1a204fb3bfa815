#pragma once
// What the editor benchmarks share: the product's plug-in started through its entry
// point by the test host, its editor open, in a fresh data folder that holds the
// factory files an installer puts there, with the bundle's bitmaps.
#include "../../support/BenchProcess.h"
#include "BitmapCache.h"
#include "Editor.h"
#include "VexoPlugin.h"
#include "VstHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace editorbench {

inline AEffect* productEntry(VstHostCallback host)
{
    installMainWindowEditor();
    return startVexoPlugin(host);
}

// Made at the first call of the process, removed when it exits.
inline const char* dataFolder()
{
    static char folder[512];
    static const bool made = [] {
        const std::string bundle = BRASTEL_BUNDLE_FOLDER;
        const std::string path = benchdata::factoryDataFolder("editor-bench", bundle, BRASTEL_TOOLS_FOLDER);
        std::snprintf(folder, sizeof folder, "%s", path.c_str());
        setResourceBundleIdentifier((bundle + "/Contents/Resources").c_str());
        BitmapCache::getBitmap(46000);
        return true;
    }();
    (void)made;
    return folder;
}

inline Editor* editorOf(VstHost& host)
{
    return dynamic_cast<Editor*>(static_cast<AudioEffectX*>(host.effect()->object)->getEditor());
}

// A fresh plug-in playing in blocks of the given size, its editor open.
struct OpenEditor {
    explicit OpenEditor(int block = 128)
    {
        dataFolder();
        if (!host.start(productEntry))
            std::abort();
        host.startPlaying(44100.0f, block);
        host.dispatch(kPluginEditorOpen, 0, 0, nullptr);
        editor = editorOf(host);
        window = editor ? editor->mainWindow() : nullptr;
        if (!window)
            std::abort();
    }
    ~OpenEditor() { host.dispatch(kPluginEditorClose); }
    VstHost host;
    Editor* editor = nullptr;
    MasterPane* window = nullptr;
};

} // namespace editorbench
