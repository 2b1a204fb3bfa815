#pragma once
// What the part editor asks of the panes other folders build, beyond their pane
// operations: the custom control pane's buttons and requests, the Main page's
// indicator, toggles and layer names, and a layer information pane's texts. A
// pane takes a face by deriving from it; the editor finds it with dynamic_cast,
// so a pane without one (a placeholder) is simply passed by. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

class LibraryItemRef;
class Index;

namespace kit {
class Control;
}

// The custom control pane (page "Custom").
class CustomControlsFace {
public:
    virtual ~CustomControlsFace() = default;
    // The two thinning buttons: 0 the first (T1), 1 the second (T2).
    virtual kit::Control* thinningButton(int which) = 0;
    // The button that mirrors the Main page's glide toggle.
    virtual kit::Control* mirrorButton() { return nullptr; }
    // The button that brings the patch browser.
    virtual kit::Control* browserButton() { return nullptr; }
    // The two back controls: 0 also brings the patch browser, 1 does not.
    virtual kit::Control* backControl(int which) { (void)which; return nullptr; }
    // The patch name the pane shows, and the field that renames the patch: opened
    // over the name with the current name, its text read when it reports.
    virtual kit::Control* patchNameControl() { return nullptr; }
    virtual kit::Control* renameField() { return nullptr; }
    virtual void openRenameField(const char* name) { (void)name; }
    virtual std::string renameText() const { return std::string(); }
    virtual void hideRenameField() {}
    // The periodic call with the part's levels.
    virtual void periodic(float left, float right) { (void)left; (void)right; }
    // The pane's requests since the last call (each answered once): show the
    // custom controls page; go back to the page shown before.
    virtual bool takeCustomPageRequest() { return false; }
    virtual bool takeBackRequest() { return false; }
    // The part's parameter menu tree (XML "menu" elements) the pane offers for
    // routing a control; each pane keeps its own copy.
    virtual void setParameterMenuText(const std::string& text) { (void)text; }
    virtual std::string parameterMenuText() const { return std::string(); }
    // The part editor was built ahead of its first show and is now wired in: the pane
    // takes up what one made now reads at its construction (the part's controls and
    // skin again when the part was refreshed since, as a patch load does).
    virtual void catchUpAtFirstShow(bool refreshed) { (void)refreshed; }
    // Whether the pane shows the sound designer's panel, which takes the column of the
    // window where the part's own browser stands.
    virtual bool showsDesignerPanel() const { return false; }
};

// The part's Main page.
class PartMainPageFace {
public:
    virtual ~PartMainPageFace() = default;
    // The lamp that says the part plays another tuning than equal temperament.
    virtual kit::Control* tuningIndicator() { return nullptr; }
    virtual kit::Control* tuningFileMenu() { return nullptr; }
    // The layer's glide toggle, whose value the custom pane's mirror shows.
    virtual kit::Control* glideToggle(int layer) { (void)layer; return nullptr; }
    // The toggle that sets the glide of both layers at once (none: layer A's toggle
    // stands for it).
    virtual kit::Control* bothLayersGlideToggle() { return nullptr; }
    virtual kit::Control* velocityButton() { return nullptr; }
    // The patch's picture, and the button of each layer that shows its source's
    // information.
    virtual kit::Control* patchPicture() { return nullptr; }
    virtual kit::Control* layerInfoButton(int layer) { (void)layer; return nullptr; }
    // The layer's sound-source picture and name label.
    virtual kit::Control* layerPicture(int layer) { (void)layer; return nullptr; }
    virtual void showLayerName(int layer, const char* name) { (void)layer; (void)name; }
    // Loads the source's picture into the layer's picture view; null clears it.
    virtual void showLayerPicture(int layer, LibraryItemRef* ref) { (void)layer; (void)ref; }
    virtual void periodic(float left, float right) { (void)left; (void)right; }
};

// A layer's information pane.
class LayerInfoFace {
public:
    virtual ~LayerInfoFace() = default;
    // Page 0 the settings, 1 the source information.
    virtual void showInfoPage(int page) = 0;
    virtual int infoPage() const = 0;
    // The name of the layer's sound source ("(empty)" without one).
    virtual void showSourceName(const char* name) = 0;
    virtual std::string sourceName() const = 0;
    // Sublayer label k (1 to 4) and the list of the source's sublayers.
    virtual void showSublayerLabel(int k, const char* text) = 0;
    virtual std::string sublayerLabel(int k) const = 0;
    virtual void showSublayers(const std::vector<std::string>& names) = 0;
    virtual const std::vector<std::string>& sublayers() const = 0;
    // The path a load of the layer used; empty for none.
    virtual void setSourcePath(const char* path) = 0;
    virtual std::string sourcePath() const = 0;
    // The view the pane shows for the source: 0 or 1 its first or second, 2 its
    // synth view; negative leaves the view.
    virtual void setInfoMode(int mode) { (void)mode; }
    // Shows the layer's sound source: a type step of 10000 (a sampled source) shows
    // its information text and picture from the index, other steps only set the
    // pane's buttons. The pane's picture view knows its default picture itself.
    virtual void showSoundSource(std::int32_t typeStep, LibraryItemRef* ref, Index* index)
    {
        (void)typeStep;
        (void)ref;
        (void)index;
    }
    virtual void periodic() {}
};

// Fills a modulation source menu for a layer of a part (without an "off" entry).
// The modulation library registers it at start-up; none leaves the menu empty.
class PopupMenu;
class RhEngine;
using ModSourceMenuFiller = void (*)(PopupMenu* menu, RhEngine* engine, int layer);
ModSourceMenuFiller setModSourceMenuFiller(ModSourceMenuFiller filler);
