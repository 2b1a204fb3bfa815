// The designer's presets: the whole pane and clusters of controls as the engine's
// control-set files, a routing's response curve as a small file of its own, and tuning
// files for the part. Also the pane's commands that leave the pane: the library's
// documentation and "Assign To Next Touched...".
#include "Alerts.h"
#include "ControlProperties.h"
#include "CustomPresetFiles.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "DesignerPanel.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Index.h"
#include "IntArray.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "PopupMenu.h"
#include "RoutingCurveEditor.h"
#include "SoundDesignerMode.h"
#include "SynthEngine.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kSelectBeforeCopy = "Select 1 or more controls before copy/save action";
constexpr const char* kSelectSingleControl = "Select a single control";
constexpr const char* kNoPageToPaste = "Choose a page tab before pasting controls: this tab shows no controls.";
constexpr const char* kClusterTooLarge = "This cluster holds %d controls but the part has only %d free; nothing was pasted.";
constexpr const char* kNotAControlSet = "This file is not a cluster of custom controls; nothing was pasted.";
// A curve file is a line of at most 99 points: anything much larger is not one.
constexpr unsigned long long kMostCurveFileBytes = 64 * 1024;
// The same for control sets: 72 controls with every routing stay far below this.
constexpr unsigned long long kMostControlSetBytes = 16 * 1024 * 1024;

// How many controls a cluster file brings, or -1 when the file is no cluster.
int presetControlCount(const char* path)
{
    const unsigned long long size = fileSize64(path);
    if (size == 0 || size > kMostControlSetBytes)
        return -1;
    std::unique_ptr<SimpleString> text(readTextFile(path));
    return text ? presetfiles::clusterControlCount(text->text()) : -1;
}

} // namespace

// ---- saving ---------------------------------------------------------------------------

int CustomControlPane::savePreset(const SimpleString& path, std::int32_t kind)
{
    if (!engine_ || path.isEmpty())
        return 0;
    switch (kind) {
    case kPanePreset:
        return engine_->saveCustomControlsFile(path.text(), IntArray());
    case kClusterPreset: {
        IntArray selection;
        for (int i = 0; i < kControlCount; ++i)
            if (isSlotSelected(i))
                selection.add(i);
        if (selection.count() == 0) {
            showNotice(kSelectBeforeCopy, "Notice");
            return 0;
        }
        return engine_->saveCustomControlsFile(path.text(), selection);
    }
    case kCurvePreset:
        return saveCurveFile(path);
    default:
        return 0;
    }
}

int CustomControlPane::saveCurveFile(const SimpleString& path)
{
    CustomControl control;
    if (!engine_ || !engine_->getCustomControl(shownControl_, control) || control.kind == 0)
        return 0;
    const CustomControlRouting* routing = control.routingAt(currentRouting_);
    if (!routing)
        return 0;
    const std::string text = presetfiles::curveText(*routing);
    if (!replaceFileContents(path.text(), text.data(), text.size())) {
        logMessage("Custom controls: the curve file could not be written: %s", path.text());
        return 0;
    }
    return 1;
}

// ---- loading --------------------------------------------------------------------------

int CustomControlPane::loadPreset(const SimpleString& path, std::int32_t kind)
{
    if (!engine_ || path.isEmpty())
        return 0;
    switch (kind) {
    case kPanePreset: {
        const int page = soundDesignerMode() && designerPage_ ? kDesignerPage : 0;
        if (!engine_->loadCustomControlsFile(path.text(), 1, page))
            return 0;
        // Pages and layers come from the file: a control on no page the pane has would
        // never show, one past the drawing layers would draw nowhere.
        for (int i = 0; i < kControlCount; ++i) {
            CustomControl control;
            if (!engine_->getCustomControl(i, control) || control.kind == 0)
                continue;
            const bool pageOk = control.page >= 0 && control.page < kPageContainers;
            const bool layerOk = control.layer >= 0 && control.layer < kDisplayLayers;
            if (pageOk && layerOk)
                continue;
            if (!pageOk)
                control.page = 0;
            control.layer = std::clamp(control.layer, 0, kDisplayLayers - 1);
            engine_->setCustomControl(i, control);
        }
        clearSelection();
        rebuildControls(0);
        // The whole pane changed: the editor sends every value it shows again.
        requestParameterRefresh();
        return 1;
    }
    case kClusterPreset:
        return pasteCluster(path);
    case kTuningPreset: {
        auto* synth = dynamic_cast<SynthEngine*>(partEngine_);
        return synth && synth->loadTuningFile(path.text(), 1) ? 1 : 0;
    }
    case kCurvePreset:
        return loadCurveFile(path);
    default:
        return 0;
    }
}

int CustomControlPane::pasteTargetPage() const
{
    if (soundDesignerMode() && designerPage_)
        return kDesignerPage;
    if (!isPagedMode())
        return 0;
    // The image, info and settings tabs show no controls.
    return currentTab_ >= 3 ? currentTab_ - 3 : -1;
}

int CustomControlPane::pasteCluster(const SimpleString& path)
{
    const int page = pasteTargetPage();
    if (page < 0) {
        showNotice(kNoPageToPaste, "Notice");
        return 0;
    }
    const int incoming = presetControlCount(path.text());
    if (incoming < 0) {
        showNotice(kNotAControlSet, "Notice");
        return 0;
    }
    bool used[kControlCount] = {};
    int free = 0;
    for (int i = 0; i < kControlCount; ++i) {
        CustomControl control;
        used[i] = engine_->getCustomControl(i, control) && control.kind != 0;
        free += used[i] ? 0 : 1;
    }
    // Half a cluster is no cluster: its routings and captures refer to each other.
    if (incoming > free) {
        char text[160];
        std::snprintf(text, sizeof text, kClusterTooLarge, incoming, free);
        showNotice(text, "Notice");
        return 0;
    }
    if (!engine_->loadCustomControlsFile(path.text(), 0, page))
        return 0;
    clearSelection();
    int last = -1;
    for (int i = 0; i < kControlCount; ++i) {
        CustomControl control;
        if (used[i] || !engine_->getCustomControl(i, control) || control.kind == 0)
            continue;
        control.page = page;
        control.layer = std::clamp(control.layer, 0, kDisplayLayers - 1);
        control.x += kPasteOffset;
        control.y += kPasteOffset;
        engine_->setCustomControl(i, control);
        setSlotSelected(i, true);
        if (last < 0 && designer_)
            designer_->showPosition(control.x, control.y);
        last = i;
    }
    selectionKeep_ = kPasteSelectionKeep;
    rebuildControls(0);
    if (last >= 0)
        showControlProperties(last);
    invalid();
    return 1;
}

void CustomControlPane::clearRoutingCurve(CustomControl& control, int routing)
{
    if (CustomControlRouting* r = control.routingAt(routing))
        r->clear();
}

int CustomControlPane::loadCurveFile(const SimpleString& path)
{
    CustomControl control;
    if (!engine_ || !engine_->getCustomControl(shownControl_, control) || control.kind == 0)
        return 0;
    const unsigned long long size = fileSize64(path.text());
    if (size == 0 || size > kMostCurveFileBytes)
        return 0;
    std::unique_ptr<SimpleString> text(readTextFile(path.text()));
    CurvePointList points;
    if (!text || presetfiles::parseCurveText(text->text(), points) < 0)
        return 0;
    // A curve shapes a routing; it never makes one.
    if (!control.routingAt(currentRouting_))
        return 0;
    clearRoutingCurve(control, currentRouting_);
    for (int p = 0; p < points.pointCount(); ++p)
        control.setRoutingPoint(currentRouting_, p, points.pointAt(p)->x, points.pointAt(p)->y);
    engine_->setCustomControl(shownControl_, control);
    if (properties_) {
        // The editor shows the routing as stored: a file of fewer than two points
        // leaves the straight line it shows for an empty routing.
        selectRouting(currentRouting_, &control);
        properties_->rangeMenu->setCurrent(ControlPropertiesPanel::kRangeTitle);
        properties_->curveEditor->invalid();
    }
    return 1;
}

// ---- commands -------------------------------------------------------------------------

int CustomControlPane::libraryFolderForHelp(SimpleString& out)
{
    SimpleString library;
    if (partEngine_)
        partEngine_->getLibraryName(library);
    if (patchIndex_ && !library.isEmpty() && patchIndex_->findLibrary(library, &out, nullptr) && out.length() > 1)
        return 1;
    // A library the index does not list is still the folder the page's skin came from.
    SimpleString graphics;
    if (!findCustomGraphicsFolder(graphics))
        return 0;
    std::unique_ptr<SimpleString> parent(parentFolder(graphics.text()));
    if (!parent || parent->length() <= 1)
        return 0;
    out.assign(parent.get());
    return 1;
}

bool CustomControlPane::handlePresetAndCommandControl(kit::Control* control)
{
    if (!control)
        return false;
    if (handleVelocityCurveControl(control))
        return true;
    if (control == helpButton_) {
        SimpleString folder;
        if (!libraryFolderForHelp(folder))
            return false;
        SimpleString documentation, page;
        joinPath(folder.text(), documentation, SimpleString("Documentation"));
        joinPath(documentation.text(), page, SimpleString("index.html"));
        if (!pathExists(page))
            return false;
        // The button reports its press and its release: one click opens one page.
        if (control->getValue() > 0.5f)
            openFileUrl(page.text());
        return true;
    }
    if (!designer_)
        return false;
    switch (designer_->commandOf(control)) {
    case DesignerCommand::AssignToNextTouched: {
        if (countSelected() != 1) {
            showNotice(kSelectSingleControl, "Notice");
            return true;
        }
        engine_->armCustomControl(firstSelected());
        learnPending_ = 1;
        return true;
    }
    default:
        return false;
    }
}
