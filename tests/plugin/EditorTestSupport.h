#pragma once
// The product's editor as far as the frame base needs one (the window is one
// pane that records what reaches it), for the tests of the base and of the
// plug-in that announces and opens it.
#include "PluginEditorBase.h"
#include "PooledStringList.h"

#include <array>
#include <string>
#include <vector>

namespace {

struct Shown {
    int index;
    std::string text;
    bool learned;
    bool emphasis;
};

class RecordingPane : public EditorTopPane {
public:
    bool onKey(kit::KeyCode&, bool) override { return true; }
    void setControlValue(std::int32_t tag, float value, std::int32_t index) override
    {
        values.push_back({tag, value});
        (void)index;
    }
    void showValue(std::int32_t index, const char* text, bool learned, bool emphasis) override
    {
        shown.push_back({index, text, learned, emphasis});
    }
    std::int32_t idleQuery() override { return 0; }
    void editorClosing() override
    {
        ++closings;
        if (recyclingSeen)
            recyclingSeen->push_back(stringRecyclingEnabled.load());
    }
    void specialValue(std::int32_t tag, float value) override { specials.push_back({tag, value}); }
    std::vector<std::pair<int, float>> values;
    std::vector<Shown> shown;
    std::vector<std::pair<int, float>> specials;
    int closings = 0;
    // Whether the string pool took strings back when the editor closed.
    std::vector<bool>* recyclingSeen = nullptr;
};

// The product's editor as far as the base needs one: the window is one pane.
class TestEditor : public PluginEditorBase {
public:
    explicit TestEditor(VstEngineAdaptor* effect) : PluginEditorBase(effect, 1160, 670) {}
    bool open(void* parent) override
    {
        openFrame(parent, rect_);
        pane = new RecordingPane;
        setTopPane(pane);
        afterOpen();
        return true;
    }
    void refresh(int index, int flag, int part) override { refreshes.push_back({index, flag, part}); }
    void batchHook(int flag) override { batches.push_back(flag); }
    RecordingPane* pane = nullptr;
    std::vector<std::array<int, 3>> refreshes;
    std::vector<int> batches;
};

} // namespace
