#pragma once
// The pop-over panel that tells everything known about one library item: its name,
// picture, description, author, library, technical notes, categories, every user tag
// and its keywords, the picture's credit, and buttons that open the item's web site,
// the legal documentation of the sound sources and the picture's credit link.
//
// Item attributes and picture credits are outside input: only http and https
// addresses are handed to the system's opener; anything else gets the notice the
// pane gives for an item without a web site.
//
// Main thread only. The picture is decoded by the picture view's pool job; the
// credit is read when the picture is chosen, on the main thread.
#include "LibraryItemRef.h"
#include "PagePanes.h"
#include "SimpleString.h"

#include <cstdint>

class ImageControl;
class Index;
class ListPane;
class PatchImageView;
class RhEngine;
class TextLabel;
class ToggleButton;
class WhiteTextLabel;

namespace kit {
class Bitmap;
}

class InfoPane : public TwoPageImagePane {
public:
    // Bundle bitmaps: the pane's background and its three buttons.
    static constexpr std::int32_t kBackgroundBitmap = 6430;
    static constexpr std::int32_t kWebButtonBitmap = 6431;
    static constexpr std::int32_t kDocumentationButtonBitmap = 6432;
    static constexpr std::int32_t kCreditButtonBitmap = 6433;
    static constexpr const char* kEmptyTitle = "(empty)";
    static constexpr const char* kNoWebSiteNotice = "No web site available";
    static constexpr const char* kCreditPrefix = "Image courtesy of ";

    // At x, y of the parent's coordinates. The engine's data folder holds the
    // documentation (the product's when there is no engine); defaultImage is the
    // picture view's default picture; header, when given, is shown at (350, 17).
    InfoPane(std::int32_t x, std::int32_t y, GOControlListener* parent, RhEngine* engine, const char* defaultImage,
             kit::Bitmap* header, bool showEmptyImage);
    ~InfoPane() override;

    // Shows an item: looked up in the index for its attributes; an item the index
    // does not know is shown as passed when it names its library and folder.
    virtual void composeInfoText(LibraryItemRef* item, Index* index);
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    // Opens the last value of the attribute of the item shown, when it is a web address.
    void openWebSite(const char* attributeName);
    // The data folder's "Documentation/Soundsource Legal Info/index.html", as a file.
    void openDocumentation();
    // The same page of the engine's data folder (the product's without an engine).
    static void openDocumentation(RhEngine* engine);
    void refreshButtons();

    // ---- read back by owners and tests
    LibraryItemRef& shownItem() { return shownItem_; }
    Index* index() const { return index_; }
    bool hasUrl() const { return hasUrl_ != 0; }
    WhiteTextLabel* closeLabel() const { return closeLabel_; }
    PatchImageView* picture() const { return picture_; }
    TextLabel* title() const { return title_; }
    ListPane* infoList() const { return infoList_; }
    ToggleButton* webButton() const { return webButton_; }
    ToggleButton* documentationButton() const { return documentationButton_; }
    ToggleButton* creditButton() const { return creditButton_; }
    TextLabel* creditLabel() const { return creditLabel_; }
    // The two texts the list was last given: the description and the tag lines.
    const SimpleString& descriptionText() const { return descriptionText_; }
    const SimpleString& tagLinesText() const { return tagLinesText_; }
    const char* getTypeName() const override { return "InfoPane"; }

    // Whether the opener may be handed the address: http or https, or a text without
    // a scheme (the opener puts "http://" before it).
    static bool isWebAddress(const char* address);

protected:
    // The empty picture with showEmptyImage, else none.
    void showPictureFallback();
    void showCredit();

    RhEngine* engine_;
    LibraryItemRef shownItem_;
    Index* index_ = nullptr;
    std::int32_t hasUrl_ = 0;
    bool showEmptyImage_;
    ImageControl* header_ = nullptr;
    WhiteTextLabel* closeLabel_ = nullptr;
    PatchImageView* picture_ = nullptr;
    TextLabel* title_ = nullptr;
    ListPane* infoList_ = nullptr;
    ToggleButton* webButton_ = nullptr;
    ToggleButton* documentationButton_ = nullptr;
    ToggleButton* creditButton_ = nullptr;
    TextLabel* creditLabel_ = nullptr;
    SimpleString descriptionText_;
    SimpleString tagLinesText_;
    SimpleString creditLink_;
};
