/*
 * Gives a test two panes built from plain toggles: the editor asks them for its controls through
 * the face interfaces, and what it tells them stays in public fields for the test to read. Both
 * panes take position and owner from the PartPaneRequest, share one bitmap and delete their views
 * in their own destructors. A Registered object puts the two maker functions into the pane
 * registry, so it has to exist before the editor asks for these panes, and it puts the former
 * makers back when it ends.
 */
#pragma once
// Stand-ins for the part editor's custom control pane and Main page while their
// own folders are not built: clickable toggles for the thinning buttons, the mirror
// button, the patch name and the tuning indicator, a rename field that the test
// fills, and records of what the editor asked of them. Registered for one test.
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "PartEditorPaneFaces.h"
#include "PartPaneFactory.h"
#include "SenderControls.h"

#include <string>
#include <utility>
#include <vector>

namespace standinpanes {

constexpr std::int32_t kToggleBitmap = 6344;

// As a page of the editor, a pane covers the window.
inline void coverWindow(GOPane* pane)
{
    const kit::Rect area(0, 0, 1160, 670);
    pane->setViewSize(area, false);
    // The mouse area gets the same rectangle as the view, so that the toggles can be clicked
    // wherever they stand.
    pane->setMouseableArea(area);
}

class CustomPane : public PlaceholderPartPane, public CustomControlsFace {
public:
    explicit CustomPane(const PartPaneRequest& r) : PlaceholderPartPane(r.owner, r.kind), field_(-1, 0.0f)
    {
        coverWindow(this);
        kit::Bitmap* bitmap = BitmapCache::getBitmap(kToggleBitmap);
        for (int k = 0; k < 4; ++k) {
            // The four toggles stand 40 apart, at x 300, 340, 380 and 420 from the request's
            // corner; their tag -1 is no parameter's index.
            toggles_[k] = new ToggleButton(r.x + 300 + 40 * k, r.y + 300, this, -1, bitmap);
            addControl(toggles_[k]);
        }
    }
    // The mask keeps the index at 0 or 1, so an odd argument can't reach the mirror toggle at 2:
    // which = 2 gives toggle 0.
    kit::Control* thinningButton(int which) override { return toggles_[which & 1]; }
    kit::Control* mirrorButton() override { return toggles_[2]; }
    kit::Control* patchNameControl() override { return toggles_[3]; }
    // The field is a member of the pane, so the pointer lasts as long as the pane and must not be
    // deleted by the caller.
    kit::Control* renameField() override { return &field_; }
    // A null name is recorded as an empty string, because std::string can't be built from null.
    void openRenameField(const char* name) override { opened.push_back(name ? name : ""); }
    std::string renameText() const override { return typed; }
    void hideRenameField() override { ++hidden; }
    void periodic(float, float) override { ++periodicCalls; }
    // Reading a request clears it: after the test sets the flag, the first call returns true and
    // later ones false until it is set again.
    bool takeCustomPageRequest() override { return std::exchange(customPageRequest, false); }
    bool takeBackRequest() override { return std::exchange(backRequest, false); }
    void setParameter(std::int32_t index, float value) override
    {
        // Recorded before the base class sees it, so the list keeps each call in order whatever
        // the base does with the value.
        received.emplace_back(index, value);
        PlaceholderPartPane::setParameter(index, value);
    }
    ToggleButton* toggle(int k) const { return toggles_[k]; }
    ~CustomPane() override { deleteOwnedViews(); }

    std::vector<std::string> opened;
    std::string typed;
    int hidden = 0;
    int periodicCalls = 0;
    bool customPageRequest = false;
    bool backRequest = false;
    std::vector<std::pair<std::int32_t, float>> received;

private:
    ToggleButton* toggles_[4] = {};
    HiddenControl field_;
};

class MainPage : public PlaceholderPartPane, public PartMainPageFace {
public:
    explicit MainPage(const PartPaneRequest& r) : PlaceholderPartPane(r.owner, r.kind)
    {
        coverWindow(this);
        kit::Bitmap* bitmap = BitmapCache::getBitmap(kToggleBitmap);
        indicator_ = new ToggleButton(r.x + 300, r.y + 400, this, -1, bitmap);
        addControl(indicator_);
        for (int l = 0; l < 2; ++l) {
            // The glide toggles carry real parameter tags, 422 apart: with a first parameter of
            // 756 they are 773 for layer 0 and 1195 for layer 1.
            glide_[l] = new ToggleButton(r.x + 340 + 40 * l, r.y + 400, this, r.firstParameter + 17 + 422 * l, bitmap);
            addControl(glide_[l]);
        }
        // A control of the custom notice's tag: the notice must pass it by.
        notice_ = new ToggleButton(r.x + 420, r.y + 400, this, r.firstParameter + 4, bitmap);
        addControl(notice_);
        picture_ = new ToggleButton(r.x + 460, r.y + 400, this, -1, bitmap);
        addControl(picture_);
        for (int l = 0; l < 2; ++l) {
            info_[l] = new ToggleButton(r.x + 500 + 40 * l, r.y + 400, this, -1, bitmap);
            addControl(info_[l]);
        }
    }
    kit::Control* tuningIndicator() override { return indicator_; }
    kit::Control* glideToggle(int layer) override { return glide_[layer & 1]; }
    kit::Control* patchPicture() override { return picture_; }
    kit::Control* layerInfoButton(int layer) override { return info_[layer & 1]; }
    void showLayerName(int layer, const char* name) override { names[layer & 1] = name ? name : ""; }
    void showLayerPicture(int layer, LibraryItemRef* ref) override { pictured[layer & 1] = ref != nullptr; }
    ToggleButton* noticeControl() const { return notice_; }
    ~MainPage() override { deleteOwnedViews(); }

    std::string names[2];
    // Starts true, so that a false shows that the editor called showLayerPicture with a null item.
    bool pictured[2] = {true, true};

private:
    ToggleButton* indicator_ = nullptr;
    ToggleButton* glide_[2] = {};
    ToggleButton* notice_ = nullptr;
    ToggleButton* picture_ = nullptr;
    ToggleButton* info_[2] = {};
};

inline GOPane* makeCustomPane(const PartPaneRequest& r) { return new CustomPane(r); }
inline GOPane* makeMainPage(const PartPaneRequest& r) { return new MainPage(r); }

// Registers both stand-ins while it lives.
struct Registered {
    Registered()
        : custom(registerPartPaneMaker(PartPaneKind::CustomControls, makeCustomPane)),
          main(registerPartPaneMaker(PartPaneKind::PartSettings, makeMainPage))
    {
    }
    ~Registered()
    {
        registerPartPaneMaker(PartPaneKind::CustomControls, custom);
        registerPartPaneMaker(PartPaneKind::PartSettings, main);
    }
    PartPaneMakerFunction custom;
    PartPaneMakerFunction main;
};

} // namespace standinpanes
