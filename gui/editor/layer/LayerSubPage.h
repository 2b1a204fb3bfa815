#pragma once
// What the layer edit pane reaches inside the pages it holds: the synth pages' on
// switches, waveform panes and sound-source step buttons, the source pane's section
// buttons, lamps and click areas, and the filter page's preset selector. Each page
// answers for the controls it has; this base answers none, so a page that is not
// built yet (or whose engine lacks its module group) stands in as an empty page that
// keeps its index in the page switch.
#include "GOPane.h"

#include <cstdint>

class Index;
class LibraryItemRef;

class LayerSubPage : public GOPane {
public:
    // The synthesis sections in the order of the layer edit pane's lamps.
    enum Section : int { kMain = 0, kFm, kRing, kWaveShaper, kUnison, kHarmonics, kGranular, kSectionCount };

    explicit LayerSubPage(GOControlListener* owner) : GOPane(owner, -1) {}
    // A page whose controls carry tags from its own first parameter.
    LayerSubPage(GOControlListener* owner, std::int32_t paneId) : GOPane(owner, paneId) {}
    const char* getTypeName() const override { return "LayerSubPage"; }

    // The switch that turns the page's voice multiplier on (unison, harmonics, granular).
    virtual kit::Control* onSwitch() { return nullptr; }
    // The waveform pane whose outline the idle call refreshes (main, FM, ring, source).
    virtual GOPane* waveformPane() { return nullptr; }
    // The buttons that step the sound-source browser one item back or forward.
    virtual kit::Control* previousButton() { return nullptr; }
    virtual kit::Control* nextButton() { return nullptr; }
    // The source pane's button, lamp and click area of a section.
    virtual kit::Control* sectionButton(int section)
    {
        (void)section;
        return nullptr;
    }
    virtual kit::Control* sectionLamp(int section)
    {
        (void)section;
        return nullptr;
    }
    virtual kit::Control* sectionArea(int section)
    {
        (void)section;
        return nullptr;
    }
    // The source pane's picture, whose click opens the layer's sound-source browser.
    virtual kit::Control* pictureArea() { return nullptr; }
    // The sound source's name and picture, on the pages that show them.
    virtual void showSoundSource(const char* name, LibraryItemRef* item, Index* index)
    {
        (void)name;
        (void)item;
        (void)index;
    }
    // The filter page's preset selector, which the Edit page shows too.
    virtual kit::Control* presetSelector() { return nullptr; }
};
