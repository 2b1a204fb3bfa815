#pragma once
// The browser every concrete item browser derives from (the patch and sound-source
// browsers of a part, the main window's multi browser): five levels at the
// process-wide level spacing.
#include "BrowserPane.h"

#include <vector>

class TextLabel;

// The distance from one level column to the next in every browser.
extern std::int32_t browserLevelSpacing;

class ItemBrowserPane : public BrowserPane {
public:
    static constexpr std::int32_t kLevelCount = 5;

    ItemBrowserPane(GOControlListener* parent, std::int32_t paneId, const BrowserSettings& settings);
    ~ItemBrowserPane() override;
    const char* getTypeName() const override { return "ItemBrowserPane"; }
    // Under "Featured" outside the Sorvelle view the curated order, which counts the
    // "Featured Order" of factory and expansion items only.
    BrowserComparator getComparator() override;
    bool isCuratedPath(const char* path) override;
    // The item's credits (writeCredits), shown in the information pane's list.
    void authorText(LibraryItemRef* item, ListPane* list) override;
    // The credits text of the item; nothing in this base.
    virtual void writeCredits(LibraryItemRef* item, SimpleString& out)
    {
        (void)item;
        (void)out;
    }

    // The chosen item's picture, which the item's name, title and size lie on.
    ImageControl* itemPicture() const { return pictures_[0]; }
    // The full page's item list follows the list mode below its title.
    void setListMode(std::int32_t mode) override;

protected:
    // The full page's places and names (the window's coordinates: the browser's origin
    // lies 36 below the window's top); the item list titled `itemsTitle`.
    void fitFullPage(const char* itemsTitle);
    void placeFullItemList();
    TextLabel* fullCaption(const char* text, double left, double top, double width, kit::View* beside = nullptr);
    void showFullCaptions(bool shown);
    // The full page's lists (level columns and items) end at this window row, above the
    // window's bottom edge, for a page placed lower than the browser's usual place; 0
    // keeps their usual lengths.
    void setFullListsBottom(double bottom) { fullListsBottom_ = bottom; }
    // Adds a caption, deaf to the mouse, to the pane of the view it names (which may be
    // a page of the browser's own), or to this pane when it names none.
    void addCaptionBeside(TextLabel* label, kit::View* beside);

    // The part's audition note at velocity 100: mode 1 starts and holds it, 2 ends it,
    // 0 plays it for the audition length; key -1 is the engine's own audition key.
    void auditionNote(std::int32_t key, std::int32_t mode);

private:
    std::vector<TextLabel*> fullCaptions_;
    bool fullFitted_ = false;
    double fullListsBottom_ = 0;
};
