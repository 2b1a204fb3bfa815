// GUI links: a learned hardware control remembers a view of the window, stored
// while training and shown again when the control is touched. The link value
// holds the view number in its high byte and the layer (0, 1, or 0xFF for none)
// in its low byte. Record and follow requests reach the window as the master's
// notices, so all of this runs on the main thread.
#include "MasterPane.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "HintLabel.h"
#include "InputMapper.h"
#include "MidiLearn.h"
#include "PartEditorInterface.h"
#include "SimpleString.h"

#include <algorithm>
#include <cstdio>

namespace {

// Goes with views that belong to no layer. storeLink keeps it in a signed byte, where it becomes
// -1.
constexpr int kNoLayer = 0xFF;
// A layer's parameters lie this far after the first layer's.
constexpr int kLayerStride = 422;

enum MainPage { kMultiPage = 8, kSettingsPageIndex = 9, kBrowserFullView = 10 };
// These are not the view codes: mixer 0 is view 1, live 2 and stack 3 keep their numbers, and the
// effects page spreads over views 4 to 8.
enum SubPage { kMixer = 0, kEffects = 1, kLive = 2, kStack = 3 };

// A negative channel on either side stands for any channel: a learn on channel -1 matches an event
// on channel 5, a learn on channel 3 does not. The nrpn field is not compared here; recordGuiLink
// tests it itself.
bool sameEvent(const MidiLearn& learn, const MidiLearn& event)
{
    return learn.isDefined() && learn.number == event.number && learn.kind == event.kind
        && (learn.channel == event.channel || learn.channel < 0 || event.channel < 0);
}

// Callers pass guiView for the layer byte and guiPage for the view number. Swapping the two would
// store a link to a different view.
void storeLink(std::int8_t& layerByte, std::uint8_t& viewByte, int link)
{
    viewByte = static_cast<std::uint8_t>(MasterPane::guiLinkView(link));
    layerByte = static_cast<std::int8_t>(MasterPane::guiLinkLayer(link));
}

// What a view of a layer pane shows: the layer tab and the inner switch value
// (-1 for none, or the pane's switch for layer tab 0).
struct LayerView {
    int tab;
    int innerSwitch;
    bool tabZeroSwitch;
};

// Reads back the codes of the layer branch in currentViewCode. Tab 1 is split over two ranges: 42
// and 43 are switches 0 and 1, 27 to 30 are switches 2 to 5. For any other code the result is
// false and out stays unset, so test the result before reading it.
bool layerViewOf(int view, LayerView& out)
{
    if (view == 40) {
        out = {0, -1, false};
    } else if (view == 42 || view == 43) {
        out = {1, view - 42, false};
    } else if (view >= 27 && view <= 30) {
        out = {1, view - 25, false};
    } else if (view == 45) {
        out = {2, -1, false};
    } else if (view == 46) {
        out = {4, -1, false};
    } else if (view >= 50 && view <= 58) {
        out = {0, view - 50, true};
    } else if (view >= 60 && view <= 66) {
        out = {6, view - 60, false};
    } else if (view == 41) {
        // 41 and 80 lead to the same view; currentViewCode produces only 80.
        out = {3, 0, false};
    } else if (view >= 80 && view <= 83) {
        out = {3, view - 80, false};
    } else {
        return false;
    }
    return true;
}

} // namespace

bool MasterPane::trainingNoticeShown_ = false;

// Turns what is on show into a link value: main page first, then sub-page or part page, then tab
// and switch. A state without a code gives view 0, which followGuiLink ignores. A code changed
// here must change in followGuiLink, showLinkedPartView and layerViewOf too, since they read it
// back.
int MasterPane::currentViewCode()
{
    const int page = shownPage_;
    if (page == kSettingsPageIndex || page == kBrowserFullView)
        return guiLinkValue(page, kNoLayer);
    if (page == kMultiPage) {
        switch (multiSubPage()) {
        case kMixer:
            return guiLinkValue(1, kNoLayer);
        case kLive:
            return guiLinkValue(2, kNoLayer);
        case kStack:
            return guiLinkValue(3, kNoLayer);
        case kEffects: {
            // A negative tab counts as rack 0. The master rack, tab 4, is view 4 and the aux racks
            // come after it: tab 2 becomes view 7, which followGuiLink turns back with 7 - 5.
            const int tab = std::max(0, effectsRackTab());
            return guiLinkValue(tab == 4 ? 4 : 5 + tab, kNoLayer);
        }
        default:
            return guiLinkValue(0, kNoLayer);
        }
    }
    PartEditorInterface* pane = page >= 0 && page < kMaxParts ? getPartPane(page) : nullptr;
    if (!pane)
        return guiLinkValue(0, kNoLayer);
    const int t = pane->currentPartPage();
    switch (t) {
    case 0:
        return guiLinkValue(20, kNoLayer);
    case 10:
        return guiLinkValue(21, kNoLayer);
    case 5:
        return guiLinkValue(22, kNoLayer);
    case 6:
        return guiLinkValue(32, kNoLayer);
    case 9:
        return guiLinkValue(26, kNoLayer);
    case 1:
        return guiLinkValue(pane->pageSwitch(1) == 1 ? 23 : 31, kNoLayer);
    case 4: {
        const int s = pane->pageSwitch(4);
        if (s == 0)
            return guiLinkValue(25, kNoLayer);
        if (s == 3)
            return guiLinkValue(24, kNoLayer);
        // Switch 1 stands for layer 0 and switch 2 for layer 1; showLinkedPartView adds the 1
        // back.
        return guiLinkValue(44, s - 1);
    }
    case 2:
    case 3: {
        // For example, page 3 is layer 1; with tab 1 and switch 4 the view is 25 + 4 = 29 and the
        // link value 0x1D01.
        const int layer = t - 2;
        const int g = pane->layerTab(layer);
        const int s = g == 0 ? pane->layerTabZeroSwitch() : pane->layerTabSwitch(layer, g);
        int view = 0;
        if (g == 0)
            view = s >= 0 && s <= 8 ? 50 + s : 0;
        else if (g == 1)
            view = s == 0 ? 42 : s == 1 ? 43 : (s >= 2 && s <= 5 ? 25 + s : 0);
        else if (g == 2)
            view = 45;
        else if (g == 3)
            view = s >= 0 && s <= 3 ? 80 + s : 0;
        else if (g == 4)
            view = 46;
        else if (g == 6)
            view = s >= 0 && s <= 6 ? 60 + s : 0;
        return view ? guiLinkValue(view, layer) : guiLinkValue(0, kNoLayer);
    }
    default:
        return guiLinkValue(0, kNoLayer);
    }
}

// Stores the view on show in a learn that matches the touched control. One pass over the learns
// collects three candidates: the first match, the last match, and the first match with a capture
// point of exactly controllerValue. A negative controllerValue skips the capture points and takes
// the first match.
void MasterPane::recordGuiLink(const MidiLearn* event, int controllerValue)
{
    if (!engine_ || !event)
        return;
    const int code = currentViewCode();
    MidiLearn* first = nullptr;
    MidiLearn* last = nullptr;
    MidiLearn* withPoint = nullptr;
    MidiLearnCapturePoint* point = nullptr;
    const int count = engine_->learnCount();
    for (int i = 0; i < count; ++i) {
        MidiLearn* learn = engine_->learnAt(i);
        if (!learn || !sameEvent(*learn, *event) || learn->nrpn != event->nrpn)
            continue;
        if (!first)
            first = learn;
        last = learn;
        if (controllerValue >= 0 && !withPoint) {
            for (int p = 0; p < learn->capturePointCount(); ++p) {
                MidiLearnCapturePoint* candidate = learn->getCapturePoint(p);
                if (candidate && candidate->value == controllerValue) {
                    withPoint = learn;
                    point = candidate;
                    break;
                }
            }
        }
    }
    if (!first) {
        engine_->postNotice("The MIDI control you touched is not learned to an Halvora parameter; or it is a "
                            "capture-learn and the CC value is not found in the list of capture values.",
                            1);
        return;
    }
    MidiLearn* linked = nullptr;
    if (controllerValue < 0) {
        linked = first;
        storeLink(first->guiView, first->guiPage, code);
    } else if (withPoint) {
        linked = withPoint;
        // The learn's own link is emptied and the view goes to the capture point, so each captured
        // value of one control can hold a view of its own.
        storeLink(withPoint->guiView, withPoint->guiPage, kNoGuiLink);
        storeLink(point->guiView, point->guiPage, code);
    } else {
        linked = last;
        storeLink(last->guiView, last->guiPage, code);
    }
    char text[64];
    std::snprintf(text, sizeof text, "New GUI link MIDI=%d (%d)", linked->number, guiLinkView(code));
    if (kit::Control* menu = commandMenuControl())
        showHint(menu, false, text, false);
    else
        showHintAtHome(text);
}

// Moves a part's pane only; followGuiLink has already brought up the part's main page. Unknown
// codes, and layer views without layer 0 or 1, leave the pane as it is.
void MasterPane::showLinkedPartView(int part, int view, int layerByte)
{
    PartEditorInterface* pane = getPartPane(part);
    if (!pane)
        return;
    switch (view) {
    case 20:
        pane->showPartPage(0);
        return;
    case 21:
        pane->showPartPage(10);
        return;
    case 22:
        pane->showPartPage(5);
        return;
    case 26:
        pane->showPartPage(9);
        return;
    case 32:
        pane->showPartPage(6);
        return;
    case 23:
    case 31:
        pane->setPageSwitch(1, view == 23 ? 1 : 0);
        pane->showPartPage(1);
        return;
    case 24:
    case 25:
        pane->setPageSwitch(4, view == 24 ? 3 : 0);
        pane->showPartPage(4);
        return;
    case 44:
        pane->setPageSwitch(4, layerByte + 1);
        pane->showPartPage(4);
        return;
    default:
        break;
    }
    LayerView shown;
    if (!layerViewOf(view, shown) || layerByte < 0 || layerByte > 1)
        return;
    // Works from the outside in: the layer's page, its tab, then the tab's inner switch. View 82
    // on layer 1 ends at tab 3, switch 2.
    pane->showPartPage(PartEditorInterface::kLayerPageFirst + layerByte);
    pane->showLayerTab(layerByte, shown.tab);
    if (shown.tabZeroSwitch)
        pane->setLayerTabZeroSwitch(shown.innerSwitch);
    else if (shown.innerSwitch >= 0)
        pane->setLayerTabSwitch(layerByte, shown.tab, shown.innerSwitch);
}

// Finds the link stored for the touched control and shows its view. Views below 20 belong to the
// window as a whole, the others to a part picked from the event's channel.
void MasterPane::followGuiLink(const MidiLearn* event, int controllerValue)
{
    if (!engine_ || !event)
        return;
    const int link = engine_->guiTargetOf(*event, controllerValue);
    if (InputMapper* mapper = engine_->inputMapper())
        if (mapper->getMapMode() == 1)
            return;
    const int view = guiLinkView(link);
    const int layerByte = guiLinkLayer(link);
    // A browser busy with its tag editor keeps the window where it is.
    if (shownPage_ >= 0 && shownPage_ < kMaxParts) {
        if (PartEditorInterface* pane = getPartPane(shownPage_)) {
            const int t = pane->currentPartPage();
            if (t == PartEditorInterface::kBrowserPage && pane->browserShowsTagPage(-1))
                return;
            if (t >= 2 && t <= 4) {
                // Pages 2 and 3 name their layer themselves; for page 4 the pane is asked for the
                // current one.
                const int l = t == 4 ? pane->currentLayer() : t - 2;
                if (pane->layerTab(l) == PartEditorInterface::kLayerBrowserTab && pane->browserShowsTagPage(l))
                    return;
            }
        }
    }
    if (view == 0)
        return;
    if (view < 20) {
        if (view == kSettingsPageIndex || view == kBrowserFullView) {
            showMainPage(view);
            return;
        }
        if (view > 8)
            return;
        showMainPage(kMultiPage);
        if (view == 1)
            showMultiSubPage(kMixer);
        else if (view == 2)
            showMultiSubPage(kLive);
        else if (view == 3)
            showMultiSubPage(kStack);
        else {
            showMultiSubPage(kEffects);
            showEffectsRackTab(view == 4 ? 4 : view - 5);
        }
        return;
    }
    const int parts = std::min(engine_->getPartCount(), int(kMaxParts));
    // The channel doubles as the part index. A negative one keeps the part on show, or takes part
    // 0 when another page is up. With 4 parts, channel 9 is held to part 3; with no parts the
    // index falls to -1 and the method returns.
    int part = event->channel;
    if (part < 0)
        part = shownPage_ >= 0 && shownPage_ < kMaxParts ? shownPage_ : 0;
    part = std::min(part, parts - 1);
    if (part < 0)
        return;
    ensurePartPane(part);
    if (!getPartPane(part))
        return;
    LayerView layerView;
    const bool layered = layerViewOf(view, layerView);
    if (!layered) {
        showMainPage(part);
        showLinkedPartView(part, view, layerByte);
        return;
    }
    showMainPage(part);
    if (layerByte != 0 && layerByte != 1)
        return;
    // A control linked in both layers shows the first layer's view only: the
    // second layer's link arriving while the memory lasts is passed over.
    const std::int32_t target = event->target - kLayerStride * layerByte;
    if (followWatch_ && target == followTarget_ && followLayer_ < layerByte)
        return;
    if (followWatch_ && target == followTarget_)
        followWatch_->start();
    else
        followWatch_.reset(new Stopwatch);
    followTarget_ = target;
    followLayer_ = layerByte;
    showLinkedPartView(part, view, layerByte);
}

// followGuiLink tests only that the watch exists, not how long it has run, so the memory lasts
// until this method drops it.
void MasterPane::expireFollowMemory()
{
    if (followWatch_ && followWatch_->elapsedMs() >= kFollowMemoryMs) {
        followWatch_.reset();
        followTarget_ = -1;
        followLayer_ = -1;
    }
}

// Pausing with 14 ends the capture but leaves GUI links enabled, since 13 alone touches that
// setting here. For 15 and 16 only an answer of 1 goes ahead, and 16 clears nothing at once: it
// sets a capture mode for the next touched control.
void MasterPane::guiLinkCommand(int command)
{
    if (!engine_)
        return;
    switch (command) {
    case 13:
        if (!trainingNoticeShown_) {
            trainingNoticeShown_ = true;
            engine_->postNotice("Display a pane, then touch all MIDI keyboard controls that apply to that pane.  "
                                "Repeat for other panes. Pause training when done.  Select 'Start training' "
                                "again to add additional panes",
                                1);
        }
        engine_->setLearnCaptureMode(1);
        engine_->setGuiLinkEnabled(1);
        break;
    case 14:
        engine_->setLearnCaptureMode(0);
        break;
    case 15:
        if (QuestionBox(0).askCaution("Clear all GUI-link data?") == 1) {
            engine_->setLearnCaptureMode(0);
            engine_->clearGuiTargets(nullptr);
        }
        break;
    case 16:
        if (QuestionBox(0).askCaution("This will clear any GUI-link data associated with next-touched HW control. "
                                      "It does not matter which GUI pane is displayed.  Proceed?")
            == 1)
            engine_->setLearnCaptureMode(2);
        break;
    default:
        break;
    }
}
