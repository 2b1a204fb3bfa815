#pragma once
// A popup menu made of a category menu and, below it, the item menu of the chosen
// category. Together they act as one menu whose entries are the items of all categories
// in a row: the value is the flat position of the chosen item (the items of the
// categories before it plus its index in its own category).
#include "PopupMenu.h"

#include <cstdint>
#include <vector>

class StringList;

class TwoLevelPopupMenu : public PopupMenu, public kit::ControlListener {
public:
    static constexpr double kMenuWidth = 160;
    static constexpr double kItemMenuOffsetY = 29;

    TwoLevelPopupMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag);
    ~TwoLevelPopupMenu() override;
    const char* getTypeName() const override { return "TwoLevelPopupMenu"; }
    bool isTypeOf(const char* typeName) const override;

    // A category with no items is not added.
    void addCategory(const char* name, const StringList& items);
    std::int32_t categoryCount() const { return std::int32_t(itemMenus.size()); }
    PopupMenu* getCategoryMenu() const { return categoryMenu; }
    // Null outside the categories.
    PopupMenu* getItemMenu(std::int32_t category) const;
    // The category the current flat position lies in (-1 without categories).
    std::int32_t currentCategory() const;

    std::int32_t countEntries() override;
    bool getEntryText(std::int32_t index, SimpleString& out, bool positions) override;
    // The first category holding the text decides; -1 when none does.
    std::int32_t flatPositionOf(const char* text);
    bool selectByText(const SimpleString& text, bool append) override;
    // Chooses the category of that name as the user would (the listener is told).
    bool selectCategoryByText(const char* text);
    void getSelectedText(SimpleString& out) override;

    std::int32_t getSelectedIndex() const override;
    void selectIndex(std::int32_t index, bool notify = false) override;
    void setValue(float value) override;
    float getValue() const override { return value_; }

    void draw(kit::DrawContext* context) override;
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons) override;

    // The category and item menus report here.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

private:
    std::int32_t itemsBefore(std::int32_t category) const;
    void tellListener();

    PopupMenu* categoryMenu = nullptr;
    std::vector<PopupMenu*> itemMenus;
    double originX = 0;
    double originY = 0;
};
