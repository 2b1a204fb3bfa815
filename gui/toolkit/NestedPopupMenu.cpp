/*
 * Presents a tree of popup menus as one list of choices numbered straight through, where a
 * submenu's entry has no number of its own but stands for the leaves inside it. The arrays
 * submenus_ and positions_ tie submenus to their entries, and the numbering methods recurse
 * through them. A choice made in a submenu is reported to its parent, converted to the root's
 * numbering and passed on to the owner by the root. XmlMenu fills such a tree from XML text.
 */
#include "NestedPopupMenu.h"

#include "SimpleString.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstring>

const char* const NestedPopupMenu::kPromptLabel = "Choose preset";

namespace {

constexpr std::int32_t kNamedChoices = 9999888;

} // namespace

// The menu is its own listener, so a choice reaches valueChanged first, and the owner hears of it
// after onChoice has made it a flat index. The mouse area is widened along with the view, so the
// added 50 on the right takes clicks too.
NestedPopupMenu::NestedPopupMenu(double x, double y, GOControlListener* owner, std::int32_t tag,
                                 std::int32_t extraStyle)
    : PopupMenu(x, y, nullptr, tag, false, false, extraStyle | kit::kCheckStyle, 0), choiceOwner_(owner)
{
    listener_ = static_cast<GOControlListener*>(this);
    kit::Rect r = getViewSize();
    r.right += 50;
    setViewSize(r, false);
    setMouseableArea(r);
    viewKind = 4;
}

NestedPopupMenu::~NestedPopupMenu() = default;

// ---- submenus ---------------------------------------------------------------------------------

NestedPopupMenu* NestedPopupMenu::addSubMenu(const char* title)
{
    // With all slots taken the menu itself is returned, so entries meant for the submenu land in
    // this menu.
    if (submenuCount_ >= kMaxSubmenus)
        return this;
    // The tag is the flat index at which the submenu begins when it is added: 4 after four
    // choices, and 4 + 2 = 6 for one added after two entries of a submenu tagged 4.
    const std::int32_t start = flatCount();
    auto* sub = new NestedPopupMenu(0, 0, nullptr, start + (isSubmenu_ ? tag_ : 0), style_);
    sub->isSubmenu_ = 1;
    sub->parentMenu_ = this;
    // Replaces the submenu as its own listener, so its choices arrive in onChoice of this menu.
    sub->listener_ = static_cast<GOControlListener*>(this);
    // Taken before the entry is added, so it is the new entry's index. Adding at the end keeps
    // positions_ ascending, which positionOfFlat relies on.
    positions_[submenuCount_] = getNbEntries();
    OptionMenu::addEntry(sub, title ? title : "");
    sub->forget();  // the entry holds the submenu
    submenus_[submenuCount_++] = sub;
    return sub;
}

// The records must follow the entries: the removed submenu's slot is closed up, then later
// positions drop by one. With submenus at 1 and 4, removing entry 1 leaves one submenu, at 3.
bool NestedPopupMenu::removeEntry(std::int32_t position)
{
    if (!getEntry(position))
        return false;
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        if (positions_[j] == position) {
            for (std::int32_t k = j; k + 1 < submenuCount_; ++k) {
                submenus_[k] = submenus_[k + 1];
                positions_[k] = positions_[k + 1];
            }
            submenus_[--submenuCount_] = nullptr;
            break;
        }
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        if (positions_[j] > position)
            --positions_[j];
    // The entry releases its submenu, which goes with it.
    return OptionMenu::removeEntry(position);
}

void NestedPopupMenu::removeSubMenu(NestedPopupMenu* submenu)
{
    const std::int32_t position = positionOfSubmenu(submenu);
    if (position >= 0)
        removeEntry(position);
}

bool NestedPopupMenu::removeAllEntry()
{
    OptionMenu::removeAllEntry();
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        submenus_[j] = nullptr;
    submenuCount_ = 0;
    return true;
}

std::int32_t NestedPopupMenu::positionOfSubmenu(const kit::Control* submenu) const
{
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        if (submenus_[j] == submenu)
            return positions_[j];
    return -1;
}

NestedPopupMenu* NestedPopupMenu::submenuAt(std::int32_t position) const
{
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        if (positions_[j] == position)
            return submenus_[j];
    return nullptr;
}

NestedPopupMenu* NestedPopupMenu::rootMenu()
{
    NestedPopupMenu* menu = this;
    while (menu->isSubmenu_ && menu->parentMenu_)
        menu = menu->parentMenu_;
    return menu;
}

// Adds up where each enclosing submenu begins. A submenu at flat index 1 of a menu that itself
// begins at 1 in the root gives 2.
std::int32_t NestedPopupMenu::rootOffset() const
{
    if (!isSubmenu_ || !parentMenu_)
        return 0;
    return parentMenu_->rootOffset() + parentMenu_->flatIndexOf(parentMenu_->positionOfSubmenu(this));
}

// ---- flat numbering --------------------------------------------------------------------------

std::int32_t NestedPopupMenu::flatCount() const
{
    // A submenu's leaves replace its entry, hence the minus 1. For A, (B, C), D this is 3 + (2 -
    // 1) = 4; an empty submenu adds nothing.
    std::int32_t n = getNbEntries();
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        n += submenus_[j]->flatCount() - 1;
    return n;
}

std::int32_t NestedPopupMenu::countEntries()
{
    return flatCount();
}

// A submenu's own entry gets the index of its first leaf, as only submenus before `position`
// count. In A, (B, C), D, position 2 gives 2 + 1 = 3.
std::int32_t NestedPopupMenu::flatIndexOf(std::int32_t position) const
{
    std::int32_t f = position;
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        if (positions_[j] < position)
            f += submenus_[j]->flatCount() - 1;
    return f;
}

// Reverses flatIndexOf, with all leaves of a submenu leading to the submenu's entry. In A, (B, C),
// D, index 2 gives position 1 and index 3 gives 2; an index past the end gives -1.
std::int32_t NestedPopupMenu::positionOfFlat(std::int32_t flatIndex) const
{
    if (flatIndex < 0)
        return -1;
    // Walk the submenus in entry order; the plain entries between them take one number each.
    std::int32_t position = 0;  // the first entry not yet passed
    std::int32_t flat = 0;      // its flat index
    for (std::int32_t j = 0; j < submenuCount_; ++j) {
        const std::int32_t plain = positions_[j] - position;
        if (flatIndex < flat + plain)
            return position + (flatIndex - flat);
        flat += plain;
        const std::int32_t size = submenus_[j]->flatCount();
        if (flatIndex < flat + size)
            return positions_[j];
        flat += size;
        position = positions_[j] + 1;
    }
    const std::int32_t p = position + (flatIndex - flat);
    return p < getNbEntries() ? p : -1;
}

// ---- value and selection -----------------------------------------------------------------------

void NestedPopupMenu::setValue(float value)
{
    // From 1 up the value is taken as a flat index, below 1 as a parameter value. The small
    // addition keeps 2.999995 from being cut to 2.
    if (value >= 1.0f)
        value_ = indexToParameterValue(std::int32_t(value + 0.00001f));
    else
        value_ = indexToParameterValue(parameterValueToIndex(value));
    if (autoShowSelection)
        showSelection(-1);
    setDirty();
}

float NestedPopupMenu::getValue() const
{
    return value_;
}

std::int32_t NestedPopupMenu::getSelectedIndex() const
{
    return parameterValueToIndex(value_);
}

// Does not tell the owner. applyValue is needed too, because setValue moves the current entry only
// when autoShowSelection is set.
void NestedPopupMenu::selectIndex(std::int32_t flatIndex, bool)
{
    const float value = indexToParameterValue(flatIndex);
    setValue(value);
    applyValue(value);
}

void NestedPopupMenu::applyValue(float value)
{
    // The current entry is the one whose range holds the flat index, so the menu shows
    // the entry that leads to the choice.
    if (value < 1.0f) {
        const std::int32_t p = positionOfFlat(parameterValueToIndex(value));
        if (p >= 0)
            current_ = p;
    }
    setDirty();
}

// Each level subtracts the index where the submenu begins, so the submenu sees its own numbering:
// index 2 in A, (B, C), D becomes 2 - 1 = 1, which is C.
bool NestedPopupMenu::getEntryTitle(std::int32_t flatIndex, SimpleString& out)
{
    const std::int32_t p = positionOfFlat(flatIndex);
    if (p < 0) {
        out.assign("");
        return false;
    }
    if (NestedPopupMenu* sub = submenuAt(p))
        return sub->getEntryTitle(flatIndex - flatIndexOf(p), out);
    out.assign(getEntry(p)->getTitle().c_str());
    return true;
}

bool NestedPopupMenu::getEntryText(std::int32_t flatIndex, SimpleString& out, bool)
{
    return getEntryTitle(flatIndex, out);
}

void NestedPopupMenu::getSelectedText(SimpleString& out)
{
    if (!getEntryTitle(getSelectedIndex(), out))
        out.assign("");
}

void NestedPopupMenu::shownText(SimpleString& out)
{
    getSelectedText(out);
}

// Searches depth first in entry order, so the first of several equal titles wins. Titles of
// submenus themselves do not match.
std::int32_t NestedPopupMenu::findLeaf(const char* text) const
{
    for (std::int32_t p = 0; p < getNbEntries(); ++p) {
        if (NestedPopupMenu* sub = submenuAt(p)) {
            const std::int32_t inner = sub->findLeaf(text);
            if (inner >= 0)
                return flatIndexOf(p) + inner;
        } else if (!getEntry(p)->getSubmenu() && getEntry(p)->getTitle() == text) {
            return flatIndexOf(p);
        }
    }
    return -1;
}

bool NestedPopupMenu::selectByName(const char* text)
{
    if (!text)
        return false;
    const std::int32_t flat = findLeaf(text);
    if (flat < 0)
        return false;
    const float value = indexToParameterValue(flat);
    setValue(value);
    applyValue(value);
    return true;
}

bool NestedPopupMenu::selectByText(const SimpleString& text, bool)
{
    return selectByName(text.text());
}

// Direction 1 goes forward, any other value back, passing over entries titled "-".
void NestedPopupMenu::step(std::int32_t direction)
{
    const std::int32_t delta = direction == 1 ? 1 : -1;
    const std::int32_t count = flatCount();
    std::int32_t t = getSelectedIndex() + delta;
    SimpleString title;
    while (t >= 0 && t < count && getEntryTitle(t, title) && std::strcmp(title.text(), "-") == 0)
        t += delta;
    // The upper limit is applied before the lower, so an empty menu ends at 0 and not at -1.
    if (t > count - 1)
        t = count - 1;
    if (t < 0)
        t = 0;
    selectIndex(t, false);
}

bool NestedPopupMenu::selectNext()
{
    const std::int32_t u = getSelectedIndex();
    if (u + 1 >= flatCount())
        return false;
    value_ = indexToParameterValue(u + 1);
    applyValue(value_);
    showSelection(-1);
    return true;
}

bool NestedPopupMenu::selectPrevious()
{
    const std::int32_t u = getSelectedIndex();
    if (u < 1)
        return false;
    value_ = indexToParameterValue(u - 1);
    applyValue(value_);
    showSelection(-1);
    return true;
}

void NestedPopupMenu::resetToPrompt()
{
    // setValue may set check marks again through showSelection, so the clearing has to come after
    // it.
    setValue(0.9999f);
    clearSelection(kPromptLabel);
}

bool NestedPopupMenu::checkEntryAlone(std::int32_t position)
{
    marked_ = true;
    return PopupMenu::checkEntryAlone(position);
}

// marked_ tells clearSelection that this menu may hold a tick. Unticking one entry keeps it, as
// others may still be ticked.
bool NestedPopupMenu::checkEntry(std::int32_t position, bool checked)
{
    marked_ = marked_ || checked;
    return OptionMenu::checkEntry(position, checked);
}

void NestedPopupMenu::clearSelection(const char* label)
{
    if (marked_) {
        for (std::int32_t p = 0; p < getNbEntries(); ++p)
            getEntry(p)->setChecked(false);
        marked_ = false;
    }
    style_ &= ~kit::kCheckStyle;
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        submenus_[j]->clearSelection(nullptr);
    if (!isSubmenu_ && label)
        setFixedLabel(label);
    setDirty();
}

// The root ignores the argument, clears the whole tree and uses its stored value; a submenu gets
// the index in its own numbering. The path is ticked level by level: for index 2 in A, (B, C), D
// the root ticks the submenu's entry and the submenu ticks C.
void NestedPopupMenu::showSelection(std::int32_t flatIndex)
{
    std::int32_t index = flatIndex;
    if (!isSubmenu_) {
        clearSelection(nullptr);
        index = getSelectedIndex();
    }
    const std::int32_t p = positionOfFlat(index);
    if (p < 0)
        return;
    if (autoShowSelection)
        style_ |= kit::kCheckStyle;
    current_ = p;
    if (NestedPopupMenu* sub = submenuAt(p)) {
        if (sub->style_ & (kit::kCheckStyle | kit::kHorizontal))
            checkEntry(p, true);
        else
            checkEntryAlone(p);
        setDirty();
        sub->showSelection(index - flatIndexOf(p));
    } else {
        checkEntryAlone(p);
        setDirty();
    }
}

// A submenu works on localIndex. The index of a submenu's first leaf stops at the submenu's entry
// instead of descending; flatIndexOf turns that position back into the same index.
void NestedPopupMenu::selectFlat(std::int32_t flatIndex, std::int32_t& submenuOut, std::int32_t localIndex)
{
    const std::int32_t target = isSubmenu_ ? localIndex : flatIndex;
    const std::int32_t p = positionOfFlat(target);
    if (p < 0)
        return;
    NestedPopupMenu* sub = submenuAt(p);
    if (!sub || target == flatIndexOf(p) || submenuCount_ == 0) {
        // The entry becomes current and the value carries its position, which onChoice
        // turns into the flat index.
        setCurrent(p, true);
        value_ = indexToParameterValue(p);
        setDirty();
        return;
    }
    // Only the slot at this level is handed out; `deeper` is dropped. For a choice that stops in
    // this menu, submenuOut is left as it was.
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        if (submenus_[j] == sub)
            submenuOut = j;
    std::int32_t deeper = -1;
    sub->selectFlat(flatIndex, deeper, target - flatIndexOf(p));
}

// Covers this menu and its direct submenus, not deeper levels.
std::int32_t NestedPopupMenu::countSeparators()
{
    std::int32_t n = 0;
    for (std::int32_t p = 0; p < getNbEntries(); ++p)
        n += getEntry(p)->isSeparator() ? 1 : 0;
    for (std::int32_t j = 0; j < submenuCount_; ++j)
        for (std::int32_t p = 0; p < submenus_[j]->getNbEntries(); ++p)
            n += submenus_[j]->getEntry(p)->isSeparator() ? 1 : 0;
    return n;
}

std::int32_t NestedPopupMenu::getChoiceCount(char* text)
{
    // `text` needs room for 256 bytes; a longer title is cut to fit. The returned count does not
    // depend on the entries.
    if (text) {
        SimpleString title;
        getSelectedText(title);
        std::snprintf(text, 256, "%s", title.text());
    }
    return kNamedChoices;
}

// ---- copying -----------------------------------------------------------------------------------

void NestedPopupMenu::appendEntriesFrom(kit::OptionMenu* other)
{
    // Copying a menu into itself would never end, as each added entry also raises the loop's
    // limit.
    if (!other || other == this)
        return;
    for (std::int32_t p = 0; p < other->getNbEntries(); ++p) {
        kit::MenuItem* item = other->getEntry(p);
        if (kit::OptionMenu* sub = item->getSubmenu()) {
            // Titles and nesting are copied, not check marks. If no slot is left, `mine` is this
            // menu and the submenu's entries are added here.
            NestedPopupMenu* mine = addSubMenu(item->getTitle().c_str());
            if (mine != sub)
                mine->appendEntriesFrom(sub);
        } else {
            addEntry(item->getTitle().c_str(), -1, 0);
        }
    }
}

void NestedPopupMenu::copyFrom(NestedPopupMenu* other)
{
    if (!other || other == this)
        return;
    removeAllEntry();
    appendEntriesFrom(other);
    value_ = other->value_;
    current_ = other->current_ < getNbEntries() ? other->current_ : -1;
    setFixedLabel(nullptr);
    setDirty();
}

// ---- choices -----------------------------------------------------------------------------------

void NestedPopupMenu::takeRootChoice(kit::DrawContext* context, std::int32_t flatIndex)
{
    // Value and marks are settled first, so the owner can already read the new choice from this
    // control.
    value_ = indexToParameterValue(flatIndex);
    applyValue(value_);
    showSelection(-1);
    if (choiceOwner_)
        choiceOwner_->valueChanged(context, this);
}

void NestedPopupMenu::onChoice(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    NestedPopupMenu* chosenIn = control == this ? this : dynamic_cast<NestedPopupMenu*>(control);
    if (!chosenIn)
        return;
    // The chosen entry's position inside the menu it was chosen in, made a flat index of
    // this menu's numbering.
    const std::int32_t position = parameterValueToIndex(control->getValue());
    // Choosing C in A, (B, C), D gives position 1 in the submenu; the submenu begins at 1, so
    // local becomes 2.
    std::int32_t local = chosenIn->flatIndexOf(position);
    if (chosenIn != this) {
        const std::int32_t at = positionOfSubmenu(chosenIn);
        if (at < 0)
            return;
        local += flatIndexOf(at);
    }
    if (isSubmenu_) {
        // A choice two or more levels down: the root hears it with its own numbering.
        const std::int32_t rootIndex = rootOffset() + local;
        // In A, (B, (C, D)), choosing D gives local 2 in the middle menu, which begins at 1 in the
        // root, so the root takes 3.
        value_ = float(rootIndex);
        rootMenu()->takeRootChoice(context, rootIndex);
        return;
    }
    takeRootChoice(context, local);
}

void NestedPopupMenu::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    onChoice(context, control);
}

bool NestedPopupMenu::onWheel(const kit::Point&, float distance, std::int32_t)
{
    if (!wheelEnabled)
        return true;
    // With wheelDirection 1 a positive distance steps back and a negative one forward. The owner
    // is called even when the step stayed at an end of the menu.
    step((distance > 0) != (wheelDirection > 0) ? 1 : 0);
    showSelection(-1);
    if (choiceOwner_)
        choiceOwner_->valueChanged(nullptr, this);
    return true;
}

// ---- XmlMenu -------------------------------------------------------------------------------------

XmlMenu::XmlMenu(double x, double y, GOControlListener* owner) : NestedPopupMenu(x, y, owner, -1, 0) {}

XmlMenu::XmlMenu(double x, double y, GOControlListener* owner, const SimpleString* xml)
    : NestedPopupMenu(x, y, owner, -1, 0)
{
    loadFromText(xml);
}

void XmlMenu::addEntryTo(kit::OptionMenu* menu, const SimpleString& text)
{
    if (menu)
        menu->addEntry(text.text(), -1, 0);
}

namespace {

// Entries "a0", "a1", ... up to the first missing number, then one submenu per child
// element, titled by its "name".
void fillFromElement(XmlMenu& loader, NestedPopupMenu* menu, const XmlElement& element)
{
    // A gap in the numbers ends the entries: a0, a1 and a3 add two. A child without a name gets an
    // empty title.
    SimpleString value;
    char name[24];
    for (int i = 0;; ++i) {
        std::snprintf(name, sizeof name, "a%d", i);
        if (!element.getAttribute(name, value))
            break;
        loader.addEntryTo(menu, value);
    }
    XmlElement child;
    while (element.nextChild(child)) {
        SimpleString title;
        child.getAttribute("name", title, "");
        fillFromElement(loader, menu->addSubMenu(title.text()), child);
    }
}

} // namespace

bool XmlMenu::loadFromText(const SimpleString* xml)
{
    if (!xml)
        return false;
    // The document works on this copy, which is declared first and so outlives it.
    SimpleString text(xml->text());
    XmlDocument document(&text);
    XmlElement top;
    if (!document.load(top)) {
        std::printf("Err\n");
        std::fflush(stdout);
        document.close();
        return false;
    }
    XmlElement root;
    XmlElement menu;
    // The menu is the first child of the first child of `top`. If either is missing, nothing is
    // added and the result is still true. Existing entries stay, so a second load appends.
    if (top.nextChild(root) && root.nextChild(menu))
        fillFromElement(*this, this, menu);
    document.close();
    setDirty();
    return true;
}
