#pragma once
// The modulation-source menus of the part's editor: the one routine that fills a menu
// with the engine's modulation sources, and the source menu of a modulation row, whose
// entries carry the source's value (its place in the engine's source list + 1).
#include "PopupMenu.h"

#include <cstdint>

class ModSourceTable;
class SimpleString;

// Whether the editor's menus offer the extended modulation sources and targets; the
// part editor and the layer modulation matrix write it (0 in this product).
extern int extendedModulation;

// Empties the menu, adds "OFF" (value 0) when withOff is set, then the display name of
// every source of the table with the value i + 1 (as codes of a coded menu). A layer of
// 0 or more leaves out the other layer's envelopes; below 0 every layer's stay. While
// extendedModulation is 0 the Vorl controller, LFO7, LFO8 and the third and fourth
// modulation envelopes are left out; sources without a display name never show.
void fillModSourceMenu(PopupMenu* menu, const ModSourceTable& table, int layer, bool withOff);

class ModSourceMenu : public CodedPopupMenu {
public:
    static constexpr const char* kOtherLayer = "Other layer";

    ModSourceMenu(double x, double y, kit::ControlListener* listener, std::int32_t tag, int layer);
    const char* getTypeName() const override { return "ModSourceMenu"; }
    int layer() const { return layer_; }
    // The stored key of the chosen source ("OFF" for none): layer B's "Filter Envelope"
    // reads "Layer B FENV".
    void valueText(SimpleString& out);
    // The key as the learn reads it, as a named choice.
    std::int32_t getChoiceCount(char* text) override;

private:
    int layer_;
};
