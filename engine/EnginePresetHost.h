#pragma once
// An engine as the preset files see it: its own slot and rack exchanges
// (through the engine's overrides, so a master exchanges its own racks) and
// its load flags.
#include "EffectPresetFiles.h"
#include "RhEngine.h"

class EnginePresetHost : public EffectPresetHost {
public:
    explicit EnginePresetHost(RhEngine& engine) : engine_(engine) {}
    void exchangePresetSlot(XmlElement& element, int first, bool write, bool keep) override
    {
        engine_.serializeEffectSlot(element, first, write ? 1 : 0, keep ? 1 : 0);
    }
    void exchangePresetRack(XmlElement& element, int first, bool write, bool keep) override
    {
        engine_.serializeEffectRack(element, first, write ? 1 : 0, keep ? 1 : 0);
    }
    uint32_t beginFullLoad() override { return engine_.beginFullLoad(); }
    void restoreLoadFlags(uint32_t flags) override { engine_.setLoadFlags(flags); }

private:
    RhEngine& engine_;
};
