#pragma once
// The master engine of a multi: the part engines behind one global parameter
// index space (the master's 756 places, then 2974 places per part), the
// side effects of the master's parameters, names and display texts, the
// multi's undo ring and MIDI learn table, reset and teardown.
#include "IntArray.h"
#include "MasterEngineBase.h"
#include "MasterPart.h"
#include "MidiLearnEngine.h"
#include "MidiLearnManager.h"
#include "MPE.h"
#include "SimpleString.h"
#include "TuningTable.h"
#include "UndoManager.h"

#include <atomic>
#include <cstddef>
#include <memory>

class InputMapper;
class SingleDataBackgroundLoadManager;
class ThinRule;
class MasterEngineBaseParamBlock;
class SampleDatabaseWithSpigots;
class StringList;

// How part engines call back into the master; every operation does nothing
// unless the master answers it.
class PartHost {
public:
    virtual ~PartHost() = default;
    virtual void hook() {}
    virtual void postLoadCompleteNotice() {}
    virtual void postErrorNotice(const char* text) { (void)text; }
};

// The hook every part engine runs its parameter changes through.
class PartValueHook : public ValueHook {};

// The library name and multi path while a multi is being opened.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    SimpleString libraryName;
    SimpleString multiPath;
};

// The master's own 86 places (1 .. 84 the input mapper's), owning the
// block of places 86 .. 754.
class DadudOzuduvEngineParamBlock {
public:
    static constexpr int kParameterCount = 86;
    DadudOzuduvEngineParamBlock(MasterEngineBase* engine, InputMapper* mapper);
    ~DadudOzuduvEngineParamBlock();
    // Short key or display name of place n (0 .. 754); "" elsewhere.
    const char* getParameterName(int n, SimpleString& out, bool useShortKey);
    // Places 0 .. 85 to their defaults through the master's setter, then the
    // owned block.
    void resetToDefaults();
    MasterEngineBaseParamBlock& masterBlock() { return *owned_; }

private:
    MasterEngineBase* engine_;
    InputMapper* mapper_;
    std::unique_ptr<MasterEngineBaseParamBlock> owned_;
};

class DadudOzuduv : public MasterEngineBase,
                    public PartHost,
                    public PartValueHook,
                    public LoadContext,
                    public UndoManager,
                    public MidiLearnEngine,
                    public MidiLearnManager {
public:
    static constexpr int kFirstPartParameter = 756;
    static constexpr int kAuditionVelocity = 100;
    static constexpr size_t kNameSize = 51;  // 50 characters

    DadudOzuduv(int partCount, int parametersPerPart = kPartParameterCount);
    ~DadudOzuduv() override;

    // The product's part engine for part i.
    virtual MasterPart* createPartEngine(int i, void* arg) = 0;
    // Builds the parts, the input mapper and the parameter block once.
    void constructPartEngines(void* arg);
    bool checkUserFolders();
    virtual bool usesSetupsFolder() { return false; }
    void resume() override;

    MasterPart* part(int i) const { return i >= 0 && i < partCountValue_ ? parts_[i].get() : nullptr; }
    RhEngine* getPartEngine(int i) override { return part(i); }
    InputMapper* inputMapper() const { return mapper_.get(); }
    DadudOzuduvEngineParamBlock* parameterBlock() const { return block_.get(); }
    int partParameterBase(int p) const { return p * parametersPerPart_ + kFirstPartParameter; }
    int parameterCount() const { return parameterCount_; }
    int partsConstructed() const { return partsConstructed_; }
    // Each out-parameter may be null.
    void splitParameterIndex(int index, int* partParameter, int* partIndex, int* rack, int* rackParameter) const;

    float getParameter(int index) override;
    float getParameterEx(int index, int flag) override;
    float setParameter(int index, int source, int persist, float value) override;
    void applyParameterChange(int index, float value) override;
    void controlParameterChanged(int index, int tag, float value);
    void setLiveSlotFromMidi(int kind, int index, int tag, float value);
    void stepLiveSequence(int group, int dual, int forward);
    // Every part loads the scale the "ScaleScope" preference names.
    void applyScaleToParts();
    void applyScaleToParts(const char* path);
    // Tuning-file loads a set of the master tuning left for the main thread.
    void runMainThreadTasks();
    bool scaleLoadPending() const { return scaleLoadPending_.load(std::memory_order_acquire) != 0; }

    void getParameterName(int index, char* text) override { getParameterName(index, text, kNameSize); }
    void getParameterName(int index, char* text, size_t size);
    void getMasterParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix);
    void getParameterDisplay(int index, char* text, float value) override { getParameterDisplay(index, text, 64, value); }
    void getParameterDisplay(int index, char* text, size_t size, float value);
    void getParameterText(int index, char* text, size_t size, bool shortKey, bool further);
    void getParameterText(int index, char* text) override { getParameterText(index, text, kNameSize, true, false); }

    void reset();
    void cleanup();
    void cancelAllBackgroundJobs();
    static bool cancellingAllJobs();
    // The process-wide load switch: while set, loads use the database's own
    // thinning rule.
    static int auxiliarySetting();

    // ---- further operations
    void auditionNote(int note, int partIndex, int mode);
    static int auditionNoteNumber;
    static float auditionSeconds;
    void stepPartProgram(int partIndex, int step);
    void listPartProgramNames(int partIndex, StringList& names, int count);
    void collectPartNoteTables(int* last, int* combined);
    void setAuxiliarySetting(int value) override;
    void completeLastStep(const char* text) override { completeLastUndoStep(text); }
    void completeLastUndoStep(const char* text);
    static void readVersionAttribute(const char* path, SimpleString& out);
    void setProfileLearnsAnyChannel(int on);
    void attachClient(void* client) override;
    void detachClient(void* client) override;
    float masterTuningFrequency() const { return tuning_.referenceFrequency(); }
    TuningTable& tuningTable() { return tuning_; }
    MPE& mpeSettings() { return mpe_; }
    // The multi's own sound-source loader and thinning rule (null after cleanup).
    SingleDataBackgroundLoadManager* backgroundLoader() const { return loader_.get(); }
    ThinRule* thinRule() const { return thinRule_.get(); }
    SimpleString tuningFilePath;

    // ---- the learn table's engine
    MidiLearnManager* getMidiLearnManager() override { return this; }
    using RhEngine::applyParameterRecord;
    int applyParameterRecord(int kind, float* value, const char* choiceName, MidiLearn* learn, int rawValue) override;
    float getLearnedParameterValue(int target) override;
    int getPartCount() override { return MasterEngineBase::getPartCount(); }
    float filterParameterValue(int index, float value) override;
    void notifyGuiListener() override {}

    // ---- parts' value hook and host
    float hookValue(int index, RhEngine* engine, float value) override;
    void postLoadCompleteNotice() override { postNotice("100", 3); }
    void postErrorNotice(const char* text) override { postNotice(text, 1); }

    // ---- the MIDI learn report and learn commands (MidiLearnReport.cpp)
    // Replaces out with the HTML page "MIDI Learn Assignments".
    void buildMidiLearnReport(SimpleString& out);
    // Copies part 1's learns on MIDI channel 1 to the other parts and channels,
    // with part 1's controls of the MIDI learn page.
    void cloneFirstPartLearns();
    // Resets the parts' custom controls first when asked (mode 0 the MIDI
    // learn page, 1 the others, 2 all); then clears the host automation learns
    // (of them only the load targets with browserOnly), or the load learns
    // (browserOnly alone), or every learn.
    virtual void clearLearns(int hostOnly, int resetCustomControls, int resetMode, int browserOnly);
    using MidiLearnManager::clearLearns;
    int hostToEngineIndex(int id) override { return tryFindTargetOfHostAutomationId(id); }
    int engineToHostIndex(int index) override { return tryFindHostAutomationId(index); }
    // The rack label, slot and place of a flex-learn's target (engine index).
    void findFlexLearnSlot(int target, SimpleString& label, int* slot, int* position);

    float lastSetResult() const { return lastSetResult_; }

protected:
    // Streaming settings of the sample database from the stored values.
    virtual void configureStreaming();
    // Whether a part uses custom control index q.
    static bool isCustomControl(int q) { return q >= 2552 && q < 2624; }
    static bool isLayerParameter(int q) { return q >= 7 && q <= 850; }

private:
    void pressModeButton(int button, float value);
    void switchLiveLearns();
    void setPartParameter(int p, int q, int source, int persist, float value, float& result);
    void resetPartMixing(int i);

    int partCountValue_;
    int parametersPerPart_;
    int parameterCount_;
    std::unique_ptr<MasterPart> parts_[8];
    std::unique_ptr<InputMapper> mapper_;
    std::unique_ptr<DadudOzuduvEngineParamBlock> block_;
    int partsConstructed_ = 0;
    TuningTable tuning_;
    MPE mpe_;
    std::unique_ptr<SingleDataBackgroundLoadManager> loader_;
    std::unique_ptr<ThinRule> thinRule_;
    IntArray driven_;
    float lastSetResult_ = 0.0f;
    std::atomic<int32_t> scaleLoadPending_{0};
    int liveHost_ = 0;
};
