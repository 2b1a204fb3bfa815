/*
 * Keeps the process-wide table of loop analysers and recuts a loop's slices at the positions one
 * of them finds. Registering, finding, listing and counting all go through one shared registry
 * object. Loop::autoSlice looks its analyser up there, runs it channel by channel, merges the
 * found positions with the bounds of the locked slices and rebuilds the slice list from them. When
 * its own analyser isn't registered, the first entry of the registry serves instead, and with an
 * empty registry only the locked slices' bounds remain.
 */
#include "LoopAnalyser.h"

#include "IntArray.h"
#include "Loop.h"
#include "MemoryAudioFile.h"
#include "PointerArray.h"
#include "SimpleString.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kAutoSliceAnalyser = 128;
// A position closer than this to a locked slice's end still counts as inside it.
constexpr int kLockedSliceMargin = 10;

// Parallel arrays: entry i of identifiers belongs to entry i of analysers, so both must grow and
// be emptied together.
struct LoopAnalyserRegistry {
    NoneLoopAnalyser none;
    PointerArray analysers;
    IntArray identifiers;
};

LoopAnalyserRegistry& registry()
{
    // Built on the first call, so code that registers during static initialisation finds a ready
    // registry.
    static LoopAnalyserRegistry instance;
    return instance;
}

} // namespace

int NoneLoopAnalyser::getName(SimpleString& out) const
{
    out.assign("None");
    return 1;
}

int NoneLoopAnalyser::getParameterName(int index, SimpleString& out) const
{
    out.assign("");
    out.appendFormat("p%d", index);
    return 1;
}

void NoneLoopAnalyser::getDefaultParameters(float* out8) const
{
    for (int i = 0; i < 8; ++i)
        out8[i] = 0.5f;
}

int registerLoopAnalyser(LoopAnalyser* analyser, int identifier)
{
    LoopAnalyserRegistry& r = registry();
    // "None" goes in ahead of the first analyser, which makes it entry 0 and so the fallback of
    // findLoopAnalyser. A first registration under 0 takes that place itself.
    if (identifier != 0 && r.identifiers.count() == 0) {
        r.analysers.addPointer(&r.none);
        r.identifiers.add(0);
        r.none.init();
    }
    for (int i = 0; i < r.identifiers.count(); ++i)
        if (r.identifiers.at(i) == identifier && r.analysers.at(i))
            return 0;
    r.analysers.addPointer(analyser);
    r.identifiers.add(identifier);
    if (analyser)
        analyser->init();
    return 1;
}

LoopAnalyser* findLoopAnalyser(int identifier, int fallBack)
{
    LoopAnalyserRegistry& r = registry();
    for (int i = 0; i < r.identifiers.count(); ++i)
        if (r.identifiers.at(i) == identifier)
            return static_cast<LoopAnalyser*>(r.analysers.at(i));
    if (fallBack && r.analysers.count() > 0)
        return static_cast<LoopAnalyser*>(r.analysers.at(0));
    return nullptr;
}

int describeLoopAnalysers(LoopAnalyserCollector& collector)
{
    LoopAnalyserRegistry& r = registry();
    collector.begin();
    for (int i = 0; i < r.identifiers.count(); ++i) {
        const int identifier = r.identifiers.at(i);
        collector.addIdentifier(&identifier);
    }
    return collector.result;
}

void clearLoopAnalysers()
{
    LoopAnalyserRegistry& r = registry();
    r.analysers.clear();
    r.identifiers.clear();
}

int loopAnalyserCount()
{
    return registry().identifiers.count();
}

void Loop::autoSlice(int integerSetting, const float* p1to5, float floatSetting)
{
    if (!audio || !audio->getChannel(0))
        return;
    // Read before the list is cleared: new slices inherit the class of the first old slice, or -2
    // when there was none.
    const int newClass = count > 0 ? slot(0)->sliceClass : -2;
    // The analysed span is held to the audio.
    const int first = std::clamp(start, 0, audio->frameCount);
    const int last = std::clamp(stop, first, audio->frameCount);
    const int span = last - first;

    std::vector<LoopSlice> kept;
    for (int i = 0; i < count; ++i)
        if (slot(i)->lk)
            kept.push_back(*slot(i));

    IntArray positions;
    const int channelCount = std::min(audio->channelCount, MemoryAudioFile::kMaxChannels);
    for (int c = 0; c < channelCount && span > 0; ++c) {
        LoopAnalyser* analyser = findLoopAnalyser(kAutoSliceAnalyser, 1);
        if (!analyser)
            break;
        float* samples = audio->getChannel(c);
        if (!samples)
            break;
        LoopParamSet parameters;
        for (int i = 0; i < 5 && p1to5; ++i)
            parameters.p[i] = p1to5[i];
        std::vector<float*> channels((size_t)channelCount, samples + first);
        analyser->analyse(1, integerSetting, parameters, channels.data(), span, audio->sampleRate, floatSetting,
                          positions);
    }
    // Found positions count from the span's start; the locked slices' own
    // bounds are already frames of the file. A position at or past the
    // span's end would begin a slice without audio.
    IntArray sorted;
    const auto keep = [&](int p) {
        if (p >= first && p < last)
            sorted.insertSorted(p, 0);
    };
    for (int i = 0; i < positions.count(); ++i)
        if ((int64_t)positions.at(i) + first <= INT32_MAX)
            keep(positions.at(i) + first);
    for (const LoopSlice& slice : kept) {
        keep(slice.begin);
        keep(slice.end);
    }

    slices.clear();
    count = 0;
    for (const LoopSlice& slice : kept)
        *addSlice(0, 0) = slice;
    // A locked slice from 1000 to 2000 covers positions 1000 to 1990, so its own begin adds no
    // second slice, while 1991 or its end 2000 starts a new one.
    for (int i = 0; i < sorted.count(); ++i) {
        const int p = sorted.at(i);
        bool inside = false;
        for (const LoopSlice& slice : kept)
            if (p >= slice.begin && (int64_t)p <= (int64_t)slice.end - kLockedSliceMargin)
                inside = true;
        if (kept.empty() || !inside)
            addSlice(p, p + 1)->sliceClass = newClass;
    }
    // The locked slices were added first, so the list is out of order until here, and each end
    // below depends on the next slice. Begins 0 and 500 give the first slice the end 499; of two
    // slices beginning at 500 the earlier ends at 501. Locked slices get new ends too.
    sortSlices();
    for (int i = 0; i < count; ++i) {
        LoopSlice* slice = slot(i);
        if (i + 1 < count) {
            const LoopSlice* next = slot(i + 1);
            slice->end = next->begin > slice->begin ? next->begin - 1
                                                    : (int32_t)std::min<int64_t>((int64_t)slice->begin + 1, INT32_MAX);
        } else {
            slice->end = last;  // stop, held to the audio
        }
    }
}
