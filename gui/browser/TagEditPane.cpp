/*
 * Lets the user edit the tags of one library item: attribute rows, a list or grid of known values
 * to tick, and four free texts. The model is two tag lists, userTags_ and automaticTags_; the rows
 * and value labels are rebuilt from them by refreshRows() and fillValueList(). setItem() loads the
 * model, or parks it in pendingTags_ until show() has built the views, and collectTags() reads it
 * back. Clicks arrive in valueChanged(); typed texts share one edit field and come back through
 * editFieldEnded(). Pinned attributes belong to the library and category shown, not to the item,
 * and are read again at each row refresh.
 */
#include "TagEditPane.h"

#include "Alerts.h"
#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"
#include "ImageControl.h"
#include "Index.h"
#include "IntArray.h"
#include "LevelAttributes.h"
#include "ListPane.h"
#include "PathTexts.h"
#include "PolyLineViews.h"
#include "ScrollBar.h"
#include "ScrollingPanes.h"
#include "SoundDesignerMode.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TagTextFiles.h"
#include "TextEditField.h"
#include "TextList.h"
#include "WellKnownFolders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <strings.h>

// Static, as is groupByUse: a choice made in one editor holds for those opened later, since show()
// copies both into the toggles.
std::int32_t TagEditPane::colourByUse = 1;
std::int32_t TagEditPane::groupByUse = 1;

namespace {

// Stands in userTags_ for an attribute that has no value yet, so that its name keeps a row. It
// gives way to the first real value, and collectTags() leaves it out of the result.
constexpr const char* kEmptyValue = "(empty)";
// The edit field's starting text for a new entry. A field that ends with this text unchanged
// counts as nothing typed.
constexpr const char* kNewTextValue = "<new text>";
// The order matters twice: collectTags() pairs these names by position with the four texts, and
// editFieldEnded() uses the edit kind of Keywords, Specs and URL as an index here.
const char* const kFreeTextNames[4] = {"Description", "Keywords", "Specs", "URL"};
// The value list's note while it shows no values.
constexpr const char* kNoTypeNote = "No attribute chosen";
constexpr const char* kNoValuesNote = "No values in use yet";
// A marks values in use in both the item's category and its library, B those used in the category
// but not in the library. Other values are drawn in the plain colour.
const kit::Color kUseColourA(64, 100, 193, 255);
const kit::Color kUseColourB(180, 57, 18, 255);
const kit::Color kPlainValueColour(0, 0, 0, 255);
const kit::Color kOpaqueWhite(255, 255, 255, 255);
const kit::Color kClearWhite(255, 255, 255, 0);
constexpr std::int32_t kLabelWidth = 180;
constexpr std::int32_t kLabelHeight = 14;
// Lines in one grid column: 3 + 22 * 14 = 311, which stays inside the grid's height of 332 and
// leaves 21 at the bottom.
constexpr int kGridLines = 22;

const kit::Color kValueListBack(214, 214, 221, 255);

// The editor's layout below the top of its picture: the item's captions and texts, the
// line of technical details, the reset and add-value buttons, the column headings, the rows page (from
// the headings down), the toggles and the free texts.
constexpr double kCaptionTop = 6;
constexpr double kItemTop = 20;
constexpr double kSpecsTop = 58;
constexpr double kButtonsTop = 84;
constexpr double kHeadingTop = 110;
constexpr double kTogglesTop = 470;
constexpr double kFreeTextsTop = 505;
constexpr double kUrlTop = 560;
constexpr double kButtonsBottomTop = 556;
// The description leaves the bottom right to Close and Save.
constexpr double kDescriptionWidth = 356;

// A name beside a control or above a column: not clickable, in the caption style (a
// heading a little larger).
TextLabel* tagEditCaption(double x, double y, double width, const char* text, bool heading = false)
{
    const double size = heading ? kit::art::kStripFontSize : kit::art::kCaptionFontSize;
    const double height = heading ? size + 4 : kit::art::kCaptionHeight;
    auto* label = new TextLabel(x, y, width, height, nullptr, 0, -1, 0);
    auto* font = new kit::FontDesc(kit::art::kFontFamily, size);
    label->setFont(font);
    // Gives up this function's own reference to the font once the label has been given it.
    font->forget();
    label->setFontColor(heading ? kit::art::kTitle : kit::art::kCaption);
    label->setHoriAlign(0);
    label->setText(text);
    label->setMouseEnabled(false);
    return label;
}

// Where a text is typed: a dark field in a grey frame, so that it shows before it holds
// a text.
const kit::Color kFieldBack(36, 39, 45, 255);

void tagEditFieldLook(TextLabel* label)
{
    label->setTransparency(false);
    label->setBackColor(kFieldBack);
    label->setFrameColor(kit::art::kScale);
    label->setFontColor(kit::art::kLight);
}

// A field's face behind a view that draws none of its own: no text, no clicks.
TextLabel* tagEditFieldFace(double x, double y, double width, double height)
{
    auto* face = new TextLabel(x, y, width, height, nullptr, 0, -1, 1);
    tagEditFieldLook(face);
    face->setMouseEnabled(false);
    return face;
}

// Compares without regard to case; null counts as an empty text, so null and "" are the same.
bool tagEditSameText(const char* a, const char* b)
{
    return strcasecmp(a ? a : "", b ? b : "") == 0;
}

// Names that differ only in case compare as equal, so the stable sorts that use this keep them in
// the order they came in.
bool tagEditLessNoCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Skips null and empty names, which lets callers pass the text of a blank row button. When a name
// comes twice in different case, the first spelling stays.
void tagEditAddOnce(std::vector<std::string>& names, const char* name)
{
    if (!name || !*name)
        return;
    for (const std::string& n : names)
        if (tagEditSameText(n.c_str(), name))
            return;
    names.emplace_back(name);
}

// Decides which list a tag belongs to: internal names go into automaticTags_, are shown with
// "[Automatic]", are left out of the attribute menu and are not demanded by collectTags().
bool tagEditIsInternal(const char* name)
{
    return AttributeList::isInternalAttribute(SimpleString(name), true, false);
}

bool tagEditIsFreeText(const char* name)
{
    for (const char* freeText : kFreeTextNames)
        if (tagEditSameText(name, freeText))
            return true;
    return false;
}

std::string tagEditText(const TextLabel* label)
{
    return label ? std::string(label->text()) : std::string();
}

// The values of a name in a list, sorted without regard to case and joined by ", ".
std::string tagEditJoinedValues(const AttributeList& list, const char* name)
{
    // For the values "soft" and "Bright" the answer is "Bright, soft"; a name without values gives
    // an empty text. applyRowValues() splits such a text at its commas again.
    std::vector<std::string> values;
    for (int i = 0; i < list.count(); ++i)
        if (tagEditSameText(list.nameAt(i), name))
            values.emplace_back(list.valueAt(i));
    std::stable_sort(values.begin(), values.end(), tagEditLessNoCase);
    std::string out;
    for (const std::string& v : values) {
        if (!out.empty())
            out += ", ";
        out += v;
    }
    return out;
}

// Refuses (with a notice) a typed name or value that a tag file could not carry.
bool tagEditAcceptTyped(const char* name, const char* value)
{
    // True lets the caller go on. On false the notice has been shown, and the caller must return
    // before it changes any tag.
    if (tagPairFitsTextFile(name, value))
        return true;
    SimpleString message("");
    message.appendFormat("\"%s: %s\" is refused: a tag's name holds no colon or line break, and no line of its "
                         "value after the first holds a colon.",
                         name, value);
    showNotice(message.text(), "Notice");
    return false;
}

} // namespace

// A background picture that could not be loaded is expected as a bitmap of zero width: the pane
// then has no picture and takes 800 by 600. No other view is made here; buildViews() does that at
// the first opening, so the methods that touch views test viewsBuilt_ first. The index may be
// null, in which case attribute names and values come from the item alone.
TagEditPane::TagEditPane(Index* index, std::int32_t x, std::int32_t y, GOControlListener* host,
                         std::int32_t nameLabelClickable, const char* libraryTitle)
    : TwoPageImagePane(BitmapCache::getBitmap(kBackgroundBitmap)->getWidth() > 0
                           ? BitmapCache::getBitmap(kBackgroundBitmap)
                           : nullptr,
                       host, x, y,
                       BitmapCache::getBitmap(kBackgroundBitmap)->getWidth() > 0
                           ? std::int32_t(BitmapCache::getBitmap(kBackgroundBitmap)->getWidth())
                           : 800,
                       BitmapCache::getBitmap(kBackgroundBitmap)->getHeight() > 0
                           ? std::int32_t(BitmapCache::getBitmap(kBackgroundBitmap)->getHeight())
                           : 600,
                       0, -1),
      index_(index),
      originX_(x),
      originY_(y),
      libraryTitle_(libraryTitle ? libraryTitle : ""),
      pendingName_(""),
      nameLabelClickable_(nameLabelClickable),
      host_(host),
      currentType_("")
{
    // The editor's face is a picture under its views: a click on it has nothing to do
    // (what lies under the editor is hidden while it shows).
    if (image_)
        image_->setMouseEnabled(false);
}

// Runs also for an editor that was never opened, which has no panes, no fonts and no sender label
// to give up.
TagEditPane::~TagEditPane()
{
    // The content page deletes the controls; the panes go here. The value labels are
    // owned views of the list that holds them, which deletes them.
    if (viewsBuilt_) {
        // A pane is taken out of its parent before this object drops its own reference. The rows
        // page and the grid go after pages_, which held them as its pages, and the value list is
        // taken off the rows page while that page still exists.
        removeSubPane(descriptionView_, true);
        static_cast<GOPane*>(descriptionView_)->forget();
        removeSubPane(pages_, true);
        rowsPage_->removeSubPane(valueList_, true);
        pages_->forget();
        valueList_->forget();
        rowsPage_->forget();
        gridList_->forget();
    }
    // This label was never added to the pane, so no parent releases it.
    if (editEndSender_)
        editEndSender_->forget();
    for (kit::FontDesc*& font : fonts_)
        if (font) {
            font->forget();
            font = nullptr;
        }
}

// Does its work once, at the first opening; later calls return at once. The order in which views
// are added is the order in which they are drawn: a field's dark face comes before the view that
// lies on it, the pin bracket after the row buttons, and the shared edit field last, over the
// rest.
void TagEditPane::buildViews()
{
    if (viewsBuilt_)
        return;
    userTags_.clear();
    automaticTags_.clear();
    pinnedCount_ = 0;
    tagsModified_ = 0;
    const double ox = originX_;
    const double oy = originY_;
    // From large to small: layoutValueLabels() takes a higher index as the grid gets fuller.
    const int sizes[3] = {12, 11, 10};
    for (int i = 0; i < 3; ++i)
        fonts_[i] = new kit::FontDesc("ArialMT", sizes[i]);

    pages_ = new PageSwitchPane(this, -1, 0);
    // The rows page reaches above the first row for its column headings.
    kit::Bitmap* rowArea = BitmapCache::getBitmap(kRowAreaBitmap);
    rowsPage_ = new BitmapPane(rowArea->getWidth() > 0 ? rowArea : nullptr, this, ox + 223, oy + kRowsPageTop, 915,
                               kRowsPageHeight, false, -1, false);
    gridList_ = new ScrollPane(nullptr, this, ox + 223, oy + kRowsTop, 914, 332, true, true, kLabelHeight, 40, false,
                               ScrollPane::kNoZoom, nullptr, 1);
    if (TextLabel* face = gridList_->getFaceLabel())
        face->setBackColor(kValueListBack);
    if (ImageControl* face = rowsPage_->getFaceImage())
        face->setMouseEnabled(false);
    // The sideways bar draws 2 below where it takes clicks: lifted by that, it stays
    // inside the grid.
    if (ScrollBar* bar = gridList_->getHorizontalBar()) {
        kit::Rect shown = bar->getViewSize();
        kit::Rect area = bar->getMouseableArea();
        shown.offset(0, -2);
        area.offset(0, -2);
        bar->setViewSize(shown, true);
        bar->setMouseableArea(area);
    }
    // The order gives the page numbers used elsewhere: 0 is the rows page, 1 the grid.
    // layoutValueLabels() tests for 1 and the grid toggle switches by these numbers.
    pages_->addPage(rowsPage_, "Rows");
    pages_->addPage(gridList_, "Grid");
    addSubPane(pages_);
    pages_->showPage(0, true);

    // On the rows page, in its coordinates: each row's values, one row high, under
    // their heading; the values in use under theirs.
    const double pageTop = kRowsPageTop;
    // The page's left edge is 223, so an editor position x is written as x - 223 here: 229 - 223
    // puts the heading 6 from the page's edge.
    rowsPage_->addView(tagEditCaption(229 - 223, kHeadingTop - pageTop, 400, "Values of the attribute", true));
    for (int row = 0; row < kRowCount; ++row) {
        valueTexts_[row] = new TextList(229 - 223, 130 + kRowPitch * row - pageTop, this, -1, nullptr, 704,
                                        kRowPitch - 1, 0, 0, 0, false, 0, nullptr, 14, true, 0);
        rowsPage_->addControl(valueTexts_[row]);
    }
    rowsPage_->addView(tagEditCaption(941 - 223, kHeadingTop - pageTop, 197, "Values in use: click to tick", true));
    valueList_ = new ScrollPane(nullptr, this, 941 - 223, kRowsTop - pageTop, 197, 332, true, false, kLabelHeight, 14,
                                false, ScrollPane::kNoZoom, nullptr, 1);
    // Light, as the grid: the values are drawn in black, blue and brown.
    if (TextLabel* face = valueList_->getFaceLabel())
        face->setBackColor(kValueListBack);
    rowsPage_->addSubPane(valueList_);
    // The pane that is the parent of the value labels at the moment. moveLabelsTo() is where it
    // changes, together with the labels themselves.
    labelHolder_ = valueList_;

    // The item: its library, category and name along the top, with the editor's buttons.
    addView(tagEditCaption(ox + 31, oy + kCaptionTop, 207, "Library"));
    addView(tagEditCaption(ox + 253, oy + kCaptionTop, 178, "Category"));
    addView(tagEditCaption(ox + 447, oy + kCaptionTop, 259, "Name"));
    libraryLabel_ = new FittedTextLabel(ox + 31, oy + kItemTop, "Directory", kit::Color(150, 200, 255, 255), 207);
    categoryLabel_ = new FittedTextLabel(ox + 253, oy + kItemTop, "Category", kit::kWhite, 178);
    for (FittedTextLabel* label : {libraryLabel_, categoryLabel_}) {
        // Texts that show, not buttons.
        label->setMouseEnabled(false);
        addControl(label);
    }
    colourToggle_ = new ToggleButton(ox + 1012, oy + kTogglesTop, this, -1, BitmapCache::getBitmap(kColourToggleBitmap));
    groupToggle_ = new ToggleButton(ox + 1091, oy + kTogglesTop, this, -1, BitmapCache::getBitmap(kGroupToggleBitmap));
    gridToggle_ = new ToggleButton(ox + 962, oy + kTogglesTop, this, -1, BitmapCache::getBitmap(kGridToggleBitmap));
    addControl(colourToggle_);
    addControl(groupToggle_);
    addControl(gridToggle_);
    for (ToggleButton* toggle : {gridToggle_, colourToggle_, groupToggle_}) {
        const kit::Rect r = toggle->getViewSize();
        const char* name = toggle == gridToggle_ ? "Grid" : toggle == colourToggle_ ? "Colours" : "Groups";
        addView(tagEditCaption(r.left, r.bottom + kit::art::kCaptionGap, r.width(), name));
    }
    resetButton_ = new PushButton(ox + 222, oy + kButtonsTop, this, -1, BitmapCache::getBitmap(kResetBitmap), true);
    addValueButton_ = new PushButton(ox + 941, oy + kButtonsTop, this, -1, BitmapCache::getBitmap(kAddValueBitmap), true);
    addControl(resetButton_);
    addControl(addValueButton_);
    for (PushButton* button : {resetButton_, addValueButton_}) {
        const kit::Rect r = button->getViewSize();
        addView(tagEditCaption(r.right + 4, (r.top + r.bottom - kit::art::kCaptionHeight) / 2, 150,
                               button == resetButton_ ? "Back to the pinned attributes" : "Add a value"));
    }
    toolsMenu_ = new PopupMenu(ox + 1020, oy + 18, this, -1, false, false, 0, 130);
    // runTool() gets the position of the chosen entry, so this order and the kTool constants must
    // be changed together.
    for (const char* entry : {"Add SubCategory Attribute", "Save Tags to text metadta file",
                              "Read Tags from metadata file", "Copy Tags", "Paste Tags & Notes (exclude Legato)",
                              "Paste Tags (exclude Legato & Notes)"})
        toolsMenu_->addEntry(entry);
    toolsMenu_->setFixedLabel("Tools");
    addControl(toolsMenu_);

    // The type strip and the type buttons share the heading of the attribute column.
    addView(tagEditCaption(ox + 32, oy + kHeadingTop, 187, "Attribute", true));
    // The strip shows as a bar beside the rows, its "+" saying that a click there adds
    // or changes the row's attribute.
    addView(tagEditFieldFace(ox + 32, oy + kRowsTop, 23, 332));
    typeMenu_ = new PopupMenu(ox + 32, oy + kRowsTop, this, -1, false, false, 0, 23);
    // One menu covers the height of the rows: menuMouseDown() keeps how far down it was pressed,
    // and menuItemChosen() works out from that which row is meant.
    const kit::Rect menuRect(ox + 32, oy + kRowsTop, ox + 32 + 23, oy + kRowsTop + 332);
    typeMenu_->setViewSize(menuRect, true);
    typeMenu_->setMouseableArea(menuRect);
    typeMenu_->setFixedLabel("+");
    typeMenu_->setOwnerData(this);
    addControl(typeMenu_);

    for (int row = 0; row < kRowCount; ++row) {
        // dropRow() computes this same rectangle to put a dragged button back; a change of
        // position or height here has to be made there too.
        const double top = oy + 130 + kRowPitch * row;
        typeButtons_[row] = new TextButton(nullptr, ox + 56, top, 163, row == kRowCount - 1 ? 44 : 41, this, this, row,
                                           true, 4, nullptr, TextButton::kMove, 4, nullptr, false, kit::kNoColor,
                                           kit::kNoColor, kit::kNoColor, kit::kNoColor, kit::kNoColor, kit::kNoColor,
                                           nullptr);
        // The tag is the row's number, by which a finished drag names the row it started from. The
        // pin handle carries -1 to be told apart.
        typeButtons_[row]->setTag(row);
        typeButtons_[row]->setDefaultColors();
        addControl(typeButtons_[row]);
    }

    // The size given here is provisional: placePinBracket() sets the corner points and the
    // rectangle at the end of this method and whenever the pinned count changes.
    pinBracket_ = new PolyLineView(ox + 28, oy + kRowsTop, 194, 4, this, 3, nullptr);
    pinBracket_->closed = 0;
    pinBracket_->fillColour = kit::kNoColor;
    pinBracket_->setFrameColor(kit::Color(239, 85, 85, 255));
    pinBracket_->setMouseEnabled(false);
    addControl(pinBracket_);
    pinHandle_ = new TextButton(nullptr, ox + 7, oy + kRowsTop - 8, 24, 16, this, this, -1, false, 4, nullptr,
                                TextButton::kMove, 4, BitmapCache::getBitmap(kPinHandleBitmap), false, kit::kNoColor,
                                kit::kNoColor, kit::kNoColor, kit::kNoColor, kit::kNoColor, kit::kNoColor, nullptr);
    pinHandle_->setTag(-1);
    addControl(pinHandle_);
    // The handle's name rides above it (placePinBracket moves both).
    pinCaption_ = tagEditCaption(ox + 4, oy + kRowsTop - 8 - kit::art::kCaptionHeight - 1, 27, "Pin");
    addView(pinCaption_);

    // The free texts below the rows, each under its name.
    addView(tagEditCaption(ox + 32, oy + kFreeTextsTop - kit::art::kCaptionHeight - 2, 413, "Keywords"));
    addView(tagEditCaption(ox + 32, oy + kUrlTop - kit::art::kCaptionHeight - 2, 413, "URL"));
    addView(tagEditCaption(ox + 462, oy + kFreeTextsTop - kit::art::kCaptionHeight - 2, 400, "Description"));
    addView(tagEditCaption(ox + 500, oy + kSpecsTop + 3, 60, "Specs"));
    addView(tagEditFieldFace(ox + 462, oy + kFreeTextsTop, kDescriptionWidth, 78));
    descriptionView_ = new ListPane(ox + 462, oy + kFreeTextsTop, this, -1, nullptr, kDescriptionWidth - 14, 78, 0,
                                    ListPane::kWrappedText, 0, 0, false, 0, 14, 0, 0, 0, 0, true);
    addSubPane(descriptionView_);
    keywordsLabel_ = new TextLabel(ox + 32, oy + kFreeTextsTop, 413, 18, this, 0, -1, 1);
    specsLabel_ = new TextLabel(ox + 564, oy + kSpecsTop, 363, 18, this, 0, -1, 1);
    urlLabel_ = new TextLabel(ox + 32, oy + kUrlTop, 413, 18, this, 0, -1, 1);
    for (TextLabel* label : {keywordsLabel_, specsLabel_, urlLabel_}) {
        tagEditFieldLook(label);
        label->setHoriAlign(0);
        addControl(label);
    }
    // Close and Save at the bottom right, below the toggles.
    closeButton_ = new WhiteTextLabel(ox + 830, oy + kButtonsBottomTop, this, 120, 30);
    kit::Bitmap* saveArt = BitmapCache::getBitmap(kSaveBitmap);
    if (saveArt->getWidth() > 0) {
        // The save button's picture, under its click area.
        auto* art = new ImageControl(ox + 990, oy + kButtonsBottomTop, saveArt, nullptr, -1);
        art->setMouseEnabled(false);
        addControl(art);
    }
    saveButton_ = new WhiteTextLabel(ox + 990, oy + kButtonsBottomTop, this, 160, 30);
    for (auto [button, title] : {std::pair<WhiteTextLabel*, const char*>{closeButton_, "Close"}, {saveButton_, "Save"}}) {
        // Buttons that say what they do: the kit's click area draws nothing by itself.
        button->setText(title);
        button->setColors(kit::art::kEdge, kit::art::kLight, kit::art::kScale, kit::art::kScale, kit::art::kLit,
                          kit::kNoColor);
        addControl(button);
    }
    // The switch is read once, here: the two step buttons exist only if it was on at the first
    // opening. Like Close and Save they have no branch in valueChanged(), which just passes their
    // clicks on.
    if (soundDesignerMode()) {
        const char* titles[2] = {"Save & Step Next", "Save & Step Previous"};
        const double xs[2] = {192, 32};
        for (int i = 0; i < 2; ++i) {
            stepButtons_[i] = new StyledTextLabel(ox + xs[i], oy + kSpecsTop, 150, 20, this, 3, -1, false, true, false,
                                                  kit::kBlack, kit::kWhite, kit::kWhite, kit::kWhite, kit::kWhite,
                                                  kit::kNoColor, false, 1);
            stepButtons_[i]->setDefaultColors();
            stepButtons_[i]->setText(titles[i]);
            addControl(stepButtons_[i]);
        }
    }
    nameLabel_ = new TextLabel(ox + 447, oy + kItemTop, 259, 18, this, 0, -1, 0);
    nameLabel_->setHoriAlign(0);
    // A click on the name has no branch in this class either; it is passed on for others to
    // answer.
    nameLabel_->setMouseEnabled(nameLabelClickable_ != 0);
    addControl(nameLabel_);
    // One field serves the typed texts in turn: it is moved to where it is needed, and editKind_
    // says what the text is for. Hidden and deaf to the mouse until then, so that it takes no
    // clicks meant for what lies there.
    editField_ = new TextEditField(kit::Rect(ox, oy, ox + 150, oy + 22), this, -1, "", nullptr, 0, 1, kNewTextValue);
    editField_->setVisible(false);
    editField_->setMouseEnabled(false);
    addControl(editField_);
    // Never shown and never added to the pane. It exists to be the control that is passed on when
    // typing ends, so that a listener can recognise that event by the tag.
    editEndSender_ = new TextLabel(0, 0, 0, 0, nullptr, 0, kEditEndedTag, 0);
    editEndSender_->setTag(kEditEndedTag);

    // Must be set before the three calls below, as each of them returns at once while it is 0.
    viewsBuilt_ = 1;
    fillTypeMenu();
    clearRows(true);
    placePinBracket();
}

// On opening, the views are built first, then the toggles take the shared settings and a parked
// item is loaded, and only then is the content shown. Closing just hides the content; the tags in
// the editor are neither stored nor cleared here.
void TagEditPane::show(bool open, PaneController* controller)
{
    if (open) {
        buildViews();
        colourToggle_->setValue(colourByUse ? 1.0f : 0.0f);
        groupToggle_->setValue(groupByUse ? 1.0f : 0.0f);
        if (pendingLoad_) {
            pendingLoad_ = 0;
            // Forced, because isOpen() cannot be relied on before showContent() below; without it
            // setItem() could park the item again instead of loading it.
            setItem(pendingTags_, pendingName_.text(), true);
            pendingTags_.clear();
        }
    }
    showContent(open, controller);
}

// Loads an item into the open editor, or parks a copy of its tags and name when the views are
// missing or the pane is closed and the load is not forced. A second call before the opening
// replaces what was parked. On loading, the caller's list is sorted by name in place.
// tagsModified_ is left as it is, so a caller that brings in changed tags sets it afterwards.
void TagEditPane::setItem(AttributeList& attributes, const char* name, bool force)
{
    if (!viewsBuilt_ || !(force || isOpen())) {
        // When the parked list itself is passed in, clearing it first would lose the tags that are
        // to be copied.
        if (&attributes != &pendingTags_) {
            pendingTags_.clear();
            for (int i = 0; i < attributes.count(); ++i)
                pendingTags_.setAttribute(attributes.nameAt(i), attributes.valueAt(i), true);
        }
        pendingName_.assign(name ? name : "");
        pendingLoad_ = 1;
        return;
    }
    pendingLoad_ = 0;
    // Must come before refreshRows(), which takes over the names still standing on the row
    // buttons: the previous item's attributes would otherwise stay as rows.
    clearRows(true);
    automaticTags_.clear();
    userTags_.clear();
    attributes.sortByName();
    // The two labels are set before the rows are refreshed, because readLevelAttributes() looks up
    // the pinned attributes by the texts they show.
    SimpleString first("");
    if (attributes.getFirstValue("Library", first) >= 0)
        libraryLabel_->setText(first.text());
    if (attributes.getFirstValue("Category", first) >= 0)
        categoryLabel_->setText(first.text());
    for (int i = 0; i < attributes.count(); ++i) {
        // The edits made in the rows and the value list go into userTags_; the automatic tags are
        // kept apart so that they reach collectTags() unchanged.
        AttributeList& target = tagEditIsInternal(attributes.nameAt(i)) ? automaticTags_ : userTags_;
        target.setAttribute(attributes.nameAt(i), attributes.valueAt(i), true);
    }
    refreshRows(true);
    // Starts with the first row chosen. With no rows at all the button's text is empty, no
    // attribute is chosen, and the value list shows its note.
    selectType(typeButtons_[0]->text(), true);
    nameLabel_->setText(name && *name ? name : "(Unnamed)");
    showFreeTexts(attributes);
    redrawEditor();
}

// Takes the item's whole tag list, since the free texts may lie in either of the two lists. A text
// the item lacks empties its field. The description is also kept in descriptionText_, which is
// what gets edited and collected; the view only displays it.
void TagEditPane::showFreeTexts(const AttributeList& all)
{
    SimpleString text("");
    all.appendAttributeText("Description", "", text, false, 2, true);
    descriptionView_->setText(text.text());
    descriptionText_.assign(text.text());
    text.assign("");
    all.appendAttributeText("Keywords", "", text, false, 2, true);
    keywordsLabel_->setText(text.text());
    text.assign("");
    all.appendAttributeText("Specs", "", text, false, 2, false);
    specsLabel_->setText(text.text());
    text.assign("");
    all.appendAttributeText("URL", "", text, false, 2, false);
    urlLabel_->setText(text.text());
}

// Fills the list with what would be saved and answers whether each required attribute has a value.
// On false the list is still complete apart from what is missing, so a caller may use it anyway.
// Null pointers for name, category and library are allowed. Before the views exist the list comes
// back empty, the three texts are not touched, and the answer is true.
bool TagEditPane::collectTags(AttributeList& out, SimpleString* name, SimpleString* category, SimpleString* library)
{
    out.clear();
    if (!viewsBuilt_)
        return true;
    // Placeholders are no values: an attribute that has nothing but "(empty)" does not appear in
    // the result at all.
    for (int i = 0; i < userTags_.count(); ++i) {
        const char* value = userTags_.valueAt(i);
        if (tagEditSameText(value, kNewTextValue) || std::strcmp(value, kEmptyValue) == 0)
            continue;
        out.setAttribute(userTags_.nameAt(i), value, true);
    }
    // The free texts among the automatic tags are those the item was loaded with; the fields hold
    // the current ones, which are added below.
    for (int i = 0; i < automaticTags_.count(); ++i)
        if (!tagEditIsFreeText(automaticTags_.nameAt(i)))
            out.setAttribute(automaticTags_.nameAt(i), automaticTags_.valueAt(i), true);
    // In the order of kFreeTextNames. An empty text writes no tag, which is how clearing a field
    // removes the tag.
    const std::string freeTexts[4] = {descriptionText_.text(), tagEditText(keywordsLabel_), tagEditText(specsLabel_),
                                      tagEditText(urlLabel_)};
    for (int i = 0; i < 4; ++i)
        if (!freeTexts[i].empty())
            out.setAttribute(kFreeTextNames[i], freeTexts[i].c_str(), true);
    if (name)
        name->assign(nameLabel_->text());
    if (category)
        category->assign(categoryLabel_->text());
    if (library)
        library->assign(libraryLabel_->text());
    // The pinned attributes are the required ones, apart from internal names. With "Type" and
    // "Genre" pinned and "Genre" still at "(empty)", the list holds the Type tag and the answer is
    // false.
    std::vector<std::string> levels;
    readLevelAttributes(levels);
    for (const std::string& level : levels)
        if (!tagEditIsInternal(level.c_str()) && !out.contains(level.c_str()))
            return false;
    return true;
}

// Looks up the pinned attributes for the library and category that the labels show at this moment,
// each name once whatever its case. The result is empty before the views are built.
void TagEditPane::readLevelAttributes(std::vector<std::string>& out)
{
    out.clear();
    if (!viewsBuilt_)
        return;
    StringList names;
    loadLevelAttributes(index_, SimpleString(libraryLabel_->text()), SimpleString(categoryLabel_->text()), names);
    for (int i = 0; i < names.count(); ++i)
        tagEditAddOnce(out, names.textAt(i));
}

// Puts the pinned names first, in their stored order, and the others after them by alphabet.
// "Mood", "Type", "Genre" with "Type" pinned becomes "Type", "Genre", "Mood". Pinned names are in
// the result even when the list passed in lacked them.
void TagEditPane::orderTypes(std::vector<std::string>& names, const std::vector<std::string>& levels)
{
    std::vector<std::string> rest;
    for (const std::string& n : names) {
        bool isLevel = false;
        for (const std::string& level : levels)
            isLevel = isLevel || tagEditSameText(n.c_str(), level.c_str());
        if (!isLevel)
            rest.push_back(n);
    }
    std::stable_sort(rest.begin(), rest.end(), tagEditLessNoCase);
    names = levels;
    names.insert(names.end(), rest.begin(), rest.end());
}

// Empties views only; the tag lists stay as they are. Without withLabels the value labels keep
// their texts and ticks, for a refresh in which the set of values has not changed.
void TagEditPane::clearRows(bool withLabels)
{
    if (!viewsBuilt_)
        return;
    for (int row = 0; row < kRowCount; ++row) {
        typeButtons_[row]->setText("");
        typeButtons_[row]->setValue(0);
        valueTexts_[row]->clear();
        valueTexts_[row]->setDirty();
    }
    if (withLabels) {
        for (StyledTextLabel* label : valueLabels_) {
            label->setText("");
            label->setValue(0);
        }
        layoutValueLabels(0);
    }
}

// Builds the rows again from three sources: the names already on the buttons, the names in
// userTags_ and the pinned ones. Because the buttons count as a source, code that removes an
// attribute must blank its button first, or the name comes straight back. rebuildValues also
// refills the value list; leave it false when just the ticks have changed.
void TagEditPane::refreshRows(bool rebuildValues)
{
    if (!viewsBuilt_)
        return;
    std::vector<std::string> names;
    for (TextButton* button : typeButtons_)
        tagEditAddOnce(names, button->text());
    for (int i = 0; i < userTags_.count(); ++i)
        tagEditAddOnce(names, userTags_.nameAt(i));
    std::vector<std::string> levels;
    readLevelAttributes(levels);
    // The count follows the stored names and is capped at the number of rows, so the bracket never
    // reaches below the last row.
    pinnedCount_ = std::int32_t(std::min<std::size_t>(levels.size(), kRowCount));
    placePinBracket();
    for (const std::string& level : levels)
        tagEditAddOnce(names, level.c_str());
    orderTypes(names, levels);
    // Not earlier: this blanks the buttons whose names were collected above.
    clearRows(rebuildValues);
    // Names beyond the last row are not shown, but their tags stay in userTags_ and are still
    // collected.
    for (int row = 0; row < kRowCount && row < int(names.size()); ++row) {
        const char* name = names[std::size_t(row)].c_str();
        typeButtons_[row]->setText(name);
        std::string shown;
        if (tagEditIsInternal(name))
            shown = "[Automatic] " + tagEditJoinedValues(automaticTags_, name);
        else
            shown = tagEditJoinedValues(userTags_, name);
        valueTexts_[row]->addLine(shown.c_str());
    }
    // Needed besides the call below, because selectType() fills the list only when the chosen
    // attribute has a row.
    if (rebuildValues)
        fillValueList();
    // Lights the chosen attribute's button again, which may now be in another row.
    selectType(currentType_.text(), rebuildValues);
}

// Answers -1 for a null or empty name, for a name on no row, and before the views exist. An empty
// name is turned away first because it would match the first blank button.
int TagEditPane::rowOfType(const char* name) const
{
    if (!viewsBuilt_ || !name || !*name)
        return -1;
    for (int row = 0; row < kRowCount; ++row)
        if (tagEditSameText(typeButtons_[row]->text(), name))
            return row;
    return -1;
}

void TagEditPane::selectType(const char* name, bool rebuild)
{
    if (!viewsBuilt_)
        return;
    // Copied first: callers pass the text of currentType_ itself, which is assigned below.
    const std::string chosen(name ? name : "");
    for (TextButton* button : typeButtons_)
        button->setValue(0);
    currentType_.assign(chosen.c_str());
    // A name on no row stays the current attribute, but lights no button and leaves the value list
    // as it is.
    const int row = rowOfType(chosen.c_str());
    if (row >= 0) {
        typeButtons_[row]->setValue(1);
        if (rebuild)
            fillValueList();
    }
}

// Matches the exact text, case included. An empty text finds nothing, as the separators and the
// spare labels are empty too.
StyledTextLabel* TagEditPane::findValueLabel(const char* text) const
{
    for (StyledTextLabel* label : valueLabels_)
        if (text && *text && std::strcmp(label->text(), text) == 0)
            return label;
    return nullptr;
}

// Shows the values of the chosen attribute: gathers those the index knows and those the item has,
// sorts them, sets them into labels by group and colour, ticks the ones the item has, and lets
// layoutValueLabels() place the labels. The labels are a pool that grows and is reused, so a
// label's position in the pool says nothing lasting about its value.
void TagEditPane::fillValueList()
{
    if (!viewsBuilt_)
        return;
    // An empty list (and grid) says why, in place of the values it would show.
    const auto showNote = [this](const char* text) {
        for (ScrollPane* list : {valueList_, gridList_})
            if (TextLabel* face = list ? list->getFaceLabel() : nullptr)
                face->setText(text);
    };
    if (currentType_.isEmpty()) {
        showNote(kNoTypeNote);
        // No values: the list and grid show none, and no bar to scroll them.
        layoutValueLabels(0);
        return;
    }
    // Three parallel lists: entry i of inCategory and inLibrary tells how known value i is used in
    // the item's category and in the library named at construction.
    StringList known;
    IntArray inCategory;
    IntArray inLibrary;
    if (index_)
        index_->collectAttributeValues(&currentType_, known, nullptr, nullptr, "Category", categoryLabel_->text(),
                                       &inCategory, "Library", libraryTitle_.text(), &inLibrary);
    struct Candidate {
        std::string text;
        int category;
        int library;
    };
    std::vector<Candidate> values;
    values.reserve(std::size_t(known.count()) + 8);
    for (int i = 0; i < known.count(); ++i)
        values.push_back({known.textAt(i), inCategory.at(i), inLibrary.at(i)});
    for (int i = 0; i < userTags_.count(); ++i) {
        if (!tagEditSameText(userTags_.nameAt(i), currentType_.text()))
            continue;
        // A value the item has but the index does not know, such as one just typed, must be
        // offered as well, or it could not be shown ticked.
        const char* value = userTags_.valueAt(i);
        if (std::strcmp(value, kEmptyValue) == 0 || known.indexOf(value) >= 0)
            continue;
        bool added = false;
        for (const Candidate& c : values)
            added = added || c.text == value;
        // Counted as used in both category and library, so it stands in the first group.
        if (!added)
            values.push_back({value, 1, 1});
    }

    showNote(values.empty() ? kNoValuesNote : "");
    // The three extra labels are for the blank separators, at most one after each group: 5 values
    // need up to 8 labels. New ones are made out of sight and get their place in
    // layoutValueLabels().
    while (valueLabels_.size() < values.size() + 3) {
        auto* label = new StyledTextLabel(-1000, -1000, kLabelWidth, kLabelHeight, this, 0, -1, true, false, true,
                                          kOpaqueWhite, kPlainValueColour, kPlainValueColour, kClearWhite,
                                          kPlainValueColour, kClearWhite, false, 1);
        label->setFont(fonts_[0]);
        label->setHoriAlign(0);
        labelHolder_->addControl(label);
        valueLabels_.push_back(label);
    }
    for (StyledTextLabel* label : valueLabels_)
        label->setText("");

    std::stable_sort(values.begin(), values.end(),
                     [](const Candidate& a, const Candidate& b) { return tagEditLessNoCase(a.text, b.text); });
    const std::size_t n = std::min(values.size(), valueLabels_.size());
    // The category decides first: used in category and library is 1, in the category alone 2, not
    // in the category 3, even if the library uses the value. Counts of 4 and 0 give 2, counts of 0
    // and 7 give 3.
    auto useClass = [](const Candidate& c) { return c.category > 0 ? (c.library > 0 ? 1 : 2) : 3; };
    auto colourOf = [](int useClass) {
        if (!colourByUse || useClass == 3)
            return kPlainValueColour;
        return useClass == 1 ? kUseColourA : kUseColourB;
    };
    auto fill = [&](std::size_t label, const Candidate& c) {
        const kit::Color colour = colourOf(useClass(c));
        valueLabels_[label]->setColors(kOpaqueWhite, colour, colour, kClearWhite, colour, kClearWhite);
        valueLabels_[label]->setText(c.text.c_str());
    };
    std::size_t used = 0;
    // One pass for each class keeps the sorted order inside a group, and a group that is not empty
    // is followed by one blank label. Three sorted values of classes 1, 3, 1 fill the labels as
    // first, third, blank, second, blank, and used ends at 5.
    if (groupByUse) {
        for (int pass = 1; pass <= 3; ++pass) {
            std::size_t placed = 0;
            for (std::size_t i = 0; i < n && used < valueLabels_.size(); ++i)
                if (useClass(values[i]) == pass) {
                    fill(used++, values[i]);
                    ++placed;
                }
            if (placed > 0 && used < valueLabels_.size())
                ++used;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            fill(used++, values[i]);
    }

    // The ticks are derived from userTags_ each time, so a reused label cannot keep the tick of
    // the value it showed before.
    StringList assigned;
    userTags_.collectValues(&currentType_, &assigned);
    for (StyledTextLabel* label : valueLabels_) {
        label->setValue(0);
        if (*label->text() && assigned.indexOf(label->text()) >= 0)
            label->setValue(1);
    }
    // The number passed counts the blank separators too, as they take up lines.
    layoutValueLabels(int(used));
}

// The list and the grid show the same labels, which can have one parent at a time, so they are
// moved over when the page changes.
void TagEditPane::moveLabelsTo(ScrollPane* list)
{
    if (list == labelHolder_)
        return;
    for (StyledTextLabel* label : valueLabels_) {
        // This reference keeps the label alive between leaving one parent and joining the other.
        label->remember();
        labelHolder_->removeOwnedView(label, false);
        list->addControl(label);
        label->forget();
    }
    // The pane left behind has lost its content, so its bars have to be worked out again.
    labelHolder_->updateScrollbars(true);
    labelHolder_ = list;
}

// Places the first used labels, separators included, in the list or the grid, whichever page
// shows, and hides the rest. Called with 0 it clears both. The page has to be switched before this
// runs.
void TagEditPane::layoutValueLabels(int used)
{
    if (!viewsBuilt_)
        return;
    const bool grid = pages_->getCurrentPage() == 1;
    moveLabelsTo(grid ? gridList_ : valueList_);
    // Separators are left out of this count, which chooses the grid's font size.
    int values = 0;
    for (int i = 0; i < used && i < int(valueLabels_.size()); ++i)
        values += *valueLabels_[std::size_t(i)]->text() ? 1 : 0;
    int fontIndex = 1;
    int charWidth = 7;
    if (grid) {
        // 66 values are three full columns of 22 and 88 are four; beyond each limit the font gets
        // smaller. charWidth is the width allowed for one character: 8, 7 or 6 for font 0, 1 or 2.
        fontIndex = values <= 66 ? 0 : (values <= 88 ? 1 : 2);
        charWidth = 8 - fontIndex;
    }
    double columnLeft = 2;
    std::size_t columnWidth = 100;
    for (int i = 0; i < int(valueLabels_.size()); ++i) {
        StyledTextLabel* label = valueLabels_[std::size_t(i)];
        // Spare labels shrink to nothing and are hidden, so they take no clicks and add no length
        // to the scrolled content.
        if (i >= used) {
            label->setViewSize(kit::Rect(0, 0, 0, 0), true);
            label->setMouseableArea(kit::Rect(0, 0, 0, 0));
            label->setVisible(false);
            continue;
        }
        label->setFont(fonts_[fontIndex]);
        kit::Rect r;
        if (grid) {
            const int line = i % kGridLines;
            if (line == 0 && i > 0) {
                columnLeft += double(columnWidth) + 6;
                columnWidth = 100;
            }
            if (line == 0)
                for (int j = i; j < used && j < i + kGridLines; ++j)
                    columnWidth = std::max(columnWidth,
                                           std::strlen(valueLabels_[std::size_t(j)]->text()) * std::size_t(charWidth));
            r = kit::Rect(columnLeft, 3 + kLabelHeight * line, columnLeft + double(columnWidth),
                          3 + kLabelHeight * (line + 1));
        } else {
            r = kit::Rect(2, 2 + kLabelHeight * i, 2 + kLabelWidth, 2 + kLabelHeight * (i + 1));
        }
        label->setViewSize(r, true);
        label->setMouseableArea(r);
        label->setVisible(true);
        // A separator between the groups is no value: nothing to tick.
        label->setMouseEnabled(*label->text() != 0);
    }
    // After the placing above, so that scrolling starts from the labels' new places.
    labelHolder_->recordHomePositions();
    labelHolder_->updateScrollbars(true);
    // The grid's sideways bar shows only when its columns run past its right edge, as
    // the lists' upright bars do.
    if (ScrollBar* bar = gridList_->getHorizontalBar())
        bar->setVisible(grid && gridList_->getContentWidth() > gridList_->getViewSize().width());
}

// The label has already changed its own value when this runs, so a value above 0.5 means it was
// just ticked. A tick adds the value and drops the placeholder; taking away the last value puts
// the placeholder back, which keeps the attribute's row.
void TagEditPane::toggleValue(int index)
{
    if (currentType_.isEmpty() || index < 0 || index >= int(valueLabels_.size()))
        return;
    StyledTextLabel* label = valueLabels_[std::size_t(index)];
    const SimpleString value(label->text());
    const SimpleString type(currentType_);
    if (label->getValue() > 0.5f) {
        userTags_.setAttribute(type.text(), value.text(), true);
        const SimpleString empty(kEmptyValue);
        userTags_.remove(&type, &empty);
    } else {
        userTags_.remove(&type, &value);
        if (!userTags_.contains(type.text()))
            userTags_.setAttribute(type.text(), kEmptyValue, true);
    }
    // A tick or an untick is an edit like a typed value: the browser stores the tags
    // only when they are marked changed.
    tagsModified_ = 1;
    // False keeps the labels as they are: the clicked one already shows its new state, and the
    // list of values is the same.
    refreshRows(false);
}

// Gives the item a new attribute without a value and chooses it. Blanks around the name are cut;
// an empty name, or one that already has a row in whatever case, changes nothing.
void TagEditPane::addType(const char* typed)
{
    SimpleString name(typed ? typed : "");
    trimWhitespace(name);
    if (!viewsBuilt_ || name.isEmpty() || rowOfType(name.text()) >= 0)
        return;
    // There is no value yet, so the name is tested together with the placeholder.
    if (!tagEditAcceptTyped(name.text(), kEmptyValue))
        return;
    userTags_.setAttribute(name.text(), kEmptyValue, true);
    refreshRows(true);
    selectType(name.text(), true);
    // The menu is rebuilt only when it lacks the name. This comes after the refresh, because
    // fillTypeMenu() reads the names off the row buttons.
    SimpleString title("");
    kit::OptionMenu* holder = nullptr;
    if (!typeMenu_->findEntryByTitle(name.text(), title, &holder))
        fillTypeMenu();
    tagsModified_ = 1;
}

// Adds a typed value to the chosen attribute and ticks it, since the refresh lists the item's own
// values. Leading spaces are cut. Without a chosen attribute, or with nothing but spaces, nothing
// happens.
void TagEditPane::addValue(const char* typed)
{
    const char* text = typed ? typed : "";
    while (*text == ' ')
        ++text;
    if (!*text || currentType_.isEmpty())
        return;
    const SimpleString type(currentType_);
    if (!tagEditAcceptTyped(type.text(), text))
        return;
    userTags_.setAttribute(type.text(), text, true);
    const SimpleString empty(kEmptyValue);
    userTags_.remove(&type, &empty);
    refreshRows(true);
    tagsModified_ = 1;
}

// Offers the names the index knows together with those on the rows, sorted and without the
// internal ones.
void TagEditPane::fillTypeMenu()
{
    if (!viewsBuilt_)
        return;
    typeMenu_->removeAllEntry();
    StringList indexNames;
    if (index_)
        index_->collectAttributeNames(indexNames, nullptr, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < indexNames.count(); ++i)
        tagEditAddOnce(names, indexNames.textAt(i));
    for (TextButton* button : typeButtons_)
        tagEditAddOnce(names, button->text());
    std::stable_sort(names.begin(), names.end(), tagEditLessNoCase);
    for (const std::string& name : names)
        if (!tagEditIsInternal(name.c_str()))
            typeMenu_->addEntry(name.c_str());
    typeMenu_->addEntry("-");
    // menuItemChosen() recognises these two commands by their titles, so a changed wording has to
    // be changed there as well.
    typeMenu_->addEntry("Remove This Attribute");
    typeMenu_->addEntry("Create New Attribute Type");
}

void TagEditPane::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point& where)
{
    if (menu != typeMenu_)
        return;
    // The press decides which row is meant, so its height is kept now: when an entry is chosen,
    // the mouse is over the open menu. Any other phase disarms the menu.
    if (phase == 0) {
        typeMenuClickHeight_ = where.y - (originY_ + kRowsTop);
        typeMenuArmed_ = 1;
    } else {
        menuItemChosen(typeMenu_, 0);
    }
}

// Code 1 is a choice; any other code disarms the menu without doing anything.
void TagEditPane::menuItemChosen(PopupMenu* menu, std::int32_t eventCode)
{
    if (menu != typeMenu_)
        return;
    if (eventCode != 1) {
        typeMenuArmed_ = 0;
        return;
    }
    // One press allows one choice: a report of a choice without a press before it, or a second one
    // after it, is dropped.
    if (!typeMenuArmed_)
        return;
    typeMenuArmed_ = 0;
    SimpleString entry("");
    typeMenu_->getSelectedText(entry);
    const double h = typeMenuClickHeight_;
    // One and a half row pitches down gives row 1; a press below the last row counts as the last
    // one.
    const int row = h < -40 ? 0 : std::min(int(h) / kRowPitch, kRowCount - 1);
    if (entry.compare("Remove This Attribute") == 0) {
        if (h >= 0 && *typeButtons_[row]->text()) {
            // The button is blanked along with the tags because refreshRows() would take the name
            // from it again. A pinned attribute comes back all the same, without its values, since
            // the pinned names are always added.
            userTags_.removeAll(typeButtons_[row]->text());
            typeButtons_[row]->setText("");
            tagsModified_ = 1;
            refreshRows(true);
        }
    } else if (entry.compare("Create New Attribute Type") == 0) {
        const kit::Rect& r = typeMenu_->getViewSize();
        // Only opens the field; the typed name reaches addType() through editFieldEnded().
        openEditField(kEditNewType, std::int32_t(r.left) + 10, std::int32_t(r.top), 140, 1, kNewTextValue);
    } else if (!entry.isEmpty()) {
        addType(entry.text());
    }
}

// Drops the item's own attributes with their values and leaves each pinned one with the
// placeholder. The automatic tags and the free text fields are not touched. The rows are cleared
// first so that their old names do not return.
void TagEditPane::resetToPinned()
{
    if (!viewsBuilt_)
        return;
    userTags_.clear();
    clearRows(true);
    std::vector<std::string> levels;
    readLevelAttributes(levels);
    std::vector<std::string> ordered;
    // Called with no names, this just yields the pinned ones in their stored order.
    orderTypes(ordered, levels);
    for (const std::string& level : ordered)
        userTags_.setAttribute(level.c_str(), kEmptyValue, true);
    tagsModified_ = 1;
    refreshRows(true);
}

// Draws the bracket around the pinned rows and hangs the handle at its lower left end. With
// nothing pinned, y equals top and the bracket is a flat line. dropPinHandle() does the reverse
// and turns a height into a count.
void TagEditPane::placePinBracket()
{
    if (!viewsBuilt_)
        return;
    const double top = originY_ + kRowsTop;
    const double y = top + kRowPitch * pinnedCount_;
    const double left = originX_ + 31;
    const double right = originX_ + 218;
    pinBracket_->freeAll();
    // From the lower left corner up, across and down again: the side towards the unpinned rows
    // stays open.
    pinBracket_->addPoint(float(left), float(y));
    pinBracket_->addPoint(float(left), float(top));
    pinBracket_->addPoint(float(right), float(top));
    pinBracket_->addPoint(float(right), float(y));
    // Sized around the points without moving them (a view move carries its points).
    pinBracket_->TextLabel::setViewSize(kit::Rect(left - 3, top - 3, right + 3, y + 3), true);
    const kit::Rect handle(left - 24, y - 8, left, y + 8);
    pinHandle_->setViewSize(handle, true);
    // The handle can be grabbed 5 beyond its picture on each side.
    pinHandle_->setMouseableArea(kit::Rect(handle.left - 5, handle.top - 5, handle.right + 5, handle.bottom + 5));
    const kit::Rect caption = pinCaption_->getViewSize();
    pinCaption_->setViewSize(kit::Rect::ofSize(caption.left, handle.top - 1 - caption.height(), caption.width(),
                                               caption.height()),
                             true);
}

// Stores the first pinnedCount_ names for the library and category shown, so the change reaches
// beyond this item. Set the count before calling. Blank places count as positions but are not
// stored: "A", "", "B", "C" with a count of 3 stores "A" and "B".
void TagEditPane::storePinnedTypes(const std::vector<std::string>& order)
{
    StringList names;
    for (std::size_t i = 0; i < order.size() && int(i) < pinnedCount_; ++i)
        if (!order[i].empty())
            names.addIfAbsent(order[i].c_str(), 0);
    saveLevelAttributes(index_, SimpleString(libraryLabel_->text()), SimpleString(categoryLabel_->text()), names);
}

// Turns the height at which the handle was let go into a number of pinned rows and stores the
// names standing in them.
void TagEditPane::dropPinHandle(double y)
{
    const double d = y - originY_ - kRowsTop;
    // The 20 added makes the handle snap to a nearby edge: let go 20 above the lower edge of the
    // first row it already pins that row. Far above the rows means none, and the line below
    // catches a slightly negative result.
    pinnedCount_ = d < -60 ? 0 : std::min(std::int32_t(d + 20) / kRowPitch, std::int32_t(kRowCount));
    pinnedCount_ = std::max<std::int32_t>(pinnedCount_, 0);
    placePinBracket();
    for (int row = 0; row < pinnedCount_; ++row)
        typeButtons_[row]->setDirty();
    pinBracket_->setDirty();
    std::vector<std::string> order;
    for (TextButton* button : typeButtons_)
        order.emplace_back(button->text());
    storePinnedTypes(order);
    // Reads the stored names back and sets the count from them, so a handle dropped over blank
    // rows moves up to the last named one.
    refreshRows(true);
}

// Puts the dragged button back in its own place first, then changes the order of the names, never
// that of the buttons.
void TagEditPane::dropRow(std::int32_t from, double y)
{
    if (from < 0 || from >= kRowCount)
        return;
    TextButton* dragged = typeButtons_[from];
    const double top = originY_ + 130 + kRowPitch * from;
    const kit::Rect home(originX_ + 56, top, originX_ + 56 + 163, top + (from == kRowCount - 1 ? 44 : 41));
    dragged->setViewSize(home, true);
    dragged->setMouseableArea(home);
    // Let go at the height where it was pressed, this was a click and not a move; a blank row has
    // nothing to move.
    if (std::int32_t(y) == dragStartY_ || !*dragged->text())
        return;
    const double h = y - originY_;
    // Measured from 110, which is 20 above the first row's top, so a drop slightly above a row
    // still counts as that row. kRowCount means below the last one.
    const int t = h < 70 ? 0 : std::min(int(h - 110) / kRowPitch, kRowCount);
    const std::string moved = dragged->text();
    std::vector<std::string> order;
    // The moved name goes in before the one now in row t, and its old place is skipped. With A, B,
    // C, D, dropping A on row 2 gives B, A, C, D.
    for (int row = 0; row < kRowCount; ++row) {
        if (row == t)
            order.push_back(moved);
        if (row != from && *typeButtons_[row]->text())
            order.emplace_back(typeButtons_[row]->text());
    }
    if (t >= kRowCount)
        order.push_back(moved);
    // Only the pinned part of the new order lasts, as the refresh sorts the rest by alphabet. With
    // two pinned of A, B, C, dropping C on row 0 pins C and A, and B is no longer pinned.
    storePinnedTypes(order);
    refreshRows(true);
}

// A negative tag is the pin handle, 0 and up are rows. Nothing happens for a drag that did not end
// in a release.
void TagEditPane::dragEnded(bool released, kit::View*, std::int32_t tag, double y, kit::View*)
{
    if (!released || !viewsBuilt_)
        return;
    if (tag < 0)
        dropPinHandle(y);
    else if (tag < kRowCount)
        dropRow(tag, y);
    // On top again, so the bracket is drawn over the rows.
    pinBracket_->remember();
    // The reference taken just above keeps the bracket alive while it has no parent.
    removeOwnedView(pinBracket_, true);
    addControl(pinBracket_);
    pinBracket_->forget();
    redrawEditor();
}

std::int32_t TagEditPane::textButtonDragged(std::int32_t phase, TextButton* button, std::int32_t, double, double y,
                                            double, double, kit::View* view, std::int32_t, std::int32_t startY,
                                            std::int32_t)
{
    // Acts only in phase 1, as the end of the drag. The start height is stored before dragEnded(),
    // because dropRow() compares against it.
    if (phase == 1 && button) {
        dragStartY_ = startY;
        dragEnded(true, button, button == pinHandle_ ? -1 : button->getTag(), y, view);
    }
    return 0;
}

void TagEditPane::openEditField(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t lineCount, const char* text)
{
    if (!viewsBuilt_)
        return;
    // Set before the field opens: editFieldEnded() has nothing else to tell it where the text
    // belongs.
    editKind_ = kind;
    editField_->openAt(x, y, width, -1, text, lineCount, true);
}

// Hides the field, reports the end of typing, then stores the text by edit kind. Text that is
// refused leaves the earlier value standing and does not mark the tags as changed.
void TagEditPane::editFieldEnded()
{
    editField_->setVisible(false);
    editField_->setMouseEnabled(false);
    // Sent before the text is looked at, so listeners hear of the end even when nothing was typed.
    passOn(nullptr, editEndSender_);
    SimpleString typed("");
    editField_->getText(typed);
    if (typed.compare(kNewTextValue) == 0)
        return;
    switch (editKind_) {
    case kEditDescription:
        if (!tagEditAcceptTyped("Description", typed.text()))
            return;
        descriptionText_.assign(typed.text());
        descriptionView_->setText(typed.text());
        removeSubPane(descriptionView_, false);
        addSubPane(descriptionView_);
        tagsModified_ = 1;
        break;
    case kEditKeywords:
    case kEditSpecs:
    case kEditUrl: {
        // The three kinds must stay consecutive and in the order of kFreeTextNames: the kind is
        // the index of the name, and its distance from kEditKeywords the index of the label.
        if (!tagEditAcceptTyped(kFreeTextNames[editKind_], typed.text()))
            return;
        TextLabel* labels[3] = {keywordsLabel_, specsLabel_, urlLabel_};
        labels[editKind_ - kEditKeywords]->setText(typed.text());
        tagsModified_ = 1;
        break;
    }
    case kEditNewType:
        addType(typed.text());
        break;
    case kEditNewValue:
        addValue(typed.text());
        break;
    default:
        // The kinds from kEditRowValues on stand for one row each. A kind outside that range
        // changes nothing here.
        if (editKind_ >= kEditRowValues && editKind_ < kEditRowValues + kRowCount)
            applyRowValues(editKind_ - kEditRowValues, typed.text());
        break;
    }
}

// Replaces a row's values by a typed list, split at commas and line breaks. Only values the value
// list already offers are taken; others are named in a notice and skipped. "Warm, Bright,xyz" with
// "xyz" unknown leaves Warm and Bright. If none is accepted, the attribute keeps its row through
// the placeholder.
void TagEditPane::applyRowValues(int row, const char* text)
{
    const SimpleString type(typeButtons_[row]->text());
    valueTexts_[row]->clear();
    valueTexts_[row]->addLine(text);
    if (type.isEmpty())
        return;
    userTags_.removeAll(type.text());
    userTags_.setAttribute(type.text(), kEmptyValue, true);
    const SimpleString empty(kEmptyValue);
    const std::string all(text ? text : "");
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = all.find_first_of(",\r\n", start);
        std::string chunk = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Past the end after the last piece, which ends the loop. Empty pieces, as between two
        // commas, are skipped below.
        start = end == std::string::npos ? all.size() + 1 : end + 1;
        const std::size_t first = chunk.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        chunk.erase(0, first);
        // This works because valueChanged() chose the row's attribute before it opened the field,
        // so the labels hold that attribute's values.
        if (!findValueLabel(chunk.c_str())) {
            SimpleString message("");
            message.appendFormat("Invalid assignment %s ignored", chunk.c_str());
            showNotice(message.text(), "Notice");
            continue;
        }
        userTags_.setAttribute(type.text(), chunk.c_str(), true);
        userTags_.remove(&type, &empty);
    }
    tagsModified_ = 1;
    refreshRows(true);
}

// Sorts out which control was used, does the editor's own work, and then passes the control on in
// every case, so listeners see the editor already up to date. Controls without a branch, such as
// Close and Save, are simply passed on.
void TagEditPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!viewsBuilt_ || !control) {
        passOn(context, control);
        return;
    }
    if (control == resetButton_) {
        // A push button reports its release as well; only the pressed state acts. The add-value
        // button below is tested the same way.
        if (resetButton_->getValue() > 0.5f)
            resetToPinned();
    } else if (control == typeMenu_) {
        // The kit tells the listener of a choice while the menu is open; the click that
        // opened it armed the menu.
        menuItemChosen(typeMenu_, 1);
    } else if (control == gridToggle_) {
        // The page is switched first, because laying out the labels depends on the page that
        // shows.
        pages_->showPage(gridToggle_->getValue() > 0.01f ? 1 : 0, false);
        fillValueList();
    } else if (control == groupToggle_) {
        groupByUse = groupToggle_->getValue() > 0.5f ? 1 : 0;
        fillValueList();
        redrawEditor();
    } else if (control == colourToggle_) {
        colourByUse = colourToggle_->getValue() > 0.5f ? 1 : 0;
        fillValueList();
        redrawEditor();
    } else if (control == toolsMenu_) {
        runTool(toolsMenu_->getSelectedIndex());
    } else if (control == addValueButton_) {
        if (addValueButton_->getValue() > 0.5f) {
            const kit::Rect& r = addValueButton_->getViewSize();
            openEditField(kEditNewValue, std::int32_t(r.right) + 20, std::int32_t(r.top) - 4, 150, 1, kNewTextValue);
        }
    } else if (control == descriptionView_->getList() || control == descriptionView_) {
        const kit::Rect r(originX_ + 462, originY_ + kFreeTextsTop, originX_ + 462 + kDescriptionWidth,
                          originY_ + kFreeTextsTop + 78);
        // Starts from descriptionText_, the text as it was last set, and not from what the view
        // displays.
        openEditField(kEditDescription, std::int32_t(r.left) - 4, std::int32_t(r.top) - 1,
                      std::int32_t(r.width()) + 14, 5, descriptionText_.text());
    } else if (control == keywordsLabel_ || control == specsLabel_ || control == urlLabel_) {
        const std::int32_t kind = control == keywordsLabel_ ? kEditKeywords
                                  : control == specsLabel_  ? kEditSpecs
                                                            : kEditUrl;
        auto* label = static_cast<TextLabel*>(control);
        // Set by hand, because the field is laid over the label directly instead of through
        // openEditField().
        editKind_ = kind;
        editField_->openOver(label, -1, label->text(), 1, 0, true);
    } else if (control == editField_) {
        editFieldEnded();
    } else {
        bool handled = false;
        for (int row = 0; row < kRowCount && !handled; ++row) {
            if (control == typeButtons_[row]) {
                handled = true;
                if (*typeButtons_[row]->text())
                    selectType(typeButtons_[row]->text(), true);
                else
                    typeButtons_[row]->setValue(0);
            } else if (control == valueTexts_[row]) {
                handled = true;
                // A blank row has no attribute to choose or to give values to. Typing a row's
                // values is offered in the sound designer's mode; otherwise a click here just
                // chooses the attribute, whose values are then ticked in the list.
                if (*typeButtons_[row]->text()) {
                    selectType(typeButtons_[row]->text(), true);
                    if (soundDesignerMode()) {
                        const kit::Rect r = valueTexts_[row]->getViewSize();
                        SimpleString shown("");
                        valueTexts_[row]->getAllText(shown);
                        // The value texts sit on the rows page, in its coordinates.
                        const kit::Rect& page = rowsPage_->getViewSize();
                        openEditField(kEditRowValues + row, std::int32_t(page.left + r.left),
                                      std::int32_t(page.top + r.top) + 10, std::int32_t(r.width()) - 12, 1,
                                      shown.text());
                    }
                }
            }
        }
        for (std::size_t i = 0; i < valueLabels_.size() && !handled; ++i)
            if (control == valueLabels_[i]) {
                handled = true;
                if (*valueLabels_[i]->text())
                    toggleValue(int(i));
            }
    }
    passOn(context, control);
}

// Calls the base's version by name, so the control goes on to the listeners instead of through
// this class's dispatch again. passingOn_ is up just for the length of that call.
void TagEditPane::passOn(kit::DrawContext* context, kit::Control* control)
{
    passingOn_ = true;
    GOPane::valueChanged(context, control);
    passingOn_ = false;
}

void TagEditPane::runTool(std::int32_t entry)
{
    switch (entry) {
    case kToolAddSubCategory:
        addType("SubCategory");
        break;
    case kToolSaveFile:
        saveTagsToFile();
        break;
    case kToolReadFile:
        readTagsFromFile();
        break;
    case kToolCopy:
        copyTags();
        break;
    case kToolPasteWithNotes:
    case kToolPasteWithoutNotes: {
        // The pasted tags come from the file that copyTags() wrote. Both paste entries keep the
        // item's Legato; they differ in whether the description is replaced.
        SimpleString clipboard("");
        tagClipboardPath(clipboard);
        loadTagsFile(clipboard, false, entry == kToolPasteWithNotes);
        break;
    }
    default:
        break;
    }
}

// Proposes the item's name with ".txt", in the folder used last or else in the application support
// folder. An item named "Warm Pad" gives "Warm Pad.txt".
void TagEditPane::defaultTagFile(SimpleString& out)
{
    if (lastMetadataFolder().length() > 1) {
        out.assign(lastMetadataFolder().text());
    } else {
        out.assign("");
        applicationSupportPath(out, "Quillmont", 1);
    }
    SimpleString file(nameLabel_ ? nameLabel_->text() : "");
    file.append(".txt");
    appendPathComponent(out, file.text());
}

void TagEditPane::saveTagsToFile()
{
    SimpleString start("");
    defaultTagFile(start);
    FileChooser chooser(getFrame());
    SimpleString chosen("");
    // Any answer but 1 ends here, with nothing written and the remembered folder unchanged.
    if (chooser.chooseFileName(chosen, "txt", &start, "Metadata folder", 0) != 1)
        return;
    AttributeList tags;
    // Whether required attributes are missing does not matter for a text file: what is there gets
    // written.
    collectTags(tags, nullptr, nullptr, nullptr);
    writeTagTextFile(tags, chosen);
    std::unique_ptr<SimpleString> folder(parentFolder(chosen.text()));
    if (folder)
        lastMetadataFolder().assign(folder->text());
}

void TagEditPane::readTagsFromFile()
{
    SimpleString start("");
    defaultTagFile(start);
    FileChooser chooser(getFrame());
    SimpleString chosen("");
    if (!chooser.run(chosen, "txt", 0, &start, "Select Metadata file", nullptr, nullptr))
        return;
    QuestionBox question(1);
    // Only the answer 1 overwrites; any other answer keeps the item's own tags. The same holds for
    // the notes below.
    const bool legato = question.ask(SimpleString("Caution"),
                                     SimpleString("Paste (overwrite) Legato?  Select 'No' to preserve Legato as-is."))
                        == 1;
    const bool notes = question.ask(SimpleString("Caution"),
                                    SimpleString("Paste (overwrite) Notes?  Select 'No' to preserve Notes as-is."))
                       == 1;
    loadTagsFile(chosen, legato, notes);
}

// The clipboard is a text file in the format of a saved tags file, not the system's clipboard, so
// the tags can be pasted into another item later.
void TagEditPane::copyTags()
{
    SimpleString clipboard("");
    tagClipboardPath(clipboard);
    AttributeList tags;
    collectTags(tags, nullptr, nullptr, nullptr);
    writeTagTextFile(tags, clipboard);
}

// Replaces the item's tags by those of a file, apart from the ones that must stay the item's own.
// A path without a folder or a file name is ignored. Nothing is stored in the library here; the
// tags are only loaded and marked as changed.
void TagEditPane::loadTagsFile(const SimpleString& path, bool pasteLegato, bool pasteNotes)
{
    std::unique_ptr<SimpleString> folder(parentFolder(path.text()));
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path.text()));
    if (!folder || folder->isEmpty() || !name || name->isEmpty())
        return;
    AttributeList loaded;
    readTagTextFile(path, loaded);
    // The names for which the item's own value wins over the file's. A null entry means that the
    // caller wants this tag from the file.
    const char* kept[4] = {"size", "ReleaseIM", pasteLegato ? nullptr : "LegatoIM",
                           pasteNotes ? nullptr : "Description"};
    SimpleString first("");
    for (const char* keptName : kept) {
        if (!keptName)
            continue;
        // The file's value goes in any case, and the item's first one takes its place if there is
        // one. A file with size 10 pasted over an item of size 20 leaves 20; if the item has none,
        // the tag is absent.
        loaded.removeAll(keptName);
        if (automaticTags_.getFirstValue(keptName, first) >= 0)
            loaded.setAttribute(keptName, first.text(), false);
    }
    // A copy, because setItem() writes to the very label this text comes from.
    const SimpleString itemName(nameLabel_ ? nameLabel_->text() : "");
    setItem(loaded, itemName.text(), false);
    // The loaded tags replace the item's: saved like any edit (closing without a save
    // undoes them).
    tagsModified_ = 1;
    showNotice("Done.  Press Cancel button on Edit Tags Pane to undo.", "Notice");
    lastMetadataFolder().assign(folder->text());
}

// Answers -1 while closed. While open, each key the edit field does not take is answered with 1,
// so it goes no further.
std::int32_t TagEditPane::onKeyDown(kit::KeyCode& key)
{
    if (!isOpen())
        return -1;
    // The window offers keys to its panes, not to the view with the focus: the field
    // being typed into takes them before the open editor keeps them from the views.
    if (editField_ && editField_->isVisible() && getFrame() && getFrame()->getFocusView() == editField_) {
        const std::int32_t handled = editField_->onKeyDown(key);
        if (handled != kit::kKeyNotHandled)
            return handled;
    }
    return 1;
}

void TagEditPane::redrawEditor()
{
    markAllDirty();
    setDirty(true);
}
