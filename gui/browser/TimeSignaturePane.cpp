/*
 * Two linked menus pick a time signature and one of its variants, and the pane reports the pair to
 * its owner as a single parameter value. A pick in either menu arrives in valueChanged, which
 * refills the variant letters if the signature changed, encodes both selections and sends the
 * value on through a hidden label. A value from outside takes the reverse way through
 * setParameter, which does not call the owner itself. Separate from the pane are a builder of
 * submenus from a fixed table and a picture that disappears on a click.
 */
#include "TimeSignaturePane.h"

#include "PopupMenu.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "SteppersAndContextMenus.h"
#include "TextLabel.h"
#include "TimeSignatureChoice.h"
#include "ValueConversions.h"

#include <cstdio>

namespace {

// The signature choices offered (position 0 "Original", then 2 to 14).
constexpr std::int32_t kOfferedChoices = TimeSignatureChoice::kChoiceCount - 1;

void shapeTimeSignatureMenu(SteppedPopupMenu* menu)
{
    menu->setFontColor(kit::Color(94, 182, 255, 255));
    menu->setBackColor(kit::kNoColor);
    menu->setBackground(nullptr);
    menu->setStyle(menu->getStyle() | kit::kCheckStyle);
    // Left and top stay as constructed, so the menu keeps its place. The mouseable area is set
    // along with the view size so that clicks match what is shown.
    kit::Rect r = menu->getViewSize();
    r.right = r.left + TimeSignaturePane::kMenuWidth;
    r.bottom = r.top + TimeSignaturePane::kMenuHeight;
    menu->setViewSize(r, false);
    menu->setMouseableArea(r);
}

} // namespace

TimeSignaturePane::TimeSignaturePane(double x, double y, std::int32_t tag, GOControlListener* parent,
                                     kit::Bitmap* upper, kit::Bitmap* lower)
    : GOPane(parent, tag), tag(tag)
{
    choiceMenu = new SteppedPopupMenu(x, y, this, tag, kMenuWidth, 0, 1, -1, upper, lower, nullptr);
    variantMenu =
        new SteppedPopupMenu(x + kVariantMenuOffsetX, y, this, tag, kMenuWidth, 0, 1, -1, upper, lower, nullptr);
    shapeTimeSignatureMenu(choiceMenu);
    shapeTimeSignatureMenu(variantMenu);
    // Entries are added by position, not by choice number: position 0 is choice 0, position 1 is
    // choice 2, position 2 is choice 3.
    for (std::int32_t p = 0; p < kOfferedChoices; ++p) {
        SimpleString text;
        timeSignatureChoiceText(choiceAtPosition(p), -1, &text, true);
        choiceMenu->addEntry(text.text());
    }
    choiceMenu->selectIndex(0);
    choiceMenu->addToContainer(this);
    variantMenu->addToContainer(this);
    setVariantCount(0);
    // Carries the pane's tag to the owner; never seen.
    tagCarrier = new TextLabel(-100, -100, 30, 30, nullptr, 0, tag, 0);
    tagCarrier->setVisible(false);
    addView(tagCarrier);
}

TimeSignaturePane::~TimeSignaturePane()
{
    choiceMenu->removeFromContainer(this);
    variantMenu->removeFromContainer(this);
    deleteOwnedViews();
}

// Takes a choice, not a count. The selection falls back to the first letter, so a caller that
// wants another variant selects it afterwards. The cap of 26 keeps the labels within A to Z.
void TimeSignaturePane::setVariantCount(std::int32_t choice)
{
    variantMenu->removeAllEntry();
    const std::int32_t n = variantCount(choice);
    for (std::int32_t v = 0; v < n && v < 26; ++v) {
        const char letter[2] = {char('A' + v), 0};
        variantMenu->addEntry(letter);
    }
    variantMenu->selectIndex(0);
}

// Only the label of entry 0 changes; the selection and the parameter value stay as they are. The
// sequence pointer is kept without taking ownership.
void TimeSignaturePane::showGrooveSignature(const SliceSequence* sequence)
{
    groove = sequence;
    SimpleString text;
    const std::int32_t own = sequence ? sequence->getTimeSignatureChoice(nullptr, nullptr, nullptr) : 0;
    if (own > 0) {
        SimpleString signature;
        timeSignatureChoiceText(own, -1, &signature, true);
        text.assign("(");
        text.append(signature.text());
        text.append(")");
    } else {
        text.assign("Original");
    }
    choiceMenu->setEntry(0, text.text());
    choiceMenu->setDirty();
}

std::int32_t TimeSignaturePane::currentChoice() const
{
    return choiceAtPosition(choiceMenu->getSelectedIndex());
}

// With no variant selected the index is negative and counts as variant 0.
float TimeSignaturePane::currentValue() const
{
    const std::int32_t variant = variantMenu->getSelectedIndex();
    return TimeSignatureChoice(currentChoice(), variant < 0 ? 0 : variant).toParameterValue();
}

bool TimeSignaturePane::isOwnMenu(const kit::Control* control) const
{
    return control && (control == choiceMenu || control == variantMenu);
}

void TimeSignaturePane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!isOwnMenu(control)) {
        GOPane::valueChanged(context, control);
        return;
    }
    // A new choice offers its own variants.
    if (control == choiceMenu)
        setVariantCount(currentChoice());
    // The owner receives the carrier instead of the menu, because a menu knows only its own index
    // while the carrier holds choice and variant combined. The variants are refilled before this
    // point, so a new choice is reported with its first variant.
    tagCarrier->setTag(tag);
    tagCarrier->setValue(currentValue());
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(context, tagCarrier);
}

void TimeSignaturePane::setParameter(std::int32_t index, float value)
{
    if (index == tag) {
        TimeSignatureChoice decoded;
        decoded.fromParameterValue(value);
        std::int32_t choice = decoded.getChoice();
        if (choice < 0 || choice >= TimeSignatureChoice::kChoiceCount)
            choice = 0;
        // The variant list has to be refilled before its entry is selected, since refilling resets
        // the selection. Choice 4 selects position 3, which choiceAtPosition turns back into 4.
        choiceMenu->selectIndex(positionOfChoice(choice));
        setVariantCount(choice);
        variantMenu->selectIndex(decoded.getVariant() < 0 ? 0 : decoded.getVariant());
        tagCarrier->setValue(value);
        return;
    }
    GOPane::setParameter(index, value);
}

// ---- the "Time Sig" submenus ----------------------------------------------------------------------

void addTimeSignatureSubmenus(PopupMenu* parent, kit::ControlListener* listener, PopupMenu** places[10])
{
    struct SubmenuShape {
        const char* signature;
        std::int32_t variants;
    };
    // The row order is the contract with the caller: places[2] receives the 4/4 menu, with entries
    // "4/4 Variant A" to "4/4 Variant H".
    static const SubmenuShape kSubmenus[10] = {{"2/4", 3}, {"3/4", 3}, {"4/4", 8}, {"5/4", 3}, {"6/4", 3},
                                              {"7/4", 1}, {"6/8", 3}, {"7/8", 2}, {"9/8", 1}, {"12/8", 1}};
    if (!parent || !places)
        return;
    for (int i = 0; i < 10; ++i) {
        if (!places[i])
            continue;
        auto* menu = new PopupMenu(0, 0, listener, -4, false, false, 0x800);
        char text[64];
        for (std::int32_t v = 0; v < kSubmenus[i].variants; ++v) {
            std::snprintf(text, sizeof text, "%s Variant %c", kSubmenus[i].signature, char('A' + v));
            menu->addEntry(text);
        }
        std::snprintf(text, sizeof text, "Time Sig %s ", kSubmenus[i].signature);
        parent->kit::OptionMenu::addEntry(menu, text);
        // The parent's entry keeps the submenu from here on.
        menu->forget();
        *places[i] = menu;
    }
}

// ---- DismissImage ---------------------------------------------------------------------------------

DismissImage::DismissImage(double x, double y, kit::Bitmap* bitmap, kit::ControlListener* listener)
    : ImageControl(x, y, bitmap, listener, kTag)
{
}

void DismissImage::draw(kit::DrawContext* context)
{
    if (isVisible()) {
        ImageControl::draw(context);
        return;
    }
    // A hidden picture paints nothing but still clears its dirty flag, so the redraw requested on
    // hiding does not stay pending.
    setDirty(false);
}

// The picture is already hidden when the listener is called, with a null draw context. The
// listener must not delete it during that call, as the base class handler still runs on it
// afterwards.
std::int32_t DismissImage::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    setVisible(false);
    setDirty();
    if (getListener())
        getListener()->valueChanged(nullptr, this);
    return ImageControl::onMouseDown(where, buttons);
}
