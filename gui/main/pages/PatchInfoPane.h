#pragma once
// A layer's information pane: the layer's sound-source settings
// (`LayerSoundSourcePane`, with the channel mixer as its child pane) and a
// three-position view switch that chooses what the pane shows: 0 the settings
// page, 1 the thinning page, 2 neither (the item information).
//
// Position 2 shows the browser's item information (`InfoPane`: description,
// author, tags, picture credits and its web and documentation buttons), which
// lives on the page the switch's position 2 shows. The item's picture goes to the
// channel mixer's picture view.
//
// Ownership: each pane is deleted once, by the pane that built it. The channel
// mixer is a child of the settings pane but this pane built it and deletes it
// first; the settings pane deletes its own pages and views. Main thread only.
#include "GOPane.h"

#include <cstdint>

class ChannelMixerPane;
class Index;
class InfoPane;
class LayerSoundSourcePane;
class LibraryItemRef;
class PageSwitchPane;
class RhEngine;
class StripSwitch;

class PatchInfoPane : public GOPane {
public:
    static constexpr std::int32_t kViewSwitchId = 8151;
    static constexpr int kViews = 3;

    // At x, y for layer c of the part whose first parameter is d. `text` is the
    // information part's argument; `index` lists the release sound sources.
    PatchInfoPane(int x, int y, int layer, std::int32_t firstParameter, GOControlListener* listener,
                  RhEngine* engine, const char* text, Index* index);
    ~PatchInfoPane() override;

    // The show code that asks setItem to show the item.
    static constexpr std::int32_t kShowItemCode = 10000;

    // Shows the view of a switch position (0 settings, 1 thinning, 2 information).
    void showView(int position);
    // The same, and the web and documentation buttons are visible exactly at position
    // 2; a negative position only sets the buttons (for the switch's position).
    void showPageForSwitch(int position);
    // Code 10000 shows the item (text, picture); every code sets the two buttons.
    void setItem(std::int32_t code, LibraryItemRef* item, Index* index);
    // Opening or closing tells the settings pane first (see notifyShown).
    void show(bool open);
    // Code 1: the settings pane is told that the pane is open; other codes nothing.
    void notifyOpened(std::int32_t code);
    int shownView() const;
    // The settings pane is told when this pane is shown (1) or hidden (0); the
    // first showing fills its release menu.
    void notifyShown(int flag);
    // The request to fill the release menu, as the settings pane's listener asks it.
    void fillReleaseMenu();
    // The channel mixer's picture of the sound source, from its file.
    void showSoundSourcePicture(const char* path);

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;

    StripSwitch* viewSwitch() const { return viewSwitch_; }
    PageSwitchPane* pages() const { return pages_; }
    LayerSoundSourcePane* settingsPane() const { return settings_; }
    ChannelMixerPane* mixerPane() const { return mixer_; }
    GOPane* emptyPane() const { return empty_; }
    InfoPane* infoPane() const { return info_; }
    const char* getTypeName() const override { return "PatchInfoPane"; }

private:
    StripSwitch* viewSwitch_ = nullptr;
    PageSwitchPane* pages_ = nullptr;
    LayerSoundSourcePane* settings_ = nullptr;
    ChannelMixerPane* mixer_ = nullptr;
    GOPane* empty_ = nullptr;
    InfoPane* info_ = nullptr;
    bool showEmptyImage_ = false;
};
