#pragma once
// The layers' information panes of a part editor, built by the part pane
// factory's maker that installPartEditor registers, and the thinning page that
// the main window's layer sound-source pane takes from this library.
#include "PartEditorPaneFaces.h"
#include "PartPaneFactory.h"
#include "PatchInfoPane.h"

class TextLabel;

// A layer's information pane in the part editor: its information page shows the
// name of the layer's sound source, four sublayer labels and keeps the source's
// sublayer names and the path of its last load. It has two pages: the first shows
// nothing (the pane is closed and the layer page beneath takes the clicks), the
// second the pane with the view its switch or mode chose.
class PartLayerInfoPane : public PatchInfoPane, public LayerInfoFace {
public:
    static constexpr int kSublayerLabels = 4;
    PartLayerInfoPane(int x, int y, int layer, std::int32_t firstParameter, GOControlListener* listener,
                      RhEngine* engine, Index* index);

    void showInfoPage(int page) override;
    int infoPage() const override;
    void showSourceName(const char* name) override;
    std::string sourceName() const override;
    void showSublayerLabel(int k, const char* text) override;
    std::string sublayerLabel(int k) const override;
    void showSublayers(const std::vector<std::string>& names) override { sublayers_ = names; }
    const std::vector<std::string>& sublayers() const override { return sublayers_; }
    void setSourcePath(const char* path) override { path_ = path ? path : ""; }
    std::string sourcePath() const override { return path_; }
    void showSoundSource(std::int32_t typeStep, LibraryItemRef* ref, Index* index) override;
    void setInfoMode(int mode) override;
    // Closed, the pane lets nothing show through it, whatever the pages around it
    // make visible; only showInfoPage opens it.
    void setVisible(bool visible) override;
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    const char* getTypeName() const override { return "PartLayerInfoPane"; }

private:
    TextLabel* name_ = nullptr;
    TextLabel* sublayerLabels_[kSublayerLabels] = {};
    std::vector<std::string> sublayers_;
    std::string path_;
    bool open_ = false;
};

// The maker of PartPaneKind::PatchInfo: the layer's information pane at the
// request's place, over the setup's instrument index.
GOPane* makeLayerInfoPane(const PartPaneRequest& request);
// Registers the layer thinning page's maker with the main window's pages. Main
// thread, at start-up.
void installLayerThinningPage();
