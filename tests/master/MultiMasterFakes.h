/*
 * The master under test drives the fakes through their virtual overrides, and a test then reads
 * the recorded fields through `fake(i)`. Vectors keep repeated calls in order, while plain
 * integers hold just the latest value. Tuning, custom controls and thin rules do real work, so
 * results can be checked as well as calls. The part engines must be constructed before `fake(i)`
 * is used.
 */
#pragma once
// Stand-in parts that record what the master of a multi asks of them, and a
// master over them that is also its own host listener.
#include "DadudOzuduv.h"
#include "HostListener.h"
#include "LibraryItemRef.h"
#include "MasterTestEngine.h"
#include "ThinRule.h"
#include "TuningTable.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A part that records what the master asks of it. Custom control 2560
// drives part parameters 100 (the value) and 200 (one minus the value).
class FakePart : public MasterPart {
public:
    FakePart() : MasterPart(1, 2974)
    {
        table.setEqualTemperament();
        // The arrays have no initializer, so without these fills `noteTable` would expose
        // indeterminate values.
        notes[0].fill(0);
        notes[1].fill(0);
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void getParameterName(int index, char* text) override
    {
        // Index 11 is the boundary case: 31 characters plus the terminator fill the 32 bytes
        // exactly. Callers must supply at least that much room.
        if (index == 10)
            std::snprintf(text, 32, "Cutoff");
        else if (index == 11)
            std::snprintf(text, 32, "%s", "A name of thirty-one characters");
        else
            text[0] = 0;
    }
    void getParameterText(int index, char* text) override { std::snprintf(text, 32, "key%d", index); }
    void getParameterDisplay(int index, char* text, float value) override
    {
        std::snprintf(text, 32, "p%d=%.2f", index, double(value));
    }
    void stopVoices(int mode) override { stops.push_back(mode); }
    void setLatch(int on) override { latch = on; }
    void setTriggerMode(int mode) override { trigger = mode; }
    void setSustainEnable(int on) override { sustain = on; }
    void setMidiChannel(int c) override { channel = c; }
    void setSpigotStreaming(int c) override { spigot = c; }
    void setRoundRobinAlgorithm(int a) override { roundRobin = a; }
    void setReferencePitch(float hz) override { table.setReferenceFrequency(hz); }
    int loadTuningFile(const char* path) override
    {
        // Recorded before the read, so a load that fails is still listed.
        tuningLoads.push_back(path);
        return table.readTuningFile(path);
    }
    float setLayerParameter(int index, int, float value) override
    {
        // The qualified call bypasses any override of `setParameter`. The result is fixed at 0.25
        // whatever was passed in, which lets a caller's use of the returned value be told from its
        // use of the argument.
        RhEngine::setParameter(index, 0, 0, value);
        return 0.25f;
    }
    void setCustomControl(int index, float value, IntArray& driven) override
    {
        // The value is stored for every index, but other controls return with `driven` untouched.
        RhEngine::setParameter(index, 0, 0, value);
        if (index != 2560)
            return;
        // A value of 0.6 puts 0.6 in parameter 100 and 0.4 in 200; `driven` lists the control
        // itself first.
        RhEngine::setParameter(100, 0, 0, value);
        RhEngine::setParameter(200, 0, 0, 1.0f - value);
        driven.add(2560);
        driven.add(100);
        driven.add(200);
    }
    void stopBackgroundJobs(int wait) override { backgroundStops.push_back(wait); }
    void auditionNote(int note, int velocity, int frames, int mode) override
    {
        auditions.push_back({note, velocity, frames, mode});
    }
    const int* noteTable(int which) override { return notes[which].data(); }
    void setMpeSettings(MPE* settings) override { mpe = settings; }
    void attachClient(void* c) override { clients.push_back(c); }
    // Removes every entry equal to `c`, so a client attached twice is gone after one detach.
    void detachClient(void* c) override { clients.erase(std::remove(clients.begin(), clients.end(), c), clients.end()); }
    std::vector<void*> clients;
    void setInputMapper(InputMapper* m) override { mapper = m; }
    void setPatchIndex(Index* index) override { patchIndexGiven = index; ++patchIndexCalls; }
    void visitLayerSources(PartSoundSourceVisitor& visitor) override
    {
        for (SoundSourceObject* s : sources)
            visitor.visitSoundSource(s);
    }
    // One layer slot: the item it names, its thinning and reverse switch.
    struct Slot {
        std::string name, library;
        ThinRule rule{false};
        int reverse = 0;
    };
    void collectThinRules(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                          int capacity) override
    {
        // `count` is both input and output: matches are appended after entries already there. With
        // capacity 4 and count 3, the first match fills index 3 and a second is dropped.
        for (const Slot& slot : slots)
            if (slot.name == item.name.text() && slot.library == item.library.text() && count < capacity) {
                rules[count] = slot.rule;
                reverse[count] = slot.reverse;
                ++count;
            }
    }
    int getLoadProgress(int& a, int& b) override
    {
        a = progress[0];
        b = progress[1];
        return 1;
    }
    int progress[2] = {0, 0};
    // Borrowed pointers, never deleted here; null and repeated entries reach the visitor as they
    // are.
    std::vector<SoundSourceObject*> sources;
    std::vector<Slot> slots;
    Index* patchIndexGiven = nullptr;
    int patchIndexCalls = 0;

    std::vector<int> stops, backgroundStops;
    std::vector<std::array<int, 4>> auditions;
    std::vector<std::string> tuningLoads;
    // -1 means the setter has not been called yet.
    int latch = -1, trigger = -1, sustain = -1, channel = -1, spigot = -1, roundRobin = -1;
    TuningTable table;
    MPE* mpe = nullptr;
    InputMapper* mapper = nullptr;
    std::array<int, 128> notes[2];
};

class Multi : public DadudOzuduv, public HostListener {
public:
    explicit Multi(int parts = 8) : DadudOzuduv(parts) {}
    // Called here, while the object is still a `Multi`, so virtual calls made during teardown
    // still reach these overrides. It may follow an explicit `cleanup()`.
    ~Multi() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override
    {
        ++created;
        return new FakePart;
    }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    // The cast is unchecked and the pointer is dereferenced, so `i` must name a part already
    // built.
    FakePart& fake(int i) { return *static_cast<FakePart*>(part(i)); }
    // The product's short form names the multi and patch file kinds.
    void getProductInfo(SimpleString*, SimpleString*, SimpleString* shortForm, SimpleString*, SimpleString*) override
    {
        if (shortForm)
            shortForm->append("brs");
    }
    // ---- host listener
    float getTempo() override { return 120.0f; }
    double getTimeInfo(float&, int&, int&, int&, int&, double) override { return 0.0; }
    void updateDisplay() override {}
    int getTimeSignature(int&, int&) override { return 0; }
    int isOffline() override { return 0; }
    // Keeps index and value, in call order; the two middle arguments are dropped.
    void parameterChanged(int index, int, int, float value) override { reports.push_back({index, value}); }

    int created = 0;
    std::vector<std::pair<int, float>> reports;
};

}  // namespace
