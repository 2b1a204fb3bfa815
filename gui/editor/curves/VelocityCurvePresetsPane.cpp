#include "VelocityCurvePresetsPane.h"

#include "Bitmap.h"
#include "DiagnosticsLog.h"
#include "IntArray.h"
#include "PartEditor.h"
#include "PartPaneFactory.h"
#include "PathTexts.h"
#include "PluginEditorBase.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "VelocityCurveEditPane.h"
#include "WindowCaptions.h"

namespace {

// The toolkit's accent text colour as 0xAARRGGBB.
std::uint32_t velocityPresetsAccent()
{
    const kit::Color& c = themeColors[0];
    return (std::uint32_t(c.alpha) << 24) | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) |
           std::uint32_t(c.blue);
}

GOPane* makeVelocityCurvePage(const PartPaneRequest& request)
{
    auto* pane = new VelocityCurvePresetsPane(request.x, request.y, request.background, request.owner,
                                              request.paneBase, request.engine, VelocityCurvePresetsPane::kFullLayout,
                                              velocityPresetsAccent(), nullptr, nullptr, nullptr, nullptr);
    // As a page of the part it keeps the window's corner, so that the part editor's
    // controls placed on it in window coordinates land where they are meant to, and
    // draws its background below the window's top strip, which stays shown above it.
    if (kit::Bitmap* background = request.background) {
        const std::int32_t top = request.y + PartEditor::kPartBackgroundTop;
        pane->setBackground(background, request.x, top);
        const kit::Rect area(0, 0, request.x + background->getWidth(), top + background->getHeight());
        pane->setViewSize(area, false);
        pane->setMouseableArea(area);
    }
    placeCaptions(pane, CaptionSet::VelocityPage, request.x, request.y);
    return pane;
}

} // namespace

VelocityCurvePresetsPane::VelocityCurvePresetsPane(std::int32_t x, std::int32_t y, kit::Bitmap* background,
                                                   GOControlListener* owner, std::int32_t base, RhEngine* engine,
                                                   std::int32_t layout, std::uint32_t fontColour,
                                                   VelocityCurveResetListener* resetListener,
                                                   kit::Bitmap* sliderBitmap1, kit::Bitmap* sliderBitmap2,
                                                   kit::Bitmap* sliderBitmap3)
    : GOPane(owner, base), presetListener_(this), engine_(engine), layout_(layout)
{
    const bool compact = layout == kCompactLayout;
    const double w = compact ? 134 : 250;
    setBackground(background, x, y);

    if (compact)
        curveEditor_ = new VelocityCurveEditPane(x + 50, y, 134, 110, this, base, resetListener, true, 0, x, y,
                                                 fontColour, nullptr, layout, sliderBitmap1, sliderBitmap2,
                                                 sliderBitmap3);
    else
        curveEditor_ = new VelocityCurveEditPane(x + 316, y + 209, 250, 250, this, base, resetListener, true, 0, x,
                                                 y, fontColour, nullptr, layout, sliderBitmap1, sliderBitmap2,
                                                 sliderBitmap3);
    addSubPane(curveEditor_);

    // X and Y have no control of their own: two holders off view keep their values.
    for (int k = 0; k < 2; ++k) {
        auto* holder = new WhiteTextLabel(-1000, -1000, nullptr, 30, 30);
        holder->setTag(base + k);
        holder->setVisible(false);
        valueHolders_[k] = holder;
        addControl(holder);
    }

    SimpleString folder;
    if (engine_)
        engine_->getDataFolder(folder);
    for (const char* part : {"Settings Library", "Presets", "Factory", "Velocity Curve"})
        appendPathComponent(folder, part);
    const double menuX = x + (compact ? 55 : 316);
    const double menuY = y + (compact ? 114 : 164);
    presetMenu_ = new ProtectedPresetMenu(menuX, menuY, &presetListener_, this, folder,
                                          SimpleString(kPresetExtension), true, true, true, kUndoLabel, true, 0, 40);
    addControl(presetMenu_);
    kit::Rect menuRect = presetMenu_->getViewSize();
    menuRect.right = menuRect.left + w;
    presetMenu_->setViewSize(menuRect, true);
    if (compact) {
        menuRect.right = menuRect.left + w - 14;
        presetMenu_->setViewSize(menuRect, true);
        presetMenu_->setFontColor(VelocityCurveEditPane::colourFromArgb(fontColour));
        presetMenu_->setStyle(presetMenu_->getStyle() & ~kit::kNoTextStyle);
        presetMenu_->setFixedLabel(kCompactLabel);
    }
    const kit::Rect shown = kit::Rect::ofSize(menuX, menuY, w - 8, 25);
    presetMenu_->setViewSize(shown, true);
    presetMenu_->setMouseableArea(shown);

    if (!compact) {
        noticeLabel_ = new WhiteTextLabel(x + 560, y + 164, this, 30, 30);
        // The way back to the Main page.
        noticeLabel_->showAsButton();
        addControl(noticeLabel_);
    }
}

VelocityCurvePresetsPane::~VelocityCurvePresetsPane()
{
    // The edit pane is a child container, not an owned view: it goes on its own.
    removeSubPane(curveEditor_, true);
    curveEditor_->forget();
    deleteOwnedViews();
}

void VelocityCurvePresetsPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    {
        VelocityUndoStep step(engine_, kChangeUndoToken);
        if (owner_)
            owner_->valueChanged(context, control);
    }
    // The menu names the preset it loaded; the compact menu keeps its own label.
    if (control && control == presetMenu_)
        keepCompactLabel();
}

void VelocityCurvePresetsPane::notifySubPanes(std::int32_t code)
{
    if (presetMenu_)
        presetMenu_->resetToPrompt();
    keepCompactLabel();
    GOPane::notifySubPanes(code);
}

void VelocityCurvePresetsPane::keepCompactLabel()
{
    if (layout_ == kCompactLayout && presetMenu_)
        presetMenu_->setFixedLabel(kCompactLabel);
}

void VelocityCurvePresetsPane::setParameter(std::int32_t index, float value)
{
    GOPane::setParameter(index, value);
    // The part's values come back here after a preset load, an undo or automation:
    // the handle and the drawn curve follow them.
    if (index >= 0 && ownsParameter(index))
        VelocityCurveEditPane::setVelocityParameter(curveEditor_, index - paneId_, nullptr, value);
}

bool VelocityCurvePresetsPane::savePresetFile(const char* path)
{
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    if (!synth || !path)
        return false;
    if (!synth->saveVelocityCurveFile(path, 0)) {
        logMessage("Velocity curve %s not written", path);
        return false;
    }
    return true;
}

void VelocityCurvePresetsPane::loadPresetFile(const char* path)
{
    VelocityUndoStep step(engine_, kLoadUndoToken);
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    if (synth && path) {
        // A curve the musician chose is read whatever the last patch load left in the
        // engine's load flags (without the values bit the file would be taken and
        // nothing read from it); the flags are given back after.
        const std::uint32_t flags = synth->getLoadFlags();
        synth->addLoadFlags(kLoadValues);
        if (!synth->loadVelocityCurveFile(path))
            logMessage("Velocity curve %s not read: no \"VelocityCurve\" document", path);
        synth->setLoadFlags(flags);
    }
    // The owner is told either way: it shows the part's values again. The editor reads
    // the listed parameters back at its next update, after this call has returned, so
    // the list outlives every pane: one process-wide union of the curve parameters of
    // all panes, filled on the main thread.
    static IntArray curveParameters;
    for (std::int32_t k = 0; k < 4; ++k)
        curveParameters.addUnique(paneId_ + k);
    HiddenControl request(kRefreshTag, 0.0f);
    request.setAttributePointer(kRefreshAttribute, this);
    request.setAttributePointer(PluginEditorBase::kParameterListAttribute, &curveParameters);
    valueChanged(nullptr, &request);
}

bool VelocityCurvePresetsPane::PresetListener::savePreset(const SimpleString& path, std::int32_t kind)
{
    (void)kind;
    if (pane_->savePresetFile(path.text()))
        return true;
    reportPresetNotWritten(path.text());
    return false;
}

void VelocityCurvePresetsPane::PresetListener::loadPreset(const SimpleString& path, std::int32_t kind)
{
    (void)kind;
    pane_->loadPresetFile(path.text());
}

VelocityUndoStep::VelocityUndoStep(RhEngine* engine, std::int32_t token) : token_(token)
{
    undo_ = engine ? engine->getUndoManager() : nullptr;
    if (!undo_ || undo_->isSuspended()) {
        undo_ = nullptr;
        return;
    }
    undo_->recordStep(VelocityCurvePresetsPane::kUndoLabel, engine, engine->getPartNumber(), -1, 0, 0);
    undo_->suspend(token_);
}

VelocityUndoStep::~VelocityUndoStep()
{
    if (undo_)
        undo_->resume(token_);
}

void installVelocityCurvePage()
{
    registerPartPaneMaker(PartPaneKind::VelocityPresets, makeVelocityCurvePage);
}
