#pragma once
// The product's part editor: the part editor with the product's option values, flags
// and colours, which also answers the window's three sizes. The window builds it per
// part through the part-pane maker that installPartEditor registers.
#include "PartEditor.h"

class ProductPartPane : public PartEditor {
public:
    // patternHost: as for the part editor; the window gives none, so its part panes
    // show the blank "NoPattern" and "NoKey" pages.
    ProductPartPane(std::int32_t x, std::int32_t y, GOControlListener* owner, const PartEditorSetup& setup,
                    void* patternHost = nullptr);

    int fullWidth() const override { return kFullWidth; }
    int narrowWidth() const override { return kNarrowWidth; }
    int height() const override { return kHeight; }
    const char* getTypeName() const override { return "ProductPartPane"; }
};

using ProductPartEditor = ProductPartPane;

// Registers the product part editor's maker with the main window, the maker of its
// patch browser page and those of the window's System page and Effects sub-page,
// once; the module calls it before it starts a plug-in. Main thread.
void installPartEditor();
// The maker itself: a built part editor for the part, or null (the window then
// builds its stand-in) when a construction step failed.
PartEditorInterface* makeProductPartPane(GOControlListener* owner, const PartEditorSetup& setup);
