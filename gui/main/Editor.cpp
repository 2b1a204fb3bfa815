#include "Editor.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "EditorFrame.h"
#include "Frame.h"
#include "KnobsAndFaders.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "MasterPane.h"
#include "ProductMasterPane.h"
#include "SenderControls.h"
#include "SoundDesignerMode.h"
#include "SoundDesignerMode.h"
#include "ToolkitResources.h"
#include "VstEngineAdaptor.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// Set by the first editor that opens in the process, never cleared.
std::atomic<bool> firstOpen{false};

PluginEditor* makeEditor(VstEngineAdaptor* plugin) { return new Editor(plugin); }

} // namespace

void fillAccentColors()
{
    themeColors[0] = kit::Color(250, 224, 135, 255);
    themeColors[1] = kit::Color(119, 43, 32, 255);
    themeColors[2] = kit::Color(210, 188, 94, 255);
    themeColors[3] = kit::Color(210, 188, 94, 255);
}

void installMainWindowEditor() { setPluginEditorFactory(makeEditor); }

bool Editor::firstOpenDone() { return firstOpen.load(std::memory_order_acquire); }

Editor::Editor(VstEngineAdaptor* plugin) : PluginEditorBase(plugin, kWidth, kHeight)
{
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = kHeight;
    rect_.right = kWidth;
    // Bitmaps and fonts come from the bundle this code was loaded from.
    setResourceBundleIdentifier("com.quillmont.brastel");
    fillAccentColors();
}

Editor::~Editor()
{
    // A running update check would hold the pool's wait below for its time-outs.
    if (mainWindow_)
        mainWindow_->stopUpdateCheck();
    // Part loads running on the pool may still report to the window: they stop,
    // and the pool's jobs end, before the window goes.
    if (engine_)
        engine_->cancelAllBackgroundJobs();
    // The window is the base's top pane and goes with it; the frame must not
    // release it a second time.
    if (frame_ && mainWindow_)
        frame_->removeView(mainWindow_, false);
    mainWindow_ = nullptr;
}

MasterPane* Editor::createMainWindow(kit::Bitmap* background)
{
    return new ProductMasterPane(kStripOffsetX, 0, &ownerLink_, 0, engine_, background, frame_);
}

bool Editor::open(void* parentWindow)
{
    opening_ = 1;
    engine_ = engine();
    // The master's "designer" switch turns on the browsers' sound-designer tools; the
    // browsers of the parts are made with their part engines, so it is read here.
    if (engine_ && engine_->getParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner) > 0.5f)
        setSoundDesignerMode(true);
    const bool existed = mainWindow_ != nullptr;

    kit::Bitmap* background = BitmapCache::getBitmap(ProductMasterPane::kBackgroundId);
    VstEditorRect size = rect_;
    if (background->getWidth() > 0 && background->getHeight() > 0) {
        size.left = 0;
        size.top = 0;
        size.right = static_cast<std::int16_t>(background->getWidth());
        size.bottom = static_cast<std::int16_t>(background->getHeight());
    } else {
        size.left = 0;
        size.top = 0;
        size.right = kWidth;
        size.bottom = kHeight;
    }
    openFrame(parentWindow, size);
    if (frame_ && background->getWidth() > 0)
        frame_->setBackground(background);
    // Controls made from here on take the product's default pictures.
    switchControlSkins(true);
    if (auto* editorFrame = dynamic_cast<EditorFrame*>(frame_))
        editorFrame->setRightClickHook(&rightClicks_);
    // The base's content view lies under the whole window, first in the frame: the
    // right-click search takes the first view hit, which must be the window's.
    if (kit::View* content = contentView())
        content->setMouseEnabled(false);

    if (!existed) {
        MasterPane* window = createMainWindow(background);
        setTopPane(window);
        mainWindow_ = window;
        window->rebuildParameterIndex(nullptr, nullptr, true, nullptr, nullptr);
    }
    if (frame_ && !frame_->isChild(mainWindow_))
        frame_->addView(mainWindow_);
    // The frame opens at its full width (openFrame): the content and the toggle follow.
    shiftContent(0);
    if (kit::Control* toggle = mainWindow_->widthToggle())
        toggle->setValue(0.0f);
    mainWindow_->setRootPane(true);
    mainWindow_->setUpdateQueue(this);
    // Every parameter control without a menu of its own shows the window's one.
    if (auto* editorFrame = dynamic_cast<EditorFrame*>(frame_))
        editorFrame->setCommonMenu(mainWindow_->getContextMenu());
    // A right click on the window's background opens its command menu.
    if (auto* editorFrame = dynamic_cast<EditorFrame*>(frame_))
        editorFrame->setBackgroundMenuProvider(dynamic_cast<BackgroundMenuProvider*>(mainWindow_));
    mainWindow_->notifySubPanes(existed ? GOPane::kEditorOpening : 0);
    // Closing took the window's panes off the frame (they follow a pane controller the
    // window does not have): they belong to it again, so that their menus find the
    // frame they open their lists in.
    if (existed && frame_)
        mainWindow_->setFrame(frame_);
    if (!existed)
        updateAll_PC(-1, 1, -1);
    bool expected = false;
    if (firstOpen.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        mainWindow_->showMainPage(MasterPane::kInformationPage);
    afterOpen();
    // The master's "designer" switch turns on the browsers' sound-designer tools; the
    // browsers of the parts are made with their part engines, so it is read here.
    if (engine_ && engine_->getParameter(MasterEngineBase::kBlockBase + MasterEngineBaseParamBlock::kDesigner) > 0.5f)
        setSoundDesignerMode(true);
    // The first frame painted as part of the open: its pictures are decoded at their
    // first draw, which would otherwise make the host's first idle call that long.
    if (frame_)
        frame_->drawAll();
    opening_ = 0;
    return true;
}

void Editor::afterIdleDrawing(int, double spentMs)
{
    if (!frame_)
        return;
    double spent = spentMs;
    // A construction step only where the rest of the share is expected to hold it (one
    // on top of a part's refresh or a page's first drawing made a long call), or where
    // calls in a row passed one by.
    const bool stepFits = spent + stepMs_ <= kIdleShareMs;
    const bool stepWaited = callsWithoutStep_ >= kStepWaitCalls && spent < kIdleShareMs;
    if (mainWindow_ && (stepFits || stepWaited)) {
        const auto start = std::chrono::steady_clock::now();
        const bool stepped = mainWindow_->advancePartPaneBuild();
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (stepped) {
            stepMs_ = std::max(took, 0.75 * stepMs_ + 0.25 * took);
            spent += took;
        }
        callsWithoutStep_ = 0;
    } else {
        ++callsWithoutStep_;
    }
    // Every call, also while meters paint (a held chord paints every call, and the
    // pictures of the pages a click reaches would then wait for their first draw), but
    // only within the call's share: the decode ahead begins nothing the rest cannot hold.
    if (spent < kIdleShareMs)
        BitmapCache::decodeAhead(kIdleShareMs - spent);
}

void Editor::shiftContent(int offset)
{
    // The narrow window shows the right-hand part of the full one: the window's views
    // move left by the width cut off, where they are drawn and clicked alike.
    if (!mainWindow_)
        return;
    const kit::Rect r = mainWindow_->getViewSize();
    const double left = -static_cast<double>(offset);
    if (r.left != left)
        mainWindow_->setViewSize(kit::Rect(left, r.top, left + r.width(), r.bottom), true);
    if (frame_)
        frame_->invalid();
}

void Editor::close()
{
    rightClicks_.endShowing();
    PluginEditorBase::close();
}

void Editor::updateAll_PC(int part, int patchChanged, int)
{
    logMessage("  Before Editor::updateAll_PC");
    if (part < 0 && mainWindow_)
        setBatchUpdate(1);
    if (mainWindow_ && engine_) {
        if (part < 0) {
            ++fullRefreshes_;
            for (int index = 0; index < kMasterParameterCount; ++index)
                mainWindow_->setParameter(index, engine_->getParameter(index));
        }
        const int parts = engine_->getPartCount();
        for (int i = 0; i < parts; ++i)
            if (part < 0 || part == i)
                mainWindow_->updatePartControls(i, patchChanged, kParametersPerPart);
        mainWindow_->markAllDirty();
        // The controls took their values afresh; the part engines tell them again
        // which of them their routings modulate.
        for (int i = 0; i < parts; ++i)
            if (RhEngine* partEngine = engine_->getPartEngine(i))
                partEngine->refreshRoutingListeners();
    }
    if (effect_)
        effect_->pushParametersToHost();
    if (part < 0 && mainWindow_)
        setBatchUpdate(0);
    logMessage("  After Editor::updateAll_PC");
}

void Editor::showParameter(int index, float value)
{
    if (index == kWholeMultiParameter)
        updateAll_PC(-1, 1, -1);
    const int part = partOfPatchParameter(index, 0);
    if (part >= 0) {
        updateAll_PC(part, 0, -1);
        return;
    }
    if (mainWindow_)
        mainWindow_->setParameter(index, value);
}

void Editor::controlValueByTag(std::int32_t tag, float value, std::int32_t) { showParameter(tag, value); }

void Editor::refresh(int part, int, int unused) { updateAll_PC(part, 1, unused); }

void Editor::setBatchUpdate(int flag)
{
    if (mainWindow_)
        mainWindow_->setBatchUpdate(flag != 0);
}

void Editor::getCurrentPartAndLayer(int* part, int* layer)
{
    if (part)
        *part = -1;
    if (layer)
        *layer = -1;
    if (mainWindow_)
        mainWindow_->getCurrentPartAndLayer(part, layer);
}

int Editor::partOfPatchParameter(int index, int which)
{
    DadudOzuduv* master = engine_ ? engine_ : engine();
    const int parts = master ? master->getPartCount() : 0;
    const int first = which == 0 ? 757 : 758;
    for (int i = 0; i < parts; ++i)
        if (index == first + i * kParametersPerPart)
            return i;
    return -1;
}

TimerList* Editor::getTimerList() { return &timers_; }

void Editor::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    const std::int32_t tag = control->getTag();
    if (tag >= 0) {
        if (effect_)
            effect_->engineParameterChanged(tag, 1, 0, control->getValue());
        control->setDirty(true);
        // A part's two switch parameters show no value text.
        const int fromFirst = tag - 3292;
        const bool silent =
            fromFirst >= 0 && (fromFirst % kParametersPerPart == 0 || fromFirst % kParametersPerPart == 1);
        startValueDisplay(tag, silent ? 0 : 2);
        return;
    }
    switch (tag) {
    case FloatMessageControl::kTag: {
        const float scale =
            control->hasAttribute(FloatMessageControl::kAttribute) ? FloatMessageControl::carried(*control) : 1.0f;
        if (control->hasAttribute(FloatMessageControl::kAttribute))
            setScale(1, scale);
        break;
    }
    case MessageControl::kTag: {
        const int width = MessageControl::first(*control);
        setBaseSize(kWidth, kHeight, kWidth - width);
        shiftContent(kWidth - width);
        if (mainWindow_) {
            const bool narrow = width != kWidth;
            if (kit::Control* toggle = mainWindow_->widthToggle())
                toggle->setValue(narrow ? 1.0f : 0.0f);
            if (kit::View* progress = mainWindow_->progressDisplay())
                GOPane::moveView(progress, narrow ? 298 : 53, narrow ? 58 : 12, false);
        }
        break;
    }
    case NotifierControl::kTag: {
        int part = -1, layer = -1;
        if (mainWindow_)
            mainWindow_->getCurrentPartAndLayer(&part, &layer);
        // Without a shown part the whole window is refreshed.
        if (part >= 0)
            queueUpdate(-2, nullptr, part, 0.0f);
        else
            queueUpdate(-5, nullptr, -1, 0.0f);
        break;
    }
    default:
        PluginEditorBase::valueChanged(context, control);
        break;
    }
    if (pendingRedraws() == 0 && opening_ == 0)
        idleUpdate();
}
