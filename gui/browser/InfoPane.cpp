/*
 * Fills a panel with what is known about one library item and opens the pages its buttons lead to.
 * composeInfoText does the filling: it resets the panel, looks the item up in the index, then sets
 * title, texts, picture, credit and buttons in that order. What it leaves in shownItem_, index_,
 * hasUrl_ and creditLink_ is what valueChanged and openWebSite work from when a button is clicked
 * later. Web addresses pass isWebAddress before they reach the system opener, while the
 * documentation is opened as a local file.
 */
#include "InfoPane.h"

#include "Alerts.h"
#include "AttributeList.h"
#include "ArtStyle.h"
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "ImageControl.h"
#include "Index.h"
#include "ListPane.h"
#include "PatchImageView.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "RhEngine.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "TextList.h"
#include "VexoProduct.h"

#include <cstring>
#include <strings.h>

namespace {

// The named lines of the tag text, in their order; every other user tag follows them.
const char* const kInfoPaneNamedLines[] = {"AUTHOR", "LIBRARY", "SPECS", "CATEGORY", "SUBCATEGORY"};

// Ignores case, so a tag stored as "Author" counts as the named line AUTHOR and is not listed a
// second time among the other user tags.
bool isInfoPaneNamedLine(const char* name)
{
    for (const char* named : kInfoPaneNamedLines)
        if (strcasecmp(name, named) == 0)
            return true;
    return false;
}

bool hasInfoPaneValue(const AttributeList& list, const char* name)
{
    StringList values;
    list.collectValuesOf(name, &values);
    return values.count() > 0;
}

} // namespace

// All buttons carry the tag -1, so valueChanged has to tell them apart by pointer.
InfoPane::InfoPane(std::int32_t x, std::int32_t y, GOControlListener* parent, RhEngine* engine,
                   const char* defaultImage, kit::Bitmap* header, bool showEmptyImage)
    : TwoPageImagePane(BitmapCache::getBitmap(kBackgroundBitmap), parent, x, y,
                       BitmapCache::getBitmap(kBackgroundBitmap)->getWidth(),
                       BitmapCache::getBitmap(kBackgroundBitmap)->getHeight(), 0, -1),
      engine_(engine),
      showEmptyImage_(showEmptyImage),
      descriptionText_("", SimpleString::zeroed),
      tagLinesText_("", SimpleString::zeroed),
      creditLink_("", SimpleString::zeroed)
{
    if (header) {
        header_ = new ImageControl(x + 350, y + 17, header, this, -1);
        addView(header_);
    }
    // The panel's face carries no names of its own: the close label reads as a
    // button, and the face takes no clicks (what lies under the panel is hidden while
    // it shows).
    if (image_)
        image_->setMouseEnabled(false);
    closeLabel_ = new WhiteTextLabel(x + 505, y + 11, this, 90, 32);
    closeLabel_->setText("Close");
    closeLabel_->setColors(kit::art::kEdge, kit::art::kLight, kit::art::kScale, kit::art::kScale, kit::art::kLit,
                           kit::kNoColor);
    addControl(closeLabel_);
    // The picture area is 300 by 300: from x + 41 to x + 341 and from y + 54 to y + 354.
    picture_ = new PatchImageView(kit::Rect(x + 41, y + 54, x + 341, y + 354), nullptr, false, false, false,
                                  defaultImage, nullptr, this, nullptr, nullptr, showEmptyImage);
    picture_->setMouseEnabled(false);
    addView(picture_);
    title_ = new TextLabel(x + 369, y + 53, 477, 40, nullptr, 0, -1, 0);
    title_->setText(kEmptyTitle);
    title_->setFontColor(kit::kWhite);
    addView(title_);
    infoList_ = new ListPane(x + 391, y + 95, this, 0, nullptr, 442, 288, 0, ListPane::kWrappedText, 0, 0, false, 0,
                             14, 0, 0, 4, 0, true);
    addView(static_cast<GOPane*>(infoList_));
    // The two buttons' pictures do not say what they open: each is named under it.
    const auto nameUnder = [this](ToggleButton* button, const char* text) {
        const kit::Rect r = button->getViewSize();
        // Placed from the button's own rectangle, so the caption follows the bitmap's size: a
        // button ending at y + 420 gets its caption at y + 422.
        auto* caption = new TextLabel(r.left, r.bottom + 2, r.width(), kit::art::kCaptionHeight, nullptr, 0, -1, 0);
        caption->styleAsCaption();
        caption->setText(text);
        addView(caption);
    };
    // Without a usable bitmap the button is not made and its pointer stays null, which is why
    // later code tests webButton_ and documentationButton_ before using them.
    if (kit::Bitmap* web = BitmapCache::getBitmap(kWebButtonBitmap); web && web->getWidth() > 0) {
        webButton_ = new ToggleButton(x + 488, y + 392, this, -1, web);
        addControl(webButton_);
        nameUnder(webButton_, "Web Site");
    }
    if (kit::Bitmap* doc = BitmapCache::getBitmap(kDocumentationButtonBitmap); doc && doc->getWidth() > 0) {
        documentationButton_ = new ToggleButton(x + 605, y + 392, this, -1, doc);
        documentationButton_->setValue(1);
        addControl(documentationButton_);
        nameUnder(documentationButton_, "Documentation");
    }
    creditButton_ = new ToggleButton(x + 40, y + 365, this, -1, BitmapCache::getBitmap(kCreditButtonBitmap));
    creditButton_->setValue(1);
    // Hidden until showCredit finds a credit to go with it.
    creditButton_->setVisible(false);
    addControl(creditButton_);
    creditLabel_ = new TextLabel(x + 91, y + 364, 330, 16, nullptr, 0, -1, 0);
    creditLabel_->setText("");
    creditLabel_->setFontColor(kit::kWhite);
    // Only text: the credit button beside it opens the link.
    creditLabel_->setMouseEnabled(false);
    addView(creditLabel_);
}

// The views live in the content page, which deletes them with the pane.
InfoPane::~InfoPane() = default;

void InfoPane::showPictureFallback()
{
    if (showEmptyImage_) {
        picture_->showEmptyImage();
    } else {
        picture_->clearPicture();
        picture_->setDirty();
    }
}

// Reads the picture view's current state, so it has to run after the picture of the item was
// chosen.
void InfoPane::showCredit()
{
    // A picture that is not available leaves no credit behind, whatever the view
    // still holds of an earlier one.
    SimpleString credit("", SimpleString::zeroed);
    creditLink_.assign("");
    if (picture_->isPictureAvailable()) {
        picture_->getByline(credit);
        picture_->getCaption(creditLink_);
    }
    SimpleString shown("", SimpleString::zeroed);
    // The prefix is added only to a real credit: a byline "Studio A" shows as "Image courtesy of
    // Studio A", while an empty one leaves the label blank and the button hidden.
    if (!credit.isEmpty()) {
        shown.assign(kCreditPrefix);
        shown.append(credit);
    }
    creditLabel_->setText(shown.text());
    creditButton_->setVisible(!credit.isEmpty());
}

void InfoPane::composeInfoText(LibraryItemRef* item, Index* index)
{
    // 1. Everything back to the empty state.
    title_->setText(kEmptyTitle);
    infoList_->clear();
    descriptionText_.assign("");
    tagLinesText_.assign("");
    creditLabel_->setText("");
    creditLink_.assign("");
    shownItem_.clear();
    creditButton_->setVisible(false);
    if (webButton_)
        webButton_->setVisible(true);
    if (documentationButton_)
        documentationButton_->setVisible(true);
    // Kept for openWebSite, which looks the item up again on a click, so the index must stay valid
    // for as long as the item is shown.
    index_ = index;
    hasUrl_ = 0;
    // 2. The item, with the index's attributes when the index knows it.
    if (!index || !item) {
        // Everything was reset above, so an early return leaves an empty panel rather than parts
        // of the previous item.
        showPictureFallback();
        refreshButtons();
        return;
    }
    // The lookup works on the pane's own copy, which also outlives the caller's item.
    shownItem_.copyFrom(item);
    if (!index->lookupItem(shownItem_, 1, nullptr)) {
        // An unknown item needs a name, a library and a path. One with an empty path, for example,
        // leaves the title at "(empty)" and gets the fallback picture.
        if (item->name.isEmpty() || item->library.isEmpty() || item->path.isEmpty()) {
            showPictureFallback();
            refreshButtons();
            return;
        }
    }
    // 3. Title.
    title_->setText(shownItem_.name.isEmpty() ? kEmptyTitle : shownItem_.name.text());
    // 4. The description.
    const AttributeList& tags = shownItem_.attributes;
    tags.appendAttributeText("description", nullptr, descriptionText_, false, 2, true);
    TextList* lines = infoList_->getList();
    lines->setText(descriptionText_.text(), nullptr, false);
    infoList_->select(-1, 1);
    // 5. The tag lines: the named ones, every other user tag, then the keywords.
    tagLinesText_.assign("\n \n");
    for (const char* named : kInfoPaneNamedLines)
        tags.appendAttributeText(named, named, tagLinesText_, true, 1, false);
    // A name can occur several times in the attributes, but gets one call here: MOOD, TEMPO, MOOD
    // adds MOOD once and then TEMPO.
    StringList done;
    for (int i = 0; i < tags.count(); ++i) {
        const char* name = tags.nameAt(i);
        if (isInfoPaneNamedLine(name) || AttributeList::isInternalAttribute(SimpleString(name), false, false))
            continue;
        if (done.indexOf(name, 1) >= 0)
            continue;
        done.addCString(name);
        tags.appendAttributeText(name, name, tagLinesText_, true, 1, false);
    }
    // Checked first so that the keywords part is added only when there are keywords.
    if (hasInfoPaneValue(tags, "keywords"))
        tags.appendAttributeText("keywords", "KEYWORDS", tagLinesText_, true, 2, true);
    lines->setText(tagLinesText_.text(), nullptr, false);
    infoList_->select(-1, 1);
    infoList_->updateScrollbar();
    // 6. Picture: a picture that is not found leaves the view empty, not the last one.
    if (!shownItem_.name.isEmpty()) {
        picture_->clearPicture();
        picture_->loadImageForEntry(&shownItem_, index, 1, 1);
        picture_->setDirty();
    } else {
        showPictureFallback();
    }
    // 7. Credit, 8. buttons.
    showCredit();
    // Tells only that the item has a url value; whether it may be opened is decided on the click.
    // It must be set before refreshButtons, which reads it.
    hasUrl_ = hasInfoPaneValue(tags, "url") ? 1 : 0;
    refreshButtons();
}

// Sets the button values from the pane's state, so a click cannot leave a button toggled. The web
// button shows 1 and takes clicks only when the item has a url.
void InfoPane::refreshButtons()
{
    creditButton_->setValue(1);
    creditButton_->setDirty();
    if (webButton_) {
        webButton_->setValue(hasUrl_ ? 1.0f : 0.0f);
        webButton_->setMouseEnabled(hasUrl_ != 0);
        webButton_->setDirty();
    }
    if (documentationButton_) {
        documentationButton_->setValue(1);
        documentationButton_->setDirty();
    }
}

void InfoPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // Runs before the click is acted on, undoing the value change that the click made to its
    // button.
    refreshButtons();
    if (control && control == closeLabel_) {
        showContent(false, nullptr);
    } else if (control && control == documentationButton_) {
        openDocumentation();
    } else if (control && control == webButton_) {
        if (hasUrl_)
            openWebSite("url");
    } else if (control && control == creditButton_) {
        // An empty link is refused by isWebAddress, so the click then opens nothing.
        if (isWebAddress(creditLink_.text()))
            openUrl(creditLink_.text());
    }
    GOPane::valueChanged(context, control);
}

bool InfoPane::isWebAddress(const char* address)
{
    if (!address || !*address)
        return false;
    const char* scheme = std::strstr(address, "://");
    if (!scheme)
        return true;
    // The length of the scheme must fit exactly as well as its letters: "HTTP" has length 4 and
    // passes, "ftp" has length 3 and fails, and "httpx" has length 5 but differs from "https".
    const std::size_t length = std::size_t(scheme - address);
    return (length == 4 && strncasecmp(address, "http", 4) == 0) ||
           (length == 5 && strncasecmp(address, "https", 5) == 0);
}

void InfoPane::openWebSite(const char* attributeName)
{
    // The lookup fills a copy, so the item shown is not touched by it.
    LibraryItemRef item;
    item.copyFrom(&shownItem_);
    SimpleString address("", SimpleString::zeroed);
    if (index_ && attributeName && index_->lookupItem(item, 1, nullptr)) {
        StringList values;
        item.attributes.collectValuesOf(attributeName, &values);
        // With several values the last one wins: of three, the one at position 2 is used.
        if (values.count() > 0)
            address.assign(values.textAt(values.count() - 1));
    }
    if (!address.isEmpty() && isWebAddress(address.text())) {
        openUrl(address.text());
        return;
    }
    // Reached when the lookup fails, when the attribute has no value and when the address is
    // refused, so the user gets the same notice for all three.
    showNotice(kNoWebSiteNotice, "Notice");
}

void InfoPane::openDocumentation() { openDocumentation(engine_); }

// Static, so the page can be opened without an InfoPane; the pane's own version only passes its
// engine.
void InfoPane::openDocumentation(RhEngine* engine)
{
    SimpleString path("", SimpleString::zeroed);
    if (engine)
        engine->getDataFolder(path);
    else
        VexoProduct::getProductDataFolder(path);
    // The path is built one component at a time onto the data folder, so the order of these three
    // calls is the folder order.
    appendPathComponent(path, "Documentation");
    appendPathComponent(path, "Soundsource Legal Info");
    appendPathComponent(path, "index.html");
    openFileUrl(path.text());
}
