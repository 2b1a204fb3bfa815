/*
 * Edits a ThinRule through four menus and up to three buttons, and can learn the key set from
 * notes played. The rule holds the state: showRule copies it into the controls, and valueChanged
 * copies the menus back and tells the owner through the velocity menu. The train button takes a
 * separate path, recording while on and ending in applyTrainedNotes. Menu positions are the rule's
 * values, apart from the velocity submenus, whose flat entry numbers are split into a choice and a
 * range.
 */
#include "SampleThinningPane.h"

#include "Alerts.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "NestedPopupMenu.h"
#include "NoteNames.h"
#include "ThinRule.h"

#include <cstdio>
#include <vector>

namespace {

constexpr double kMenuWidth = 174;
constexpr double kMenuHeight = 22;
// Must equal kFirstBelowEntry - kFirstAboveEntry (133 - 5), or the flat entry numbers no longer
// match the submenus.
constexpr std::int32_t kVelocities = 128;

// These take key entries 26 to 37, after 12 major and 12 minor scales. The rule keeps the entry
// number, so a new order would change what an existing choice means.
const char* const kIntervals[] = {"Whole tones C",  "Whole tones C#",  "Minor thirds C", "Minor thirds C#",
                                  "Major thirds C", "Major thirds C#", "Fourths from C", "Fourths from C#",
                                  "Fifths from C",  "Fifths from C#",  "Octaves from C", "Octaves from C#"};

} // namespace

ThinningLayout SampleThinningPane::mainWindowLayout()
{
    ThinningLayout l;
    l.velocityX = 152, l.velocityY = 115;
    l.roundRobinX = 152, l.roundRobinY = 79;
    l.legatoX = 152, l.legatoY = 151;
    l.keyX = 152, l.keyY = 187;
    l.trainX = 88, l.trainY = 238;
    l.extraX = 164, l.extraY = 23;
    l.releaseX = 186, l.releaseY = 0;
    return l;
}

SampleThinningPane::SampleThinningPane(double x, double y, GOControlListener* owner, bool withReleaseButton,
                                       ThinningTrainingSource* training, std::int32_t tag, std::int32_t extraTag,
                                       ThinRule* rule, bool alternativeTrainBitmap, kit::Bitmap* background,
                                       const ThinningLayout& layout, kit::FontDesc* font)
    : BitmapPane(background, owner, x, y, 100, 100, false, tag, false), rule_(rule), training_(training), tag_(tag)
{
    // The velocity menu carries the pane's tag.
    velocity_ = new NestedPopupMenu(layout.velocityX, layout.velocityY, this, tag);
    // These five fill entries 0 to 4, which is why the first submenu starts at kFirstAboveEntry.
    // Adding one here means moving both submenu constants.
    for (const char* text : {"No limit", "Every other", "Every third", "Every fourth", "Single velocity"})
        velocity_->addEntry(text);
    NestedPopupMenu* above = velocity_->addSubMenu("Velocities above ...");
    NestedPopupMenu* below = velocity_->addSubMenu("Velocities below ... ");
    for (int v = 0; v < kVelocities; ++v) {
        char text[24];
        std::snprintf(text, sizeof text, "Vel above %d", v);
        above->addEntry(text);
        std::snprintf(text, sizeof text, "Vel below %d", v);
        below->addEntry(text);
    }
    placeMenu(velocity_, font);

    if (extraTag >= 0) {
        extra_ = new ToggleButton(layout.extraX, layout.extraY, this, extraTag, BitmapCache::getBitmap(kExtraBitmap));
        addControl(extra_);
    }

    // The entry number is itself the limit: 0 for none, 1 for "No RR", and entry n for "At most n
    // RRs" up to 16, giving kRoundRobinEntries in all.
    roundRobins_ = new PopupMenu(layout.roundRobinX, layout.roundRobinY, this, -1);
    roundRobins_->addEntry("No limit");
    roundRobins_->addEntry("No RR");
    for (int n = 2; n <= 16; ++n) {
        char text[24];
        std::snprintf(text, sizeof text, "At most %d RRs", n);
        roundRobins_->addEntry(text);
    }
    placeMenu(roundRobins_, font);
    if (withReleaseButton) {
        release_ = new ToggleButton(layout.roundRobinX + layout.releaseX, layout.roundRobinY + layout.releaseY, this,
                                    -1, BitmapCache::getBitmap(kReleaseBitmap));
        addControl(release_);
    }

    legato_ = new PopupMenu(layout.legatoX, layout.legatoY, this, -1);
    legato_->addEntry("No limit");
    legato_->addEntry("None");
    placeMenu(legato_, font);

    keys_ = new NestedPopupMenu(layout.keyX, layout.keyY, this, -1);
    // Order matters: "No limit" is entry 0 and the trained notes must stay at kTrainedNotesEntry,
    // which applyTrainedNotes selects.
    keys_->addEntry("No limit");
    keys_->addEntry("-GUse trained notes");
    NestedPopupMenu* major = keys_->addSubMenu("Major Scales ...");
    NestedPopupMenu* minor = keys_->addSubMenu("Minor Scales ...");
    NestedPopupMenu* intervals = keys_->addSubMenu("Intervals ...");
    for (int note = 0; note < 12; ++note) {
        SimpleString name;
        noteName(note, &name, 0, 1, 0);
        SimpleString text(name.text());
        text.append(" Major");
        major->addEntry(text.text());
        SimpleString minorText(name.text());
        minorText.append(" Minor");
        minor->addEntry(minorText.text());
    }
    for (const char* text : kIntervals)
        intervals->addEntry(text);
    placeMenu(keys_, font);

    // The layout's train position is not the button's own corner: with trainX 88 and trainY 238
    // the button lands at 177, 237.
    train_ = new ToggleButton(layout.trainX + 89, layout.trainY - 1, this, -1,
                              BitmapCache::getBitmap(alternativeTrainBitmap ? kTrainBitmapAlternative : kTrainBitmap));
    addControl(train_);
    // Comes last because showRule uses all four menus without checking them for null.
    showRule();
}

SampleThinningPane::~SampleThinningPane() { deleteOwnedViews(); }

PopupMenu* SampleThinningPane::placeMenu(PopupMenu* menu, kit::FontDesc* font)
{
    PopupMenu::applyStandardLook(menu, kit::kWhite, false);
    resizeControl(menu, kMenuWidth, kMenuHeight);
    if (font)
        menu->setFont(font);
    addControl(menu);
    return menu;
}

void SampleThinningPane::showRule()
{
    if (!rule_)
        return;
    // The button is inverted against the rule: lit means releaseRoundRobins is 0. valueChanged
    // applies the same inversion on the way back.
    if (release_)
        release_->setValue(rule_->releaseRoundRobins == 0 ? 1.0f : 0.0f);
    roundRobins_->selectIndex(rule_->roundRobins);
    legato_->selectIndex(rule_->legato);
    // Choices 0 to 4 are entry numbers already. The two ranged choices become flat entries: above
    // with range 40 gives 5 + 40 = 45, below with range 40 gives 133 + 40 = 173.
    std::int32_t velocity = rule_->velocityChoice;
    if (velocity == kVelocityAbove)
        velocity = kFirstAboveEntry + rule_->velocityRange;
    else if (velocity == kVelocityBelow)
        velocity = kFirstBelowEntry + rule_->velocityRange;
    velocity_->selectIndex(velocity);
    keys_->selectIndex(rule_->pitchChoice);
    for (kit::View* view : {static_cast<kit::View*>(velocity_), static_cast<kit::View*>(keys_),
                            static_cast<kit::View*>(roundRobins_), static_cast<kit::View*>(legato_)})
        view->setDirty(true);
}

void SampleThinningPane::setParameter(std::int32_t tag, float value)
{
    // The pane's own tag is a signal to read the rule again; the value is ignored. Other tags pass
    // on only when they belong to the extra button.
    if (tag == tag_) {
        showRule();
        return;
    }
    if (extra_ && tag == extra_->getTag())
        GOPane::setParameter(tag, value);
}

void SampleThinningPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    // Training returns early, so switching it on changes no menu choice and sends nothing to the
    // owner. The old key set is emptied at the start, and the new one is filled when the button
    // goes off.
    if (control == train_) {
        if (train_->getValue() > 0.5f) {
            if (training_)
                training_->startRecording();
            if (rule_)
                rule_->pitchSet.clear();
        } else {
            applyTrainedNotes(false);
        }
        return;
    }
    if (release_ && rule_)
        rule_->releaseRoundRobins = release_->getValue() == 0.0f ? 1 : 0;
    // The extra button has its own tag, so its event goes on unchanged and the menus are not
    // written to the rule.
    if (extra_ && control == extra_) {
        GOPane::valueChanged(context, control);
        return;
    }
    if (!rule_)
        return;
    // Splits the flat entry into the rule's choice: 3 stays 3, 45 becomes kVelocityAbove, 140
    // becomes kVelocityBelow. A negative index, meaning nothing is selected, passes through and is
    // raised to 0 below.
    const std::int32_t flat = velocity_->getSelectedIndex();
    const std::int32_t velocity = flat < kFirstAboveEntry ? flat : flat < kFirstBelowEntry ? kVelocityAbove
                                                                                           : kVelocityBelow;
    rule_->set(velocity < 0 ? 0 : velocity, keys_->getSelectedIndex() < 0 ? 0 : keys_->getSelectedIndex(),
               roundRobins_->getSelectedIndex() < 0 ? 0 : roundRobins_->getSelectedIndex(),
               legato_->getSelectedIndex() < 0 ? 0 : legato_->getSelectedIndex());
    // The range is the position inside the submenu, so entry 140 gives 140 - 133 = 7. For choices
    // 0 to 4 no range is written here.
    if (velocity == kVelocityBelow)
        rule_->velocityRange = flat - kFirstBelowEntry;
    else if (velocity == kVelocityAbove)
        rule_->velocityRange = flat - kFirstAboveEntry;
    // Whichever menu changed, the velocity menu is reported, because it alone among the menus
    // carries the pane's tag.
    GOPane::valueChanged(context, velocity_);
}

void SampleThinningPane::applyTrainedNotes(bool showNotice)
{
    if (!training_)
        return;
    // The button goes off even if nothing was being recorded, so it cannot stay lit after the
    // panel closes.
    train_->setValue(0.0f);
    train_->setDirty(true);
    std::vector<ThinningTrainingSource::Note> notes;
    // A failed stop or an empty recording ends here, with no notice, no change to the rule and no
    // message to the owner.
    if (!training_->stopRecording(notes) || notes.empty())
        return;
    if (showNotice) {
        AlertReporter alerts;
        alerts.showAlert(kNoticeTitle, kTrainingNotice);
    }
    if (!rule_)
        return;
    rule_->pitchSet.clear();
    // Entries not marked as played are skipped, so the new set holds just the notes that were.
    for (const auto& n : notes)
        if (n.played)
            rule_->pitchSet.addNote(n.note, 64, 0);
    // Only the key choice changes; the velocity, round-robin and legato choices are handed back as
    // they were.
    rule_->set(rule_->velocityChoice, ThinRule::kStoredPitches, rule_->roundRobins, rule_->legato);
    keys_->selectIndex(kTrainedNotesEntry);
    keys_->setDirty(true);
    // Reports through the velocity menu as valueChanged does, but with a null context, since this
    // can run outside a control event.
    GOPane::valueChanged(nullptr, velocity_);
}
