#pragma once
// The articulation editor: tags the item one layer of a part plays with its
// articulation ("Cluster") and names its legato, release and pedal-noise
// companions of the same library ("LegatoIM", "ReleaseIM", "PedalNoiseIM"),
// stored through the library index. A pedal-noise choice also copies that
// source's two pedal zones into the layer's instrument on notes 128 and 129.
// Main thread; the zones change under the load mutex with the part's voices
// released.
#include "LibraryItemRef.h"
#include "PagePanes.h"

#include <cstdint>
#include <memory>
#include <vector>

class Index;
class InstrumentMultisample;
class PopupMenu;
class RhLayeredSynth;
class SampleDatabaseWithSpigots;
class StyledTextLabel;
class TextLabel;
class FittedTextLabel;

class ArticulationEditorPane : public TwoPagePane {
public:
    ArticulationEditorPane(double x, double y, RhLayeredSynth* engine, SampleDatabaseWithSpigots* database,
                           Index* index, GOControlListener* owner, std::int32_t parameterBase, std::int32_t paneId,
                           int layer);
    ~ArticulationEditorPane() override;
    const char* getTypeName() const override { return "ArticulationEditorPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void setParameter(std::int32_t index, float value) override;
    void setSubPanesActive(bool active) override;

    // The controls' page shown.
    void showContent();
    // The tag whose parameter change says the layer's sound source changed.
    std::int32_t sentinelTag() const { return parameterBase_ + 2065 + 34 * layer_; }

    void refreshMenus();
    // Entry 0 "  --------  ", then the library's items whose "Cluster" is the value.
    void fillAssignmentMenu(PopupMenu* menu, std::vector<std::unique_ptr<LibraryItemRef>>& references,
                            const char* cluster);
    // Replaces the pedal zones (notes 128, 129) of the layer's instrument with
    // those of the named source, or removes them without a name; saves every library.
    void setPedalNoise(const char* name);
    InstrumentMultisample* layerInstrument();

    const LibraryItemRef& currentItem() const { return currentItem_; }
    PopupMenu* typeMenu() const { return typeMenu_; }
    PopupMenu* legatoMenu() const { return legatoMenu_; }
    PopupMenu* releaseMenu() const { return releaseMenu_; }
    PopupMenu* pedalNoiseMenu() const { return pedalMenu_; }
    StyledTextLabel* refreshButton() const { return refreshButton_; }
    FittedTextLabel* noItemLine() const { return noItemLine_; }

    static const char kNoAssignment[];

private:
    void addCaption(double x, double y, const char* text);
    void chooseAssignment(PopupMenu* menu, const char* attribute, bool pedal);
    void selectTaggedEntry(PopupMenu* menu, const char* attribute, const char* kind);

    RhLayeredSynth* engine_;
    SampleDatabaseWithSpigots* database_;
    Index* index_;
    std::int32_t parameterBase_;
    int layer_;
    double x_, y_;
    LibraryItemRef currentItem_;
    LibraryItemRef shownItem_;
    std::vector<std::unique_ptr<LibraryItemRef>> legatoItems_, releaseItems_, pedalItems_;
    int refreshPending_ = 1;

    TextLabel* sentinel_ = nullptr;
    PopupMenu* typeMenu_ = nullptr;
    PopupMenu* legatoMenu_ = nullptr;
    PopupMenu* releaseMenu_ = nullptr;
    PopupMenu* pedalMenu_ = nullptr;
    StyledTextLabel* refreshButton_ = nullptr;
    // Says so while the layer plays no library instrument, whose tags the menus would show.
    FittedTextLabel* noItemLine_ = nullptr;
};
