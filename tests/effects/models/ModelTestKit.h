#pragma once
// Driving the modelled units in tests: a processor wrapper that records the
// parameters a unit sends, running a unit over whole signals in calls of a
// given length, and units made through the rack's registry.
#include "../ProcessorTestKit.h"
#include "DspProcessorHost.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "ModelEffectUnit.h"
#include "ModelUnits.h"
#include "ProcessorFactory.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <map>
#include <memory>
#include <vector>

// Forwards everything to the processor it wraps and remembers the last
// normalised value each parameter received (queries are not recorded).
class ProbeProcessor : public DspProcessor {
public:
    explicit ProbeProcessor(DspProcessor* wrapped) : inner(wrapped) {}

    void reset() override { inner->reset(); }
    void setup(int inputs, int outputs, float rate) override
    {
        setupRate = rate;
        inner->setup(inputs, outputs, rate);
    }
    int describe(ProcessorInfo& info) override { return inner->describe(info); }
    float setNormalized(int index, int queryOnly, float value) override
    {
        if (!queryOnly)
            received[index] = value;
        return inner->setNormalized(index, queryOnly, value);
    }
    float setValue(int index, int queryOnly, float value) override { return inner->setValue(index, queryOnly, value); }
    void setChannelLink(int link) override { inner->setChannelLink(link); }
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override
    {
        inner->process(outputs, inputs, sideChainCount);
    }

    std::unique_ptr<DspProcessor> inner;
    std::map<int, float> received;
    float setupRate = 0.0f;
};

// Wraps the processor of every used host of the unit in a probe; returns the probes.
inline std::vector<ProbeProcessor*> probeHosts(ModelEffectUnit& unit)
{
    std::vector<ProbeProcessor*> probes;
    for (DspProcessorHost* host : unit.hosts) {
        if (!host)
            break;
        auto* probe = new ProbeProcessor(host->processor);
        host->processor = probe;
        probes.push_back(probe);
    }
    return probes;
}

// A unit of the type from the rack's registry (registered first).
inline std::unique_ptr<EffectUnit> makeUnit(int type)
{
    registerModelUnits();
    return std::unique_ptr<EffectUnit>(EffectsRack::createUnit(type));
}

// Runs left/right through the unit in place, in calls of `chunk` frames.
inline void runUnit(EffectUnit& unit, std::vector<float>& left, std::vector<float>& right, int chunk = 128)
{
    for (size_t at = 0; at < left.size(); at += size_t(chunk)) {
        const int n = int(std::min<size_t>(size_t(chunk), left.size() - at));
        float* io[2] = {left.data() + at, right.data() + at};
        unit.processChannels(io, io, n);
    }
}

// Runs a signal through a processor in a fresh host, as a unit's host would.
inline void runHost(DspProcessorHost& host, std::vector<float>& left, std::vector<float>& right, int chunk = 128)
{
    for (size_t at = 0; at < left.size(); at += size_t(chunk)) {
        const int n = int(std::min<size_t>(size_t(chunk), left.size() - at));
        float* io[2] = {left.data() + at, right.data() + at};
        host.process(io, io, n);
    }
}

// Seeded uniform noise in [-amplitude, amplitude).
inline std::vector<float> noiseOf(size_t frames, unsigned seed, float amplitude)
{
    std::vector<float> v = noise(frames, seed);
    for (float& x : v)
        x *= amplitude;
    return v;
}

// Writes the unit's own state below a slot element and returns the text.
inline std::string writtenExtraState(EffectUnit& unit, int* answer = nullptr)
{
    SimpleString text;
    XmlDocument doc(&text);
    XmlElement writer;
    if (!doc.beginWriting(writer))
        return "";
    writer.openTag("EFFMODULE");
    writer.endAttributes();
    const int result = unit.transferExtraState(writer, 0, true);
    if (answer)
        *answer = result;
    writer.closeTag("EFFMODULE");
    doc.close();
    return text.text();
}

inline bool allFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

inline std::string unitText(int (EffectUnit::*operation)(char*), EffectUnit& unit)
{
    char text[kEffectTextSize] = "";
    (unit.*operation)(text);
    return text;
}

inline std::string parameterName(EffectUnit& unit, int index)
{
    char text[kEffectTextSize] = "stale";
    unit.getParameterName(index, text);
    return text;
}

inline std::string parameterDisplay(EffectUnit& unit, int index)
{
    char text[kEffectTextSize] = "";
    unit.getParameterDisplay(index, text, EffectsRack::kCurrentValue);
    return text;
}

inline std::string parameterLabel(EffectUnit& unit, int index)
{
    char text[kEffectTextSize] = "stale";
    unit.getParameterLabel(index, text);
    return text;
}
