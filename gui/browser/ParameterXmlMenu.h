#pragma once
// A menu of part parameters read from an XML list: every entry of the file is a
// parameter number, shown with the name the part engine gives it. Positions are the
// running numbers of the plain entries over the whole tree (submenus not counted), the
// same numbers the nested menu uses for its flat index. Main thread only.
#include "IntArray.h"
#include "NestedPopupMenu.h"

class SynthEngine;

class ParameterXmlMenu : public XmlMenu {
public:
    // Entry labels hold at most this many characters.
    static constexpr int kLabelLength = 63;

    // Builds the menu at (x, y), reads the file at `path` (none for null) and names the
    // entries from the engine (not owned, may be null).
    ParameterXmlMenu(double x, double y, GOControlListener* listener, const char* path, SynthEngine* engine);
    ~ParameterXmlMenu() override;
    const char* getTypeName() const override { return "ParameterXmlMenu"; }

    // Reads the whole file, then loads its text; false when it cannot be read or parsed
    // (nothing is added then).
    bool loadFromFile(const char* path);
    // Adds the attribute's text as an entry and its number (atoi: 0 for no number).
    void addEntryTo(kit::OptionMenu* menu, const SimpleString& text) override;
    // Every plain entry takes the engine's name of its number.
    void relabel();
    // Removes every entry and submenu with their numbers.
    void clearEntries();
    int offersParameter(int number) const { return parameterNumbers_.contains(number) ? 1 : 0; }
    // The first entry of the number becomes current; no entry when it is not listed.
    void selectParameter(int number);
    // The current entry's number; 0 without a current entry.
    int selectedParameter() const;
    // The running position of the current entry, -1 for none.
    int selectedPosition() const;
    const IntArray& parameterNumbers() const { return parameterNumbers_; }
    void setEngine(SynthEngine* engine) { engine_ = engine; }

protected:
    void takeRootChoice(kit::DrawContext* context, std::int32_t flatIndex) override;

private:
    void relabelMenu(kit::OptionMenu* menu, int& counter);

    IntArray parameterNumbers_;
    SynthEngine* engine_;
    bool noEntry_ = true;
};
