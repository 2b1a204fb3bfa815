#pragma once
// The master's parameter blocks: one effect slot (17 places), one rack of
// four slots (68 places, names by delegation to its slot blocks), and the
// master's own block (669 places at engine index 86): the multi's mixing
// parameters (block indexes 0 to 285), the global settings kept in the
// preferences (286 to 325) and the five racks (the master rack at 327, the
// aux racks at 396, 464, 532 and 600).
//
// Each class keeps its keys, display names, kinds and defaults in one table
// made once for the whole process on first use.
#include "ParamBlock.h"

class MasterEngineBase;

class SingleEffectParamBlock : public DefinedParamBlock {
public:
    static constexpr int kParameterCount = 17;
    SingleEffectParamBlock();
    ParamDefinitionTable* definitionTable() override;
    void defineNames() override;
    // Writing opens the element (the tag given, else "SingleEffectParamBlock")
    // with one attribute per parameter; reading takes them from the element.
    int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) override;
    int serializeElement(XmlElement& element, ParamBlockEngine* engine, int mode, const char* tag);
    // Every parameter to its table default.
    void resetToDefaults(ParamBlockEngine* engine) { applyDefaults(engine); }
};

class EffectsRackParamBlock : public DefinedParamBlock {
public:
    static constexpr int kParameterCount = 68;
    static constexpr int kSlots = 4;
    EffectsRackParamBlock();
    ParamDefinitionTable* definitionTable() override;
    void defineNames() override {}
    void setBaseIndex(int index) override;
    // The name of place i is that of place i mod 17 of a slot block.
    const char* getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix) override;
    // Writing: the element (tag given, else "EffectsRackParamBlock") with four
    // "SingleEffectParamBlock" children; reading hands the n-th such child
    // to slot block n (others ignored).
    int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) override;
    int serializeElement(XmlElement& element, ParamBlockEngine* engine, int mode, const char* tag);
    // Resets as many slot blocks as the rack's own table has entries, which
    // is none: the slots keep their parameters.
    void resetToDefaults(ParamBlockEngine* engine);
    SingleEffectParamBlock& slot(int s) { return slots_[s]; }

private:
    SingleEffectParamBlock slots_[kSlots];
};

class MasterEngineBaseParamBlock : public DefinedParamBlock {
public:
    static constexpr int kParameterCount = 669;
    static constexpr int kDefinedCount = 326;
    static constexpr int kMixingCount = 286;       // 0 .. 285 go into the multi
    static constexpr int kFirstGlobalSetting = 286;
    static constexpr int kRackCount = 5;
    static constexpr int kRackBlockIndexes[kRackCount] = {327, 396, 464, 532, 600};

    // Block indexes of named parameters.
    static constexpr int kVersion = 1, kGain = 2, kAutoLoadPatch = 3, kPanic = 5, kContentChanged = 6,
                         kTuning = 7, kPan = 9, kLevel = 26, kLatch = 43, kTrigger = 60, kSustainEnable = 77,
                         kMute = 94, kSolo = 111, kExpression = 128, kAuxSend = 145, kOutput = 210,
                         kChannel = 227, kMuteGroup = 244, kSpan = 261, kBrowseUp = 278, kBrowseDown = 279,
                         kObjectStep = 280, kFilterStep = 281;
    // Global settings.
    static constexpr int kAcceptRemote = 287, kCustomPaneTabReset = 288, kSyncTabbedPanes = 289, kThreads = 290,
                         kStreamPrimer = 291, kStreamRead = 292, kDiskCachePreRead = 293, kSpigotStreaming = 294,
                         kLockMemory = 295, kStreamBrake = 296, kRetainSharedMemory = 297,
                         kAdvancedFeatures = 298, kBrowserThinSticky = 301, kMaxSampleMemory = 302,
                         kRoundRobin = 303, kDesigner = 304, kOctaveNumbering = 307, kLinkCustom = 310,
                         kAudAutoPlay = 311, kProgressiveLoading = 312, kBrowserSteppers = 313, kShareF = 315,
                         kResetDefFilters = 316, kBrowserLayout = 317, kShowRatings = 318, kAudNote = 319,
                         kAudLen = 320, kLockSearch = 321, kThinLock = 322;

    explicit MasterEngineBaseParamBlock(MasterEngineBase* engine);
    ParamDefinitionTable* definitionTable() override;
    void defineNames() override {}
    int getParameterCount() override { return kParameterCount; }
    void setBaseIndex(int index) override;
    // Block indexes below 326 from the table; above, the key of the master
    // rack block's place (index - 326) mod 68, and the display name the
    // engine's rack gives for the slot and unit parameter of the place.
    const char* getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix) override;
    // Writing opens the element "MasterEngineBaseParamBlock" (or the tag
    // given): "scaleName", "HWprofile", the mixing parameters, then the racks
    // "MEffRack" and "AEffRack0" to "AEffRack3". Reading reads "HWprofile"
    // only with the load flag of MIDI learns and then applies the profile.
    int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) override;
    int serializeElement(XmlElement& element, int mode, const char* tag);
    // Block indexes 0 to 325 to their table defaults through the engine's
    // setter (the global settings pass untouched there), then the racks.
    void resetToDefaults();

    EffectsRackParamBlock& rack(int r) { return racks_[r]; }
    static ParamDefinitionTable& table();

private:
    MasterEngineBase* engine_;
    EffectsRackParamBlock racks_[kRackCount];
};
