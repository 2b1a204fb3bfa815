/*
 * Builds one view of eight part buttons with their labels, row controls and settings, and keeps
 * its look in step with the engine. A derived constructor runs build once; setDisplayMode then
 * picks the inner page and places the buttons. Buttons, labels and browse icons are numbered by
 * position, while levels, latches and trigger controls are numbered by part, and the owner's order
 * map links the two. Engine state comes in through refreshShortcuts and refreshButtons, which read
 * the master; user changes go out through valueChanged to the master, the owner or the GOPane
 * base.
 */
#include "LivePartListView.h"
#include "WindowCaptions.h"

#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DadudOzuduv.h"
#include "FontsByName.h"
#include "HorizSlider.h"
#include "ImageControl.h"
#include "InputMapper.h"
#include "LiveStackPane.h"
#include "MidiLearn.h"
#include "NoteNames.h"
#include "PagePanes.h"
#include "PopupMenu.h"
#include "SimpleString.h"
#include "StripSwitches.h"
#include "TextButton.h"
#include "TextLabel.h"
#include "ToolkitResources.h"
#include "InputBehaviourPane.h"
#include "UndoManager.h"
#include "ValueConversions.h"

#include <cstdio>

const kit::Color LivePartListView::kListLabelColour(127, 127, 127, 255);

namespace {

const kit::Color kMidGrey(127, 127, 127, 255);

// A pane covering the window, so that clicks anywhere reach the views inside it.
GOPane* makeLayer(GOControlListener* owner)
{
    auto* pane = new GOPane(owner, -1);
    const kit::Rect window(0, 0, 1160, 670);
    pane->setViewSize(window, false);
    pane->setMouseableArea(window);
    return pane;
}

// The view keeps its drawn rectangle and its mouse rectangle separately, so both are set; with
// only the first, clicks would still go to the old place.
void moveTo(kit::View* view, const kit::Rect& r)
{
    view->setViewSize(r, true);
    view->setMouseableArea(r);
    view->setDirty(true);
}

// Takes a pane out of its holder, releases the views it owns and the pane.
void destroyPane(GOPane* holder, GOPane* pane)
{
    if (!pane)
        return;
    if (holder)
        holder->removeSubPane(pane, true);
    // The owned views go before the pane itself, because the pane pointer may no longer be valid
    // after forget.
    pane->deleteOwnedViews();
    pane->forget();
}

// Without a master the choice falls back to 0, so callers need no null check of their own.
int choiceOf(DadudOzuduv* master, std::int32_t index)
{
    return master ? parameterValueToIndex(master->getParameter(index)) : 0;
}

} // namespace

// Only stores the numbers and sizes the pane. Nothing is built here, because a virtual call made
// in a base constructor does not reach the derived class, and triggerParameter has no body at this
// level.
LivePartListView::LivePartListView(int x, int y, std::int32_t firstTrigger, std::int32_t secondTrigger,
                                   int behaviourBase, LiveStackPane* owner, int kind)
    : GOPane(owner, -1),
      stack_(owner),
      x_(x),
      y_(y),
      firstTrigger_(firstTrigger),
      secondTrigger_(secondTrigger),
      behaviourBase_(behaviourBase),
      kind_(kind)
{
    const kit::Rect window(0, 0, 1160, 670);
    setViewSize(window, false);
    setMouseableArea(window);
}

// Called by the two kinds once they can answer triggerParameter and the rest.
void LivePartListView::build()
{
    const int x = x_;
    const int y = y_;
    LiveStackPane* owner = stack_;
    const int kind = kind_;
    const kit::Rect window(0, 0, 1160, 670);
    font_ = getFontByName("ArialMT", sizeClassForPointSize(16));

    inner_ = new PageSwitchPane(this, -1, 0);
    inner_->setViewSize(window, false);
    inner_->setMouseableArea(window);
    rowPage_ = makeLayer(inner_);
    performPage_ = makeLayer(inner_);
    settingsPage_ = makeLayer(inner_);
    // The order of adding fixes the page numbers that setDisplayMode shows: 0 for the list, 1 for
    // the grid and 2 for the settings.
    inner_->addPage(rowPage_, "List");
    inner_->addPage(performPage_, "Perform");
    inner_->addPage(settingsPage_, "Settings");
    addSubPane(inner_);

    // Buttons and labels get panes beside inner_ instead of inside one of its pages, since list
    // and grid both use them and a page switch must not take them away.
    buttonPane_ = makeLayer(this);
    labelPane_ = makeLayer(this);
    for (int k = 0; k < kPositions; ++k) {
        // The list rectangle is only a starting place; placeButton later moves the highlight and
        // gives it a border of 4 pixels on all four sides.
        const kit::Rect r = buttonRect(k, kList);
        buttonHighlights_[k] = new ImageControl(r.left - 4, r.top - 4, BitmapCache::getBitmap(kButtonHighlightId),
                                                nullptr, -1);
        buttonHighlights_[k]->setMouseEnabled(false);
        setViewVisible(buttonHighlights_[k], false);
        buttonPane_->addView(buttonHighlights_[k]);
    }
    for (int k = 0; k < kPositions; ++k) {
        const kit::Rect r = buttonRect(k, kList);
        // This pane receives the button's value changes and the owner its drags. The position k
        // comes back as callbackId in LiveStackPane::textButtonDragged, which takes it as the
        // position being dragged.
        auto* b = new TextButton(nullptr, r.left, r.top, r.width(), r.height(), this, owner, k, true, 0, nullptr,
                                 TextButton::kMove, 0, nullptr, true, kit::kBlack, themeColors[0], kit::kBlack,
                                 themeColors[0], themeColors[0], kit::kBlack, nullptr);
        // The tag belongs to the position and stays the same when parts move. Position 5 has tag
        // 26 + 5 = 31 in the single view and 76 + 5 = 81 in the dual view.
        b->setTag(triggerParameter(k));
        b->setFont(font_);
        b->setText("Unnamed");
        buttons_[k] = b;
        buttonPane_->addControl(b);

        labelHighlights_[k] = new ImageControl(x + 13, y + 127 + kRowPitch * k,
                                               BitmapCache::getBitmap(kLabelHighlightId), nullptr, -1);
        labelHighlights_[k]->setMouseEnabled(false);
        setViewVisible(labelHighlights_[k], false);
        labelPane_->addView(labelHighlights_[k]);
        char text[8];
        // The position number stands only until refreshShortcuts writes the shortcut text.
        std::snprintf(text, sizeof text, "%d", k + 1);
        // Labels are 85 high but stand 52 apart in the list, so neighbours overlap by 33 pixels.
        // Their mouse input is off, so the overlap does not matter for clicks.
        labels_[k] = new TextLabel(x + 13, y + 127 + kRowPitch * k, kLabelWidth, kLabelHeight, nullptr, 0.0f, -1, 0);
        labels_[k]->setText(text);
        labels_[k]->setFont(font_);
        labels_[k]->setFontColor(kListLabelColour);
        labels_[k]->setMouseEnabled(false);
        labelPane_->addView(labels_[k]);
    }
    addSubPane(buttonPane_);
    addSubPane(labelPane_);

    buildRows();
    buildPerformControls();

    liveSwitch_ = new ToggleButton(x + 347, y + 109, this, kind == kSingle ? 1 : 2,
                                   BitmapCache::getBitmap(kLiveSwitchId));
    addControl(liveSwitch_);
    placeCaptions(this, CaptionSet::LiveSwitch, x, y);

    behaviour_ = new InputBehaviourPane(x, y, this, behaviourBase_, isSingle() ? 1 : 2);
    addSubPane(behaviour_);
}

// The first loop makes what stays with a position, the second what belongs to a part. Part p
// starts in row p, and placePartRow moves the second group when the order changes. Tags go by
// part: part 3 has level 115, latch 132 and trigger 149.
void LivePartListView::buildRows()
{
    static const char* const kTriggers[] = {"Trigger immediate", "Trigger next 1/16", "Trigger next beat",
                                            "Trigger next bar"};
    for (int p = 0; p < kPositions; ++p) {
        const int rowY = y_ + 149 + kRowPitch * p;
        rowImages_[p] = new ImageControl(x_ + 98, rowY, BitmapCache::getBitmap(kRowId), nullptr, -1);
        rowImages_[p]->setMouseEnabled(false);
        rowPage_->addView(rowImages_[p]);
        sliderRows_[p] = new ImageControl(x_ + 521, y_ + 153 + kRowPitch * p, BitmapCache::getBitmap(kSliderRowId),
                                          nullptr, -1);
        sliderRows_[p]->setMouseEnabled(false);
        rowPage_->addView(sliderRows_[p]);
        // The icon stands for the part at its position: its click goes to the window.
        browseIcons_[p] = new ImageControl(x_ + 60, y_ + 163 + kRowPitch * p, BitmapCache::getBitmap(kBrowseIconId),
                                           this, -1);
        rowPage_->addControl(browseIcons_[p]);
    }
    for (int p = 0; p < kPositions; ++p) {
        levels_[p] = new HorizSlider(x_ + 522, y_ + 154 + kRowPitch * p, this, kFirstLevel + p, 0, 0, 0, nullptr, -1,
                                     -1, 0, 0, 0, -1);
        levels_[p]->setDefaultValue(kDefaultLevel);
        // The default is also set as the current value, so the slider stands at 0.75 until another
        // value replaces it.
        levels_[p]->setValue(kDefaultLevel);
        rowPage_->addControl(levels_[p]);
        latches_[p] = new ToggleButton(x_ + 397, y_ + 149 + kRowPitch * p, this, kFirstLatch + p,
                                       BitmapCache::getBitmap(kLatchId));
        rowPage_->addControl(latches_[p]);
        triggerSwitches_[p] = new StripSwitch(x_ + 467, y_ + 152 + kRowPitch * p, 4,
                                              BitmapCache::getBitmap(kTriggerSwitchId), this, kFirstTrigger + p,
                                              nullptr, 0, false);
        // The switch shows the trigger's name; the menu over it takes the clicks and
        // draws no text of its own over the switch's.
        triggerSwitches_[p]->setMouseEnabled(false);
        rowPage_->addControl(triggerSwitches_[p]);
        // Switch and menu carry the same tag because they stand for one master parameter. They
        // also have to move together, which placePartRow does.
        triggerMenus_[p] = new PopupMenu(x_ + 468, y_ + 153 + kRowPitch * p, this, kFirstTrigger + p,
                                         BitmapCache::getBitmap(kTriggerMenuId));
        triggerMenus_[p]->setFontColor(kit::kNoColor);
        triggerMenus_[p]->setBackground(nullptr);
        triggerMenus_[p]->setTransparency(true);
        // The place of an entry is the choice it stands for, 0 to 3, so a new entry in the middle
        // would shift the meaning of those after it.
        for (const char* entry : kTriggers)
            triggerMenus_[p]->addEntry(entry);
        rowPage_->addControl(triggerMenus_[p]);
    }
    placeCaptions(rowPage_, CaptionSet::LiveRows, x_, y_);
}

void LivePartListView::buildPerformControls()
{
    auto* background = new ImageControl(x_ + 32, y_ + 148, BitmapCache::getBitmap(kPerformBackgroundId), nullptr, -1);
    background->setMouseEnabled(false);
    performPage_->addView(background);

    // In the dual view this one menu edits the left hand's block, index 35 + 15 = 50, and
    // refreshShortcuts reads the same index for all eight labels. The entries must stay in the
    // order of kKinds there.
    shortcutMenu_ = new PopupMenu(x_ + 349, y_ + 149, this, behaviourParameter(0, 15),
                                  BitmapCache::getBitmap(kShortcutMenuId));
    for (const char* entry : {"Show Key Select", "Show MIDI CC", "Show Program Change", "Show Part Number"})
        shortcutMenu_->addEntry(entry);
    performPage_->addControl(shortcutMenu_);

    // Previous above next; the dual view has the left hand's pair beside the right's.
    kit::Bitmap* step = BitmapCache::getBitmap(kStepId);
    const int columns = isSingle() ? 1 : 2;
    for (int c = 0; c < columns; ++c) {
        // Position 0 or 4 only selects the block. Parameter 11 steps back and 10 steps forward, so
        // the dual view's tags are 46 and 45 for the left hand, 71 and 70 for the right. The
        // single view uses 21 and 20 and leaves the last two entries of steps_ null.
        const int position = c == 0 ? 0 : 4;
        const int left = columns == 1 ? x_ + 823 : (c == 0 ? x_ + 773 : x_ + 823);
        steps_[2 * c] = new PushButton(left, y_ + 109, this, behaviourParameter(position, 11), step, false);
        steps_[2 * c + 1] = new PushButton(left, y_ + 150, this, behaviourParameter(position, 10), step, false);
        performPage_->addControl(steps_[2 * c]);
        performPage_->addControl(steps_[2 * c + 1]);
    }
    const int textX = isSingle() ? x_ + 714 : x_ + 662;
    for (int n = 0; n < 2; ++n) {
        auto* text = new TextLabel(textX, y_ + (n == 0 ? 117 : 158), 100, 16, nullptr, 0.0f, -1, 0);
        text->setText(n == 0 ? "PREVIOUS" : "NEXT");
        text->setFontColor(kMidGrey);
        text->setHoriAlign(0);
        text->setMouseEnabled(false);
        performPage_->addView(text);
    }
}

// Works from the inside out: the three pages leave inner_ while it still exists, and only then is
// inner_ released. The last call covers the views added straight to this pane, such as the Live
// switch.
LivePartListView::~LivePartListView()
{
    destroyPane(this, behaviour_);
    for (GOPane* page : {rowPage_, performPage_, settingsPage_})
        destroyPane(inner_, page);
    destroyPane(this, inner_);
    destroyPane(this, buttonPane_);
    destroyPane(this, labelPane_);
    deleteOwnedViews();
}

// The grid has two columns of four, filled downwards. Position 5 is column 1, row 1, so it starts
// at x_ + 499, y_ + 287; in the list it starts at x_ + 98, y_ + 409. Any layout other than kGrid
// gets the list rectangle.
kit::Rect LivePartListView::buttonRect(int position, int layout) const
{
    if (layout == kGrid)
        return kit::Rect::ofSize(x_ + 82 + 417 * (position / 4), y_ + 195 + 92 * (position % 4), kGridWidth,
                                 kGridHeight);
    return kit::Rect::ofSize(x_ + 98, y_ + 149 + kRowPitch * position, kButtonWidth, kButtonHeight);
}

bool LivePartListView::isActive() const
{
    // Mode 0 stands in when there is no stack or no mapper.
    const int m = stack_ && stack_->mapper() ? stack_->mapper()->getMapMode() : 0;
    return isSingle() ? m == InputMapper::kModeLive : m == InputMapper::kModeDualLive;
}

// Sets button, highlight, label and label highlight together from mode_, so it also undoes
// whatever a drag did to the button. A position out of range is ignored.
void LivePartListView::placeButton(int position)
{
    if (position < 0 || position >= kPositions)
        return;
    const int layout = mode_ == kGrid ? kGrid : kList;
    const kit::Rect r = buttonRect(position, layout);
    moveTo(buttons_[position], r);
    buttonHighlights_[position]->setViewSize(kit::Rect(r.left - 4, r.top - 4, r.right + 4, r.bottom + 4), true);
    // In the grid the label sits directly against the button's left edge; in the list it has its
    // own column at the left of the view.
    const kit::Rect label = layout == kGrid ? kit::Rect::ofSize(r.left - kLabelWidth, r.top, kLabelWidth, kLabelHeight)
                                            : kit::Rect::ofSize(x_ + 13, y_ + 127 + kRowPitch * position,
                                                                kLabelWidth, kLabelHeight);
    moveTo(labels_[position], label);
    labelHighlights_[position]->setViewSize(label, true);
}

// The row is a position, while the arrays are indexed by part. Part 6 in row 2 gets dy = 104,
// which puts its level slider at y_ + 258. Callers that swap two parts have to call this once for
// each.
void LivePartListView::placePartRow(int part, int row)
{
    if (part < 0 || part >= kPositions || row < 0 || row >= kPositions)
        return;
    const double dy = kRowPitch * row;
    moveView(levels_[part], x_ + 522, y_ + 154 + dy, false);
    moveView(latches_[part], x_ + 397, y_ + 149 + dy, false);
    moveView(triggerSwitches_[part], x_ + 467, y_ + 152 + dy, false);
    moveView(triggerMenus_[part], x_ + 468, y_ + 153 + dy, false);
}

void LivePartListView::setDisplayMode(int mode)
{
    // An unknown mode becomes the list. mode_ is set before anything else because placeButton and
    // refreshButtons read it.
    mode_ = mode == kGrid || mode == kSettings ? mode : kList;
    if (behaviour_)
        behaviour_->showPage(mode_ == kSettings ? 1 : 0, false);
    if (mode_ == kSettings) {
        inner_->showPage(2, false);
        // The buttons are not on an inner page, so the page switch does not hide them and it has
        // to be done here.
        for (int k = 0; k < kPositions; ++k) {
            setViewVisible(buttons_[k], false);
            setViewVisible(labels_[k], false);
            setViewVisible(buttonHighlights_[k], false);
            setViewVisible(labelHighlights_[k], false);
        }
        markAllDirty();
        return;
    }
    inner_->showPage(mode_ == kGrid ? 1 : 0, false);
    for (int k = 0; k < kPositions; ++k) {
        setViewVisible(buttons_[k], true);
        setViewVisible(labels_[k], true);
        placeButton(k);
        labels_[k]->setFontColor(mode_ == kGrid ? themeColors[0] : kListLabelColour);
    }
    // The loop leaves the highlights alone; this call shows again those of the lit buttons, which
    // the settings layout had hidden.
    refreshButtons();
    markAllDirty();
}

// Takes the state from the master and not from the buttons, so it can be called after any change.
// Without a master no button is lit. In the settings layout the highlights stay hidden whatever
// the values are.
void LivePartListView::refreshButtons()
{
    DadudOzuduv* master = stack_ ? stack_->master() : nullptr;
    const bool active = isActive();
    for (int a = 0; a < kPositions; ++a) {
        const bool right = !isSingle() && a >= 4;
        const bool lit = master && master->getParameter(triggerParameter(a)) != 0.0f;
        const bool shown = lit && mode_ != kSettings;
        // Each condition adds its own bit, giving 0 to 7. An active grid view's right half gives 1
        // + 2 + 4 = 7, so pictures 46627 for the button and 46637 for the label.
        const int picture = (active ? 1 : 0) + (mode_ == kGrid ? 2 : 0) + (right ? 4 : 0);
        buttonHighlights_[a]->setBitmap(BitmapCache::getBitmap(kButtonHighlightId + picture));
        labelHighlights_[a]->setBitmap(BitmapCache::getBitmap(kLabelHighlightId + picture));
        placeButton(a);
        setViewVisible(buttonHighlights_[a], shown);
        setViewVisible(labelHighlights_[a], shown);

        kit::Color first = kit::kBlack;
        kit::Color second = right ? kit::kWhite : themeColors[0];
        // Both colours are halved when the engine is in another mode, which dims the view while
        // keeping lit and dark buttons apart.
        if (!active) {
            first = scaleColor(first, 0.5f);
            second = scaleColor(second, 0.5f);
        }
        // Lit: the first colour on the second; dark: the second on the first.
        buttons_[a]->setColors(first, second, first, second, second, first);
        buttons_[a]->setValue(master ? master->getParameter(triggerParameter(a)) : 0.0f);
        buttons_[a]->setDirty(true);
        labels_[a]->setDirty(true);
    }
}

// Finds the first learn of the wanted kind on the trigger and formats its number. The part number
// needs no learn and so works without a master; in the other cases a missing master or learn gives
// an empty text.
std::string LivePartListView::shortcutText(std::int32_t trigger, int kind, int part, int position) const
{
    char text[32];
    if (kind == kPartNumberKind) {
        std::snprintf(text, sizeof text, "%d", part + 1);
        return text;
    }
    DadudOzuduv* master = stack_ ? stack_->master() : nullptr;
    if (!master)
        return std::string();
    MidiLearn learn;
    bool found = false;
    // A trigger can have several learns, so n runs until one fits or the master has no more. In
    // MIDI 144 is note on and 128 note off, and a learn of either counts as a note.
    for (int n = 0; !found && master->copyLearnOfTarget(trigger, n, learn); ++n)
        found = learn.kind == kind || (kind == kNoteKind && learn.kind == 128);
    if (!found || learn.number < 0)
        return std::string();
    switch (kind) {
    case kNoteKind: {
        // Only the main MIDI input's notes have names here.
        if (learn.inverted != 0)
            return std::string();
        SimpleString name;
        noteName(learn.number, &name, choiceOf(master, behaviourParameter(position, 12)) + 3, 1, 1);
        return name.text();
    }
    case kControllerKind:
        std::snprintf(text, sizeof text, "%d", learn.number);
        return text;
    case kProgramKind: {
        const int n = learn.number;
        switch (choiceOf(master, behaviourParameter(position, 13))) {
        case 0:
            // Programs below 64 are shown as two digits from 1 to 8. Program 20 gives 20 / 8 + 1 =
            // 3 and 20 % 8 + 1 = 5, so "35"; the other two choices show it as "20" and "21".
            if (n < 64)
                std::snprintf(text, sizeof text, "%d%d", n / 8 + 1, n % 8 + 1);
            else
                std::snprintf(text, sizeof text, "?%d", n);
            return text;
        case 1:
            std::snprintf(text, sizeof text, "%d", n);
            return text;
        case 2:
            std::snprintf(text, sizeof text, "%d", n + 1);
            return text;
        default:
            return std::string();
        }
    }
    default:
        return std::string();
    }
}

// Writes the eight label texts under mutex_, then updates the lights after the lock is released.
void LivePartListView::refreshShortcuts()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DadudOzuduv* master = stack_ ? stack_->master() : nullptr;
        static const int kKinds[] = {kNoteKind, kControllerKind, kProgramKind, kPartNumberKind};
        const int c = choiceOf(master, behaviourParameter(0, 15));
        // A choice outside the table falls back to notes.
        const int kind = c >= 0 && c < 4 ? kKinds[c] : kNoteKind;
        for (int a = 0; a < kPositions; ++a) {
            // The trigger goes with the position but the part number with the part standing there:
            // with part 6 at position 0, the first label reads "7".
            const int f = stack_ ? stack_->partAtPosition(orderMap(), a) : a;
            labels_[a]->setText(shortcutText(triggerParameter(a), kind, f, a).c_str());
        }
    }
    refreshButtons();
}

// Sorts a change by the control it came from. Undo recording is suspended for the whole call, so a
// branch must not return early: resume has to be reached with the same token.
void LivePartListView::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control || !stack_)
        return;
    DadudOzuduv* master = stack_->master();
    UndoManager* undo = master;
    if (undo)
        undo->suspend(LiveStackPane::kUndoToken);
    int position = -1;
    for (int k = 0; k < kPositions; ++k)
        if (control == buttons_[k])
            position = k;
    if (position >= 0) {
        const float value = control->getValue();
        if (master)
            master->controlParameterChanged(triggerParameter(position), triggerParameter(position), value);
        stack_->sendNotice(LiveStackPane::kPartTriggerNotice, this);
        // Only switching a part on makes its position the current one; the value that switches it
        // off leaves the current position alone.
        if (value > 0.5f)
            stack_->setCurrentLivePosition(position);
    } else if (control == liveSwitch_) {
        // The clicked value is read here, before the switch is forced back to 1 below.
        const bool on = control->getValue() == 1.0f;
        if (master)
            master->setProfileLearnsAnyChannel(on ? 1 : 0);
        // Leaving Live is done by choosing another mode, never by this switch. The
        // engine's mode button turns an active mode off, so a click on the switch
        // of the mode already on is not passed on.
        const bool wasActive = isActive();
        liveSwitch_->setValue(1.0f);
        liveSwitch_->setDirty(true);
        if (!wasActive)
            GOPane::valueChanged(context, control);
    } else if (control == steps_[0] || control == steps_[1]) {
        // The single view's steps and the left hand's keep their spacing.
        stack_->passStepChange(control);
    } else {
        GOPane::valueChanged(context, control);
    }
    if (undo)
        undo->resume(LiveStackPane::kUndoToken);
}

void LivePartListView::setParameter(std::int32_t index, float value)
{
    GOPane::setParameter(index, value);
}

// ---- the two kinds

LiveSingleView::LiveSingleView(int x, int y, LiveStackPane* owner)
    : LivePartListView(x, y, 26, 30, 10, owner, kSingle)
{
    // The base is complete at this point, so build reaches this class's triggerParameter and
    // behaviourParameter. The same holds for the dual view.
    build();
}

std::int32_t LiveSingleView::behaviourParameter(int position, int j) const
{
    (void)position;
    // One block serves the whole keyboard, so the position has no influence.
    return behaviourBase_ + j;
}

LiveDualView::LiveDualView(int x, int y, LiveStackPane* owner)
    : LivePartListView(x, y, 51, 76, 35, owner, kDual)
{
    build();
}

std::int32_t LiveDualView::behaviourParameter(int position, int j) const
{
    // The right hand's block starts 25 after the left's: parameter 10 is index 45 for positions 0
    // to 3 and 70 for positions 4 to 7.
    return (position < 4 ? behaviourBase_ : behaviourBase_ + 25) + j;
}
