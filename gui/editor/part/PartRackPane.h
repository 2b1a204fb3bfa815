#pragma once
// A part's effect rack in the part editor: the effects-rack pane over one of the part
// engine's four racks, with its meters driven by the window's idle calls.
#include "EffectsRackPane.h"
#include "PartPaneFactory.h"

class PartRackPane : public EffectsRackPane, public RackIdleSource {
public:
    PartRackPane(double x, double y, GOControlListener* owner, std::int32_t firstParameter, RhEngine* engine,
                 std::int32_t partFirst, const SimpleString& folder, EffectsRack* rack);
    IdleClient* rackIdleClient() override { return &client_; }
    const char* getTypeName() const override { return "PartRackPane"; }

private:
    struct Client : IdleClient {
        explicit Client(PartRackPane* pane) : pane(pane) {}
        void idle() override { pane->updateMeters(); }
        PartRackPane* pane;
    } client_;
};

// The rack maker the part editor asks for its Effects page.
GOPane* makePartRackPane(const PartPaneRequest& request);
