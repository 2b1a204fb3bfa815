// The main window's hint label: short feedback above a control or at the label's
// home place in the top strip, the connector line that ties a hint to its
// control, and the parameter readout that shows a changed value's text.
#include "MasterPane.h"

#include "DadudOzuduv.h"
#include "HintLabel.h"
#include "PartEditorInterface.h"
#include "PolyLineViews.h"
#include "SimpleString.h"

#include <cmath>
#include <string>

namespace {

// The editor repeats a changed value's readout over its next few idle calls (8 at
// most); a control's release outlasts them by this many ticks.
constexpr int kReleasedReadoutTicks = 12;

// The connector waits off screen until a hint asks for it.
constexpr double kConnectorParkX = -99;
constexpr double kConnectorParkY = -99;

// A view's rectangle in the coordinates of the views the window holds itself.
kit::Rect rectInWindow(const kit::View& view, const kit::View& windowChild)
{
    const kit::Rect inFrame = view.frameRect();
    const kit::Point origin = windowChild.frameToLocal(kit::Point(0, 0));
    kit::Rect out = inFrame;
    out.offset(origin.x, origin.y);
    return out;
}

// The link state of the parameter set last: " Shared" for a shared place,
// " Link " with the layers written (A, B) for a layer edit that reached more.
void appendLinkState(std::string& text, int state)
{
    if (state == -1) {
        text += " Shared";
        return;
    }
    if (state <= 0)
        return;
    text += " Link ";
    if (state & 1)
        text += "A";
    if ((state & 1) && (state & 2))
        text += ",";
    if (state & 2)
        text += "B";
}

// Whether a view lies on one of the parts' pages, far below the hint's home in the top
// strip (the strip's own controls sit beside it).
bool onAPartPage(MasterPane& window, const kit::View* view)
{
    for (int part = 0; part < MasterPane::kMaxParts; ++part) {
        const auto* pane = dynamic_cast<const kit::View*>(window.getPartPane(part));
        for (const kit::View* v = view; pane && v; v = v->getParentView())
            if (v == pane)
                return true;
    }
    return false;
}

} // namespace

void MasterPane::createHintViews(double homeX, double homeY)
{
    if (hint_)
        return;
    hint_ = new HintLabel(homeX, homeY, this);
    addView(hint_);
    // A window that built its second hint view already keeps it as the connector.
    if (!secondHint_) {
        auto* connector = new PolyLineView(kConnectorParkX, kConnectorParkY, 1, 1, nullptr, 1, nullptr);
        connector->setFrameColor(kit::Color(255, 255, 255, 255));
        connector->setMouseEnabled(false);
        connector->setVisible(false);
        addView(connector);
        secondHint_ = connector;
    }
    if (auto* connector = dynamic_cast<PolyLineView*>(secondHint_)) {
        connector->closed = 0;
        connector->fillColour = kit::kNoColor;
    }
}

void MasterPane::raiseHint()
{
    // Last among the window's views, so that it draws over every page.
    if (hint_ && kit::Container::isChild(hint_)) {
        kit::Container::removeView(hint_, false);
        kit::Container::addView(hint_);
    }
}

void MasterPane::showControlHint(kit::Control* control, bool keepShown, const char* text, bool extraPopup)
{
    showHint(control, keepShown, text, extraPopup);
}

void MasterPane::showHint(kit::Control* control, bool persistent, const char* text, bool connector)
{
    if (!hint_)
        return;
    if (!control) {
        // A part page's control let go of the hint over it: the readouts its last
        // change still brings do not reopen the label at its home, far from the control.
        if (hint_->isVisible() && !hint_->isAtHome() && hintAnchorTag_ >= 0) {
            releasedHintTag_ = hintAnchorTag_;
            releasedHintTicks_ = kReleasedReadoutTicks;
        }
        hint_->hide();
        return;
    }
    hintAnchorTag_ = onAPartPage(*this, control) ? control->getTag() : -1;
    releasedHintTag_ = -1;
    // The editor above hears of the anchor too, without the text.
    if (owner_)
        owner_->showControlHint(control, persistent, nullptr, false);
    if (!text && control->getTag() < 0)
        return;
    const kit::Rect anchor = rectInWindow(*control, *hint_);
    hint_->setCountdown(persistent ? HintLabel::kForever : HintLabel::kTicks);
    raiseHint();
    hint_->setVisible(true);
    // A hint with a text of its own keeps it against readouts; one without
    // waits above its control for the value the readout brings.
    hint_->setOwnText(text != nullptr);
    if (text)
        hint_->setText(text);
    hint_->placeAbove(anchor);
    if (connector) {
        if (auto* line = dynamic_cast<PolyLineView*>(secondHint_)) {
            const double x = std::floor((anchor.left + anchor.right) / 2);
            const double top = hint_->getViewSize().bottom;
            static_cast<CurvePointList*>(line)->clear();
            line->setViewSize(kit::Rect(x - 1, top, x + 1, anchor.top));
            line->addPoint(float(x), float(top));
            line->addPoint(float(x), float(anchor.top));
            line->setValue(1.0f);
            kit::Container::removeView(line, false);
            kit::Container::addView(line);
            line->setVisible(true);
            line->setDirty(true);
        }
    }
    hint_->setDirty(true);
}

void MasterPane::showHintAtHome(const char* text)
{
    if (!hint_)
        return;
    // Nothing to say: no empty box at the hint's place.
    if (!text || !*text) {
        hint_->hide();
        return;
    }
    raiseHint();
    hint_->show();
    hint_->setOwnText(true);
    hint_->setText(text);
}

void MasterPane::tickHint()
{
    // Hiding gives the label's place back to the views under it.
    if (hint_)
        hint_->tick();
    if (releasedHintTicks_ > 0 && --releasedHintTicks_ == 0)
        releasedHintTag_ = -1;
}

void MasterPane::showParameterReadout(std::int32_t index, const char* text, bool, bool)
{
    readoutIndex_ = index;
    if (!hint_ || (index == releasedHintTag_ && !hint_->isVisible()))
        return;
    // A parameter without a value text shows no readout: the hint, unless it holds a
    // text of its own, goes rather than standing as an empty box.
    if (!text || !*text) {
        if (!hint_->hasOwnText())
            hint_->hide();
        return;
    }
    // A hint up elsewhere keeps its place and its countdown, and a text of its
    // own; one waiting above a control for its value takes the text there.
    if (!hint_->isVisible()) {
        raiseHint();
        hint_->show();
    } else if (hint_->isAtHome()) {
        hint_->setCountdown(HintLabel::kTicks);
    } else if (hint_->hasOwnText()) {
        return;
    }
    hint_->setOwnText(false);
    std::string shown = text ? text : "";
    if (engine_)
        appendLinkState(shown, int(engine_->lastSetResult()));
    hint_->setText(shown.c_str());
}
