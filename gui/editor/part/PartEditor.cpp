// The part editor's construction and destruction: the page tree, the header row, the
// layer mix strip and the inner page switches, built in a fixed order and taken down
// in a fixed order (a failed step takes down what was built, newest first).
#include "PartEditor.h"

#include "PartEditorDrops.h"

#include "Bitmap.h"
#include "BitmapButtons.h"
#include "DiagnosticsLog.h"
#include "EditorBitmaps.h"
#include "ImageControl.h"
#include "KnobCurves.h"
#include "KnobsAndFaders.h"
#include "LabelledComposites.h"
#include "ModMatrixPane.h"
#include "HorizSlider.h"
#include "PartLevelPanes.h"
#include "PopupMenu.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "SoundSourceBrowserPane.h"
#include "StepEnvelopePane.h"
#include "StripSwitches.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "WindowCaptions.h"

#include <cstdio>

int extendedModulation = 0;

namespace {

constexpr std::uint32_t kEditorLoadFlags = 0xDFFFFFFFu;
constexpr int kNameBarStep = 70;
constexpr int kPageStripStates = 6;
constexpr int kEffectsStripStates = 4;
const kit::Color kLayerCaptionColour(0, 0, 0, 0xC8);
const kit::Color kBlack(0, 0, 0, 255);

// Draws a background from a row below the part area's corner, so the window's strip
// above the part stays visible, while the pane keeps the window's corner: the panes
// of the part place their views in window coordinates.
void placeBackground(GOPane* pane, kit::Bitmap* bitmap, std::int32_t x, std::int32_t y, std::int32_t top)
{
    pane->setBackground(bitmap, x, y + top);
    const kit::Rect r(0, 0, x + bitmap->getWidth(), y + top + bitmap->getHeight());
    pane->setViewSize(r, false);
    pane->setMouseableArea(r);
}

} // namespace

// Registered for the window's idle calls: steps the hidden six-state switch of a layer
// while it is shown.
class PartEditor::CycleIdle : public IdleClient {
public:
    explicit CycleIdle(CycleSwitch* cycle) : cycle_(cycle) {}
    void idle() override
    {
        if (cycle_ && cycle_->isVisible())
            cycle_->advance();
    }

private:
    CycleSwitch* cycle_;
};

IdleClient* PartEditor::cycleSwitchIdle(int layer) const { return cycleIdle_[layer & 1]; }

PartEditor::PartEditor(std::int32_t x, std::int32_t y, GOControlListener* owner, const PartEditorSetup& setup,
                       void* patternHost)
    : PartEditorInterface(kPageStripStates, getBitmap(kPageStripId), x + 231, y + 117, owner, setup.firstParameter,
                          setup),
      P_(setup.firstParameter), engine_(setup.engine), pageGroup_(setup.pageGroup), drops_(new DropState(this))
{
    if (setup.stepwise) {
        // Built by buildNextStep, one step per call, from the window's idle calls.
        stepwise_ = true;
        buildX_ = x;
        buildY_ = y;
        patternHost_ = patternHost;
        return;
    }
    built_ = build(x, y, patternHost);
    if (!built_)
        unwindBuild();
    else
        showFirstFreeRoutingRows();
    unwind_.clear();
}

int PartEditor::buildNextStep()
{
    if (built_)
        return 0;
    if (!stepwise_)
        return -1;  // a construction that failed, or one already taken down
    if (!buildStep(nextStep_, buildX_, buildY_, patternHost_)) {
        stepwise_ = false;
        unwindBuild();
        unwind_.clear();
        joins_.clear();
        return -1;
    }
    if (++nextStep_ < kBuildSteps)
        return 1;
    built_ = true;
    unwind_.clear();
    showFirstFreeRoutingRows();
    return 0;
}

void PartEditor::joinPageGroup(PageSwitchPane* pane, std::int32_t group, std::int32_t lastPage,
                               std::int32_t firstPage)
{
    // A page switch of another part shows the same page in every member of its group:
    // an editor built in steps joins when it is whole, so none of that reaches it
    // half built.
    if (stepwise_ && !built_)
        joins_.push_back({pane, group, lastPage, firstPage});
    else
        PageGroup::addPane(pageGroup_, pane, group, lastPage, firstPage);
}

void PartEditor::unwindBuild()
{
    logMessage("PartEditor %d: a construction step failed, taking down what was built", int(P_));
    while (!unwind_.empty()) {
        std::function<void()> undo = std::move(unwind_.back());
        unwind_.pop_back();
        undo();
    }
    // The pages went with the panes.
    pages_.clear();
    currentPage_ = -1;
    titles_.clear();
}

void PartEditor::addPage(GOPane* page, const char* title)
{
    PartEditorInterface::addPage(page, title);
    titles_.push_back(title ? title : "");
}

const char* PartEditor::pageTitle(int page) const
{
    return page >= 0 && page < int(titles_.size()) ? titles_[size_t(page)].c_str() : nullptr;
}

PartPaneRequest PartEditor::paneRequest(PartPaneKind kind, int index, std::int32_t x, std::int32_t y,
                                        std::int32_t paneBase)
{
    PartPaneRequest request;
    request.kind = kind;
    request.index = index;
    request.x = x;
    request.y = y;
    request.owner = this;
    request.firstParameter = P_;
    request.paneBase = paneBase;
    request.engine = engine_;
    request.editor = this;
    request.setup = &setup();
    request.background = getBackground();
    return request;
}

bool PartEditor::makePane(GOPane*& field, PartPaneKind kind, int index, std::int32_t x, std::int32_t y,
                          std::int32_t paneBase)
{
    GOPane* pane = makePartPane(paneRequest(kind, index, x, y, paneBase));
    if (!pane) {
        logMessage("PartEditor %d: no %s pane", int(P_), partPaneKindName(kind));
        return false;
    }
    field = pane;
    onUnwind([this, &field] { dropPane(field); });
    return true;
}

template <class T>
bool PartEditor::makeTypedPane(T*& field, PartPaneKind kind, int index, std::int32_t x, std::int32_t y,
                               std::int32_t paneBase)
{
    GOPane* pane = nullptr;
    if (!makePane(pane, kind, index, x, y, paneBase))
        return false;
    // makePane's undo refers to its local; this one owns the typed field.
    unwind_.pop_back();
    T* typed = dynamic_cast<T*>(pane);
    if (!typed) {
        logMessage("PartEditor %d: the %s pane is not of the kind the editor needs", int(P_), partPaneKindName(kind));
        dropPane(pane);
        return false;
    }
    field = typed;
    onUnwind([this, &field] { dropTypedPane(field); });
    return true;
}

void PartEditor::dropPane(GOPane*& pane)
{
    if (!pane)
        return;
    GOPane* p = pane;
    pane = nullptr;
    // Every container of this editor that can hold a pane: the one it sits in and
    // those that keep it registered as a hidden page.
    GOPane* holders[] = {this,        sidePane_, effectsSwitch_, browserSwitch_, layerPageSwitch_, nameBar_,
                         layerEdit_[0] ? layerEdit_[0]->editPage() : nullptr,
                         layerEdit_[1] ? layerEdit_[1]->editPage() : nullptr};
    for (GOPane* holder : holders)
        if (holder && holder != p)
            holder->removeSubPane(p, true);
    if (auto* parent = dynamic_cast<GOPane*>(p->getParentView()))
        parent->removeSubPane(p, true);
    if (auto* pages = dynamic_cast<PageSwitchPane*>(p))
        PageGroup::removePane(pageGroup_, pages);
    p->forget();
}

void PartEditor::dropHeaderCaptions()
{
    for (kit::View* caption : headerCaptions_) {
        if (nameBar_)
            nameBar_->removeOwnedView(caption, false);
        caption->forget();
    }
    headerCaptions_.clear();
}

void PartEditor::releaseMainTabPages()
{
    // The pages are the tab pane's: out of the editor, deleted with the tab pane.
    for (GOPane** page : {&vorl_, &partSettings_}) {
        if (*page)
            removeSubPane(*page, true);
        *page = nullptr;
    }
}

template <class T>
void PartEditor::dropControl(GOPane* holder, T*& control)
{
    if (!control)
        return;
    T* c = control;
    control = nullptr;
    if (holder)
        holder->removeOwnedView(c, false);
    c->forget();
}

bool PartEditor::build(std::int32_t x, std::int32_t y, void* patternHost)
{
    for (int step = 0; step < kBuildSteps; ++step)
        if (!buildStep(step, x, y, patternHost))
            return false;
    return true;
}

// The construction in steps of a few milliseconds each: the window builds the panes
// of parts it does not show yet one step per idle call. The steps keep the order of
// the whole construction; each ends at a point where nothing is half made.
bool PartEditor::buildStep(int step, std::int32_t x, std::int32_t y, void* patternHost)
{
    switch (step) {
    case 0: {
        // 1. The page pane (the base) and the four inner panes.
        blankPage_ = new GOPane(nullptr, -1);
        browserSwitch_ = new PageSwitchPane(nullptr, -1, 0);
        blankSwitchPage_ = new GOPane(nullptr, -1);
        layerPageSwitch_ = new PageSwitchPane(nullptr, -1, 0);
        onUnwind([this] {
            dropTypedPane(layerPageSwitch_);
            dropPane(blankSwitchPage_);
            dropTypedPane(browserSwitch_);
            dropPane(blankPage_);
        });

        // 2. State.
        if (engine_)
            engine_->setLoadFlags(kEditorLoadFlags);
        extendedModulation = 0;

        // 3. Registration with the engine and the page group.
        if (engine_) {
            engine_->addParameterListener(this, 0, 0);
            listening_ = true;
            onUnwind([this] {
                engine_->removeParameterListener(this, 0);
                listening_ = false;
            });
        }
        joinPageGroup(this, kPartEditorGroup, 9, 0);
        onUnwind([this] { PageGroup::removePane(pageGroup_, this); });

        // 4. The editor hears its own page switches.
        setPageListener(this);
        onUnwind([this] { setPageListener(nullptr); });

        // 5. The side page pane: empty on page 0, the layer mix strip on page 1.
        sidePane_ = new TwoPagePane(this, -1);
        onUnwind([this] { dropTypedPane(sidePane_); });
        addSubPane(sidePane_);

        // 6. The layers' information panes, then the part background.
        for (int l = 0; l < 2; ++l) {
            if (!makePane(patchInfo_[l], PartPaneKind::PatchInfo, l, x + 56, y + 130, P_ + 7 + 422 * l))
                return false;
            addSubPane(patchInfo_[l]);
        }
        placeBackground(this, getBitmap(kPartBackgroundId), x, y, kPartBackgroundTop);
        {
            // Like every page of the window, the editor covers the window.
            const kit::Rect area(0, 0, kFullWidth, kHeight);
            setViewSize(area, false);
            setMouseableArea(area);
        }

        // 7. The labelled layer buttons (they join the side pane in step 20).
        static const char* const kLayerLetters[2] = {"A", "B"};
        for (int l = 0; l < 2; ++l) {
            layerButton_[l] = new LabelledToggleButton(x + 322 + 225 * l, y + 556, this, P_ + kLayerOnOffset[l],
                                                       getBitmap(6200 + l), 12, 12, kLayerLetters[l], 0);
            layerButton_[l]->caption->setFont(blackFont10);
            layerButton_[l]->caption->setFontColor(kLayerCaptionColour);
            onUnwind([this, l] { dropControl(sidePane_, layerButton_[l]); });
        }

        // 8. The part-level panes.
        if (!makePane(layerBackground_, PartPaneKind::LayerBackground, 0, x, y, P_))
            return false;
        if (!makePane(nameBar_, PartPaneKind::PartNameBar, 0, x, y, P_))
            return false;
        addSubPane(nameBar_);

        // 9. The velocity pane (page "Vel" in step 17).
        if (!makePane(velocity_, PartPaneKind::VelocityPresets, 0, x, y, P_ + 2514))
            return false;

        // 10. The name bar row: every 70 units from x + 265, mouse areas 18 x 12 from 5
        // units left of the control.
        auto rowPlace = [&](kit::Control* control, int k) {
            const double cx = x + 265 + kNameBarStep * k;
            control->setMouseableArea(kit::Rect(cx - 5, y + 140, cx + 13, y + 152));
            nameBar_->addControl(control);
        };
        kit::Bitmap* rowToggle = getBitmap(6344);
        vorlToggle_ = new ToggleButton(x + 265, y + 145, this, P_ + kVorlOnOffset, rowToggle);
        vorlToggle_->setVisible(false);
        rowPlace(vorlToggle_, 0);
        onUnwind([this] { dropControl(nameBar_, vorlToggle_); });
        disabledToggle_ = new ToggleButton(x + 335, y + 145, this, -1, rowToggle);
        disabledToggle_->setMouseEnabled(false);
        // It stands for no parameter and the row has no caption for it: a lamp that is
        // always off and says nothing stays out of sight, keeping its place in the row.
        disabledToggle_->setVisible(false);
        rowPlace(disabledToggle_, 1);
        onUnwind([this] { dropControl(nameBar_, disabledToggle_); });
        for (int l = 0; l < 2; ++l) {
            const double cx = x + 405 + kNameBarStep * l;
            cycle_[l] = new CycleSwitch(cx, y + 145, 6, getBitmap(6420), this, -1);
            cycle_[l]->setVisible(false);
            rowPlace(cycle_[l], 2 + l);
            cycleIdle_[l] = new CycleIdle(cycle_[l]);
            addIdleClient(cycleIdle_[l]);
            onUnwind([this, l] {
                removeIdleClient(cycleIdle_[l]);
                delete cycleIdle_[l];
                cycleIdle_[l] = nullptr;
                dropControl(nameBar_, cycle_[l]);
            });
            layerToggle_[l] = new ToggleButton(cx, y + 145, this, P_ + kLayerOnOffset[l], rowToggle);
            rowPlace(layerToggle_[l], 2 + l);
            onUnwind([this, l] { dropControl(nameBar_, layerToggle_[l]); });
        }
        bypass_ = new TriStateButton(x + 545, y + 145, this, P_ + kBypassOffset, getBitmap(6400));
        rowPlace(bypass_, 4);
        onUnwind([this] { dropControl(nameBar_, bypass_); });
        arpToggle_ = new ToggleButton(x + 615, y + 145, this, P_ + kArpOnOffset, rowToggle);
        rowPlace(arpToggle_, 5);
        onUnwind([this] { dropControl(nameBar_, arpToggle_); });
        placeCaptions(nameBar_, CaptionSet::PartHeader, x, y, &headerCaptions_);
        onUnwind([this] { dropHeaderCaptions(); });
        return true;
    }
    case 1: {
        // 11. Pages "Vorl" and "Main".
        mainTab_ = new PartMainTabPane(paneRequest(PartPaneKind::Vorl, 0, x, y, P_));
        onUnwind([this] {
            releaseMainTabPages();
            if (mainTab_)
                mainTab_->forget();
            mainTab_ = nullptr;
        });
        if (!mainTab_->isComplete()) {
            logMessage("PartEditor %d: no Vorl or Main page", int(P_));
            return false;
        }
        vorl_ = mainTab_->vorlPane();
        partSettings_ = mainTab_->settingsPane();
        addPage(vorl_, "Vorl");
        addPage(partSettings_, "Main");
        return true;
    }
    case 2: {
        // 12. The custom control pane (page "Custom" in step 19).
        if (!makePane(custom_, PartPaneKind::CustomControls, 0, x, y, P_ + 2552))
            return false;

        // 13. The layers.
        if (!makePane(lfoSelector_, PartPaneKind::LfoSelector, 0, x, y, P_ + 2169))
            return false;
        layerMenu_ = new PopupMenu(698, 10, this, -1, false, false, 0, 72);
        PopupMenu::applyStandardLook(layerMenu_, themeColors[0], false);
        layerMenu_->setFontColor(kBlack);
        for (char letter : {'A', 'B'}) {
            char text[16];
            std::snprintf(text, sizeof text, "Layer %c", letter);
            layerMenu_->addEntry(text);
        }
        onUnwind([this] {
            if (layerMenu_ && layerMenu_->getParentView())
                if (auto* holder = dynamic_cast<GOPane*>(layerMenu_->getParentView()))
                    holder->removeOwnedView(layerMenu_, false);
            dropControl(nullptr, layerMenu_);
        });
        return true;
    }
    case 3:
    case 4: {
        // Layer A's panes at step 3, layer B's at step 4.
        const int l = step - 3;
        const std::int32_t B = P_ + 7 + 422 * l;
        if (!makePane(modMatrix_[l], PartPaneKind::ModMatrix, l, 0, 0, P_) ||
            !makePane(routing_[l], PartPaneKind::ModRoutingHost, l, x, y, P_) ||
            !makeTypedPane(envelopeSelector_[l], PartPaneKind::EnvelopeSelector, l, x, y, B))
            return false;
        joinPageGroup(envelopeSelector_[l], kEnvelopeGroup, -1, 0);
        if (!makeTypedPane(layerEdit_[l], PartPaneKind::LayerEdit, l, x, y, B))
            return false;
        LayerEditFace* edit = layerEdit_[l];
        if (l == 0) {
            if (auto* sources = dynamic_cast<SoundSourceBrowserPane*>(edit->soundSourceBrowser()))
                sources->addLayerMenu(layerMenu_);
            else if (GOPane* browser = edit->soundSourceBrowser())
                browser->addControl(layerMenu_);
        }
        if (GOPane* page = edit->editPage())
            page->addSubPane(envelopeSelector_[l]);
        edit->setPageListener(this);
        joinPageGroup(edit, kLayerEditGroup, -1, 0);
        if (PageSwitchPane* mode = edit->modePageSwitch()) {
            joinPageGroup(mode, kModeSwitchGroup, -1, 0);
            onUnwind([this, mode] { PageGroup::removePane(pageGroup_, mode); });
            mode->showPage(0, false);
        }
        // The layer's large modulation page shows and keeps the same LFO and envelope
        // presets as the selectors and the layer's Env page.
        if (auto* matrix = dynamic_cast<ModMatrixPane*>(modMatrix_[l]))
            matrix->linkPresets(lfoSelector_, envelopeSelector_[l],
                                dynamic_cast<StepEnvelopePane*>(edit->envelopeEditor()));
        return true;
    }
    case 5: {
        // 14. Pages "A" and "B".
        addPage(layerEdit_[0], "A");
        addPage(layerEdit_[1], "B");

        // 15. Effects: its own switch over the four racks.
        effectsSwitch_ = new SwitchedPagePane(kEffectsStripStates, getBitmap(kEffectsStripId), x + 301, y + 171, this, -1,
                                              nullptr);
        onUnwind([this] { dropTypedPane(effectsSwitch_); });
        effectsSwitch_->setPageListener(this);
        addPage(effectsSwitch_, "Effects");
        joinPageGroup(effectsSwitch_, kEffectsGroup, 2, 1);
        struct RackRow {
            const char* title;
            std::int32_t base;
            std::int32_t slider;
            std::int32_t image;
            std::int32_t toggle;
        };
        const RackRow rows[4] = {{"Aux", 2404, 2505, 8205, -1},
                                 {"A", 205, 274, 8204, 275},
                                 {"B", 627, 696, 8204, 697},
                                 {"Comm", 2335, 2506, 8204, -1}};
        for (int r = 0; r < 4; ++r) {
            if (!makePane(racks_[r], PartPaneKind::EffectsRack, r, x + 23, y + 109, P_ + rows[r].base))
                return false;
            GOPane* rack = racks_[r];
            placeBackground(rack, getBitmap(kRackBackgroundId), x, y, kPartBackgroundTop);
            // The slots' arrows lie right of the rack's picture: the pane reaches to the
            // window's right edge, so that they lie inside it.
            if (kit::Rect area = rack->getViewSize(); area.right < kFullWidth) {
                area.right = kFullWidth;
                rack->setViewSize(area, false);
                rack->setMouseableArea(area);
            }
            auto* idleSource = dynamic_cast<RackIdleSource*>(rack);
            if (idleSource && (rackIdle_[r] = idleSource->rackIdleClient())) {
                addIdleClient(rackIdle_[r]);
                onUnwind([this, r] {
                    removeIdleClient(rackIdle_[r]);
                    rackIdle_[r] = nullptr;
                });
            }
            rackSlider_[r] = new HorizSlider(x + 728, y + 160, this, P_ + rows[r].slider, 0, 8, 1, nullptr, 8414, 8423, 0,
                                             x, y, 68, getBitmap(8415), getBitmap(8424));
            if (r == 1 || r == 2)
                rackSlider_[r]->setDefaultValue(0.0f);
            rack->addControl(rackSlider_[r]);
            onUnwind([this, r] { dropControl(racks_[r], rackSlider_[r]); });
            // Above the send slider, clear of the first slot's frame, whose top line runs
            // at y + 207.
            rackImage_[r] = new ImageControl(x + 740, y + 116, getBitmap(rows[r].image), nullptr, -1);
            rackImage_[r]->setMouseEnabled(false);
            rack->addControl(rackImage_[r]);
            onUnwind([this, r] { dropControl(racks_[r], rackImage_[r]); });
            if (rows[r].toggle >= 0) {
                ToggleButton*& toggle = rackToggle_[r - 1];
                toggle = new ToggleButton(x + 668, y + 167, this, P_ + rows[r].toggle, getBitmap(kAuxToggleId));
                rack->addControl(toggle);
                onUnwind([this, r] { dropControl(racks_[r], rackToggle_[r - 1]); });
            }
            effectsSwitch_->addPage(rack, rows[r].title);
        }
        return true;
    }
    case 6: {
        // 16. The arpeggiator, or the blank page beside a pattern editor.
        if (!patternHost) {
            if (!makePane(arpeggiator_, PartPaneKind::Arpeggiator, 0, x, y, P_ + 2637))
                return false;
            addPage(arpeggiator_, "Arp");
        } else {
            addPage(blankPage_, "NoArp");
        }

        // 17. The velocity page with each layer's on toggle and velocity knobs.
        addPage(velocity_, "Vel");
        for (int l = 0; l < 2; ++l) {
            const std::int32_t dx = 549 * l;
            const std::int32_t layer = 422 * l;
            velocityToggle_[l] = new ToggleButton(x + 139 + dx, y + 335, this, P_ + kLayerOnOffset[l],
                                                  getBitmap(kLayerToggleIds[l]));
            velocity_->addControl(velocityToggle_[l]);
            onUnwind([this, l] { dropControl(velocity_, velocityToggle_[l]); });
            ampVelocity_[l] = new BitmapKnob(x + 154 + dx, y + 383, this, P_ + 186 + layer, nullptr, getBitmap(kKnobId),
                                             nullptr, 0, 0);
            velocity_->addControl(ampVelocity_[l]);
            onUnwind([this, l] { dropControl(velocity_, ampVelocity_[l]); });
            filterVelocity_[l] = new BitmapKnob(x + 154 + dx, y + 459, this, P_ + 290 + layer, nullptr,
                                                getBitmap(kKnobId), nullptr, 0, 0);
            velocity_->addControl(filterVelocity_[l]);
            onUnwind([this, l] { dropControl(velocity_, filterVelocity_[l]); });
        }
        return true;
    }
    case 7: {
        // 18. Pattern and keymap pages, the patch browser.
        if (patternHost) {
            if (!makePane(patternEditor_, PartPaneKind::PatternEditor, 0, x + 100, y + 190, P_))
                return false;
            addPage(patternEditor_, "Pattern");
            if (!makePane(keymap_, PartPaneKind::KeymapPresets, 0, x, y + 120, P_))
                return false;
            addPage(keymap_, "Keymap");
        } else {
            addPage(blankPage_, "NoPattern");
            addPage(blankPage_, "NoKey");
        }
        logMessage("    Before constructiong Part Browser pane");
        if (!makePane(patchBrowser_, PartPaneKind::PatchBrowser, 0, x, y, P_))
            return false;
        addPage(blankPage_, "Browser");
        return true;
    }
    case 8: {
        // 19. The browser page's switch and the layer page switch.
        layerPageSwitch_->addPage(modMatrix_[0], nullptr);
        layerPageSwitch_->addPage(modMatrix_[1], nullptr);
        layerPageSwitch_->showPage(0, false);
        addSubPane(browserSwitch_);
        browserSwitch_->addPage(blankSwitchPage_, nullptr);
        browserSwitch_->addPage(patchBrowser_, nullptr);
        browserSwitch_->addPage(layerPageSwitch_, nullptr);
        browserSwitch_->showPage(kPatchBrowserPage, false);
        addPage(custom_, "Custom");

        // 20. The layer mix strip on the side pane.
        SliderArguments mix;
        mix.handleId = 8412;
        mix.trackId = 8426;
        mix.highlightHandle = getBitmap(8413);
        mix.backgroundX = x;
        mix.backgroundY = y;
        mix.trackLength = 108;
        for (int l = 0; l < 2; ++l) {
            sidePane_->addControl(layerButton_[l]);
            if (l == 1) {
                linkToggle_ = new ToggleButton(x + 434, y + 545, this, P_ + kLinkVoicesOffset, getBitmap(6204));
                kit::Rect area = linkToggle_->getViewSize();
                area.left -= 5;
                area.right += 5;
                area.top -= 10;
                area.bottom += 10;
                linkToggle_->setMouseableArea(area);
                sidePane_->addControl(linkToggle_);
                onUnwind([this] { dropControl(sidePane_, linkToggle_); });
            }
            mixSlider_[l] = new LabelledHorizSlider(x + 268 + 225 * l, y + 517, this, P_ + kLayerLevelOffset[l], mix, 1,
                                                    0, 12);
            mixSlider_[l]->setDefaultValue(unityGainKnob());
            mixSlider_[l]->setValue(unityGainKnob());
            sidePane_->addControl(mixSlider_[l]);
            onUnwind([this, l] { dropControl(sidePane_, mixSlider_[l]); });
        }

        // 22. The patch browser's save pane; the effects page opens on "Comm".
        if (!makePane(savePane_, PartPaneKind::SavePane, 0, x, y, P_))
            return false;
        addSubPane(savePane_);
        effectsSwitch_->showPage(3, false);

        // 23. The parameter menu tree for the custom control pane.
        shareParameterMenu();
        return true;
    }
    default:
        break;
    }
    // The last step: the panes join their page groups.
    for (const Join& join : joins_)
        PageGroup::addPane(pageGroup_, join.pane, join.group, join.lastPage, join.firstPage);
    joins_.clear();
    return true;
}

PartEditor::~PartEditor()
{
    // 0. No drop job reaches the editor from here on; the captions placed beside the
    // pages' controls leave their panes, which would not delete them.
    drops_->finish();
    for (kit::View* caption : controlCaptions_) {
        if (kit::View* holder = caption->getParentView()) {
            if (auto* pane = dynamic_cast<GOPane*>(holder))
                pane->removeOwnedView(caption, false);
            else if (auto* parent = dynamic_cast<kit::Container*>(holder))
                parent->removeView(caption, false);
            caption->forget(); // the pane's reference
        }
        caption->forget(); // the editor's own
    }
    controlCaptions_.clear();

    // 1. The faces are the editor's own again: nothing reports to it any more.
    setPageListener(nullptr);
    if (effectsSwitch_)
        effectsSwitch_->setPageListener(nullptr);
    for (LayerEditFace* edit : layerEdit_)
        if (edit)
            edit->setPageListener(nullptr);

    // 2. Out of the page group.
    PageGroup::removePane(pageGroup_, this);
    for (LayerEditFace* edit : layerEdit_)
        if (edit) {
            PageGroup::removePane(pageGroup_, edit);
            if (PageSwitchPane* mode = edit->modePageSwitch())
                PageGroup::removePane(pageGroup_, mode);
        }

    // 3. The main tab's pages and the hidden Vorl toggle.
    if (mainTab_) {
        releaseMainTabPages();
        mainTab_->forget();
        mainTab_ = nullptr;
    }
    dropControl(nameBar_, vorlToggle_);
    dropHeaderCaptions();

    // 4. Idle clients and name-bar controls, alternately.
    auto dropCycle = [this](int l) {
        if (cycleIdle_[l]) {
            removeIdleClient(cycleIdle_[l]);
            delete cycleIdle_[l];
            cycleIdle_[l] = nullptr;
        }
        dropControl(nameBar_, cycle_[l]);
    };
    auto dropRack = [this](int r) {
        if (rackIdle_[r]) {
            removeIdleClient(rackIdle_[r]);
            rackIdle_[r] = nullptr;
        }
        dropPane(racks_[r]);
    };
    dropCycle(0);
    dropControl(nameBar_, disabledToggle_);
    dropCycle(1);
    dropControl(nameBar_, layerToggle_[0]);
    dropRack(3);
    dropControl(nameBar_, layerToggle_[1]);
    dropRack(0);
    dropControl(nameBar_, bypass_);
    dropRack(1);
    dropControl(nameBar_, arpToggle_);
    dropRack(2);

    // 5. No more engine notices.
    if (listening_ && engine_)
        engine_->removeParameterListener(this, 0);
    listening_ = false;

    // 6. Each layer's panes and controls.
    for (int l = 0; l < 2; ++l) {
        dropPane(modMatrix_[l]);
        dropPane(routing_[l]);
        if (layerMenu_ && layerEdit_[l] && layerMenu_->getParentView() == layerEdit_[l]->soundSourceBrowser())
            layerEdit_[l]->soundSourceBrowser()->removeOwnedView(layerMenu_, false);
        dropTypedPane(layerEdit_[l]);
        dropTypedPane(envelopeSelector_[l]);
        dropControl(velocity_, velocityToggle_[l]);
        dropControl(velocity_, ampVelocity_[l]);
        dropControl(velocity_, filterVelocity_[l]);
        dropControl(racks_[1 + l], rackSlider_[1 + l]);
        dropControl(racks_[1 + l], rackImage_[1 + l]);
        dropControl(racks_[1 + l], rackToggle_[l]);
    }

    // 7. The rest.
    dropControl(nullptr, layerMenu_);
    dropPane(lfoSelector_);
    dropPane(nameBar_);
    dropPane(layerBackground_);
    dropPane(arpeggiator_);
    dropPane(patternEditor_);
    dropPane(keymap_);
    dropPane(velocity_);
    dropPane(custom_);
    dropPane(savePane_);
    for (int r : {3, 0}) {
        dropControl(racks_[r], rackSlider_[r]);
        dropControl(racks_[r], rackImage_[r]);
    }
    // The side pane deletes what its content page holds: the strip's controls leave it
    // first and go after it, in their own order.
    if (sidePane_)
        for (kit::View* v : {static_cast<kit::View*>(layerButton_[0]), static_cast<kit::View*>(mixSlider_[0]),
                             static_cast<kit::View*>(layerButton_[1]), static_cast<kit::View*>(linkToggle_),
                             static_cast<kit::View*>(mixSlider_[1])})
            if (v)
                sidePane_->removeOwnedView(v, false);
    dropTypedPane(sidePane_);
    dropControl(nullptr, layerButton_[0]);
    dropControl(nullptr, mixSlider_[0]);
    dropControl(nullptr, layerButton_[1]);
    dropControl(nullptr, linkToggle_);
    dropControl(nullptr, mixSlider_[1]);
    dropTypedPane(effectsSwitch_);
    dropPane(patchBrowser_);
    for (GOPane*& info : patchInfo_)
        dropPane(info);

    // 8. The inner panes; the page pane base goes last.
    dropTypedPane(layerPageSwitch_);
    dropPane(blankSwitchPage_);
    dropTypedPane(browserSwitch_);
    dropPane(blankPage_);
}
