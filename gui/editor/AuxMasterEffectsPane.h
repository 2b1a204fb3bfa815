#pragma once
// The multi's four aux effect racks and its master rack, one at a time, behind a
// five-position switch: "Aux 1" .. "Aux 4", then "Master". Each page is an effects-
// rack pane over one of the master's racks; the switch's page changes and the
// forwarding of control changes to the owner are the switched pane's.
//
// Tags: c is the base index of the master's own parameter block (the one after its
// first 86 parameters). Aux rack i (0 .. 3) carries the tags from c + 396 + 68 i (4
// slots of 17 parameters), the master rack those from c + 327.
#include "EffectsPageMaker.h"
#include "SimpleString.h"

#include <cstdint>

class DadudOzuduv;
class EffectsRackPane;

class AuxMasterEffectsPane : public EffectsPageFace {
public:
    static constexpr std::int32_t kSwitchBitmapId = 8108;
    static constexpr std::int32_t kFirstAuxOffset = 396;
    static constexpr std::int32_t kAuxSpan = 68;
    static constexpr std::int32_t kMasterOffset = 327;
    // The master's racks in page order: aux racks 1 .. 4 are racks 1 .. 4, the master
    // rack is rack 0.
    static constexpr int kRackOfPage[kRackPages] = {1, 2, 3, 4, 0};

    AuxMasterEffectsPane(std::int32_t x, std::int32_t y, GOControlListener* owner, DadudOzuduv* master);
    ~AuxMasterEffectsPane() override;
    const char* getTypeName() const override { return "AuxMasterEffectsPane"; }

    // Remembers the title of every page added.
    void addPage(GOPane* page, const char* title) override;
    // All five rack panes get the same background at the same place.
    void setRackBackgrounds(kit::Bitmap* bitmap, double x, double y) override;
    void updateShownMeters() override;

    // The tag base c the master gives (its own block's base index; 0 without a master).
    static std::int32_t tagBase(DadudOzuduv* master);
    // The first tag of page `page`'s rack.
    static std::int32_t firstTagOfPage(std::int32_t c, int page);

    DadudOzuduv* master() const { return master_; }
    EffectsRackPane* rackPage(int page) const;
    const char* pageTitle(int page) const;

private:
    DadudOzuduv* master_;
    EffectsRackPane* racks_[kRackPages] = {};
    SimpleString titles_[kRackPages];
    int titleCount_ = 0;
};

// Registers the pane as the main window's "Effects" sub-page (start-up, main thread).
void installAuxMasterEffectsPage();
