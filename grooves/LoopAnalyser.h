#pragma once
// Loop analysers: pluggable objects that examine a loop's audio and report
// frame positions (where new slices should begin, for instance). One
// process-wide registry maps identifiers to analysers; once anything is
// registered it also holds the built-in analyser "None" under 0.
#include <cstdint>

class IntArray;
class SimpleString;
struct LoopParamSet;

class LoopAnalyser {
public:
    virtual ~LoopAnalyser() = default;
    // Adds the frame positions it finds to `positions`.
    virtual int analyse(int mode, int integerSetting, const LoopParamSet& parameters, float* const* channels,
                        int frameCount, float sampleRate, float floatSetting, IntArray& positions) = 0;
    virtual int getName(SimpleString& out) const = 0;
    virtual int query1() const { return 0; }
    virtual int getParameterName(int index, SimpleString& out) const = 0;
    virtual int query2() const { return 0; }
    virtual int query3() const { return 0; }
    virtual int query4() const { return 0; }
    // Called once, when the analyser is registered.
    virtual void init() {}
    virtual void getDefaultParameters(float* out8) const = 0;
};

// The built-in analyser that finds nothing.
class NoneLoopAnalyser : public LoopAnalyser {
public:
    int analyse(int, int, const LoopParamSet&, float* const*, int, float, float, IntArray&) override { return 1; }
    int getName(SimpleString& out) const override;
    int getParameterName(int index, SimpleString& out) const override;
    void getDefaultParameters(float* out8) const override;
};

// What describeLoopAnalysers reports to.
class LoopAnalyserCollector {
public:
    virtual ~LoopAnalyserCollector() = default;
    virtual void begin() = 0;
    virtual void addIdentifier(const int* identifier) = 0;
    int result = 0;
};

// 1 when registered, 0 when the identifier is taken already. The registry
// does not own the analysers (except "None").
int registerLoopAnalyser(LoopAnalyser* analyser, int identifier);
// The analyser of the identifier; else, with fallBack, the first registered
// one; else null.
LoopAnalyser* findLoopAnalyser(int identifier, int fallBack);
// begin(), then addIdentifier for every identifier in registration order;
// answers the collector's result.
int describeLoopAnalysers(LoopAnalyserCollector& collector);
// Empties the registry (for tests and the end of the program).
void clearLoopAnalysers();
// How many entries the registry holds.
int loopAnalyserCount();
