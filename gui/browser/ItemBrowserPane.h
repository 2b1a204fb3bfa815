#pragma once
// The browser every concrete item browser derives from (the patch and sound-source
// browsers of a part, the main window's multi browser): five levels at the
// process-wide level spacing.
#include "BrowserPane.h"

// The distance from one level column to the next in every browser.
extern std::int32_t browserLevelSpacing;

class ItemBrowserPane : public BrowserPane {
public:
    static constexpr std::int32_t kLevelCount = 5;

    ItemBrowserPane(GOControlListener* parent, std::int32_t paneId, const BrowserSettings& settings);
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

protected:
    // The part's audition note (start or stop) at velocity 100 and the default length;
    // key -1 is the engine's own audition key.
    void auditionNote(std::int32_t key, bool start);
};
