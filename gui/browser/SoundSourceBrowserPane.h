#pragma once
// The sound-source browser of one source slot of a part ("Soundsource A", "B", ...):
// it lists the sound sources of the libraries and asks the part editor to load the
// chosen one into its slot. Edited tags go into the loaded source's own library.
#include "ItemBrowserPane.h"

class BrowserPartHost;
class PopupMenu;
class PushButton;
class TextLabel;

class SoundSourceBrowserPane : public ItemBrowserPane {
public:
    static constexpr std::int32_t kScrollLabelTag = 366;
    static constexpr std::int32_t kFilterScrollLabelTag = 367;

    SoundSourceBrowserPane(GOControlListener* parent, const BrowserSettings& settings, BrowserPartHost* host,
                           std::int32_t slot);
    ~SoundSourceBrowserPane() override;

    // The base's views, then the fixed "Cluster" level (outside the sound designer's
    // tools), the layout of the part editor and the designer's scroll labels.
    void build() override;
    void loadItem(std::int32_t row, bool thinningOnly) override;
    // The browser's own handling runs only for a control.
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void playPreview(std::int32_t mode) override;
    // Replaces the attributes of the source loaded in the slot's layer and saves its
    // library; 0 with a notice when no source is loaded there.
    std::int32_t writeItemTags(LibraryItemRef* item, const char* path) override;

    // The credits of the sound source: "AUTHOR", "SPECS" and its tags.
    void writeCredits(LibraryItemRef* item, SimpleString& out) override { writeSourceCredits(item, out); }
    static void writeSourceCredits(LibraryItemRef* item, SimpleString& out);

    // The part's layer menu ("Layer A", "Layer B"), placed in the browser's top row and
    // added to it.
    void addLayerMenu(PopupMenu* menu);

    std::int32_t slot() const { return slot_; }
    TextLabel* scrollLabel(int i) const { return scrollLabels_[i]; }
    // The button in the page's top left corner, its picture reading "Back", that asks
    // for the page the browser was opened from; reports its press to the owner. Null
    // until the browser is built.
    kit::Control* backControl() const;

private:
    BrowserPartHost* host_;
    std::int32_t slot_;
    PushButton* back_ = nullptr;
    TextLabel* scrollLabels_[6] = {};
};
