#pragma once
// The record a part hands into one load of a layer slot: the requesting layer
// and slot (as the sample database's load reporter), one ticket of each of
// the part's four load trackers, the engine and its part host, and the slot's
// request the load serves. The sample database reports through it; the
// progressive passes ask the engine's onLoadTrackerEvent with it.
#include "RhLayeredSynth.h"
#include "SampleDatabaseListener.h"

struct RhLayeredSynth::SlotLoadProgress : LoadReporter {
    int32_t tickets[kLoadTrackers] = {};
    RhLayeredSynth* engine = nullptr;
    PartHost* host = nullptr;
    // The slot's request this load serves (RhLayeredSynth::slotRequest): the
    // owner's present one when the record is made; a load whose request was
    // overtaken places nothing.
    uint32_t request = 0;

    SlotLoadProgress() = default;
    SlotLoadProgress(RhLayeredSynth* owner, int layerIndex, int slotIndex);
};
