/*
 * Supplies both sides of a sample-database test: the sounds that go in and the calls that come
 * back. makeLibrary puts a library on disk under the test's own root, while addBundle builds the
 * tree of bundle, stack, layer and waveform straight into a SoundGroup. RecordingListener and
 * RecordingSink keep what they receive in public fields guarded by a mutex, as callbacks may come
 * from several threads. Code that reads those fields directly should do so once the calls have
 * ended, or hold the mutex.
 */
#pragma once
// Helpers of the sample-database tests: libraries written by the python
// fixture script, a listener and a progress sink that record what they are
// told, and a scripted progress answer.
#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "LibraryItemRef.h"
#include "SampleDatabase.h"
#include "SampleWaveform.h"
#include "SoundGroup.h"
#include "SoundSourceObject.h"
#include "TestSupport.h"
#include "ThinRule.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dbtest {

// Single quotes keep the shell from touching blanks, '$' and backslashes, so \xNN escapes reach
// the script unchanged. The text must not hold a single quote itself.
inline std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

// Writes the library root/name with the fixture script (see its usage text);
// name may hold \xNN escapes for Latin-1 characters. Each (name, options)
// is made once per test binary and copied after that.
inline void makeLibrary(const std::string& root, const std::string& name, const std::string& options = "")
{
    static std::map<std::string, std::string> made;
    // The options are part of the key because they change what the script writes for the same
    // name.
    const std::string key = name + "|" + options;
    auto it = made.find(key);
    if (it == made.end()) {
        std::string cache = brastel::test::makeTempDir("libcache");
        std::string command = "python3 " + shellQuote(brastel::test::sourcePath("tools/fixtures/sample_library.py"))
                              + " library " + shellQuote(cache) + " " + shellQuote(name) + " " + options;
        // A failure returns from this helper but not from the test that called it. The options go
        // in unquoted, so they can be several arguments.
        ASSERT_EQ(brastel::test::runCommand(command), 0) << command;
        // Stored after the script has succeeded, so a failed run is tried again on the next call.
        it = made.emplace(key, cache).first;
    }
    // The "/." copies the contents of the cache folder and not the folder itself. Each test gets
    // its own copy and can change it without touching the cache.
    ASSERT_EQ(brastel::test::runCommand("cp -a " + shellQuote(it->second) + "/. " + shellQuote(root)), 0);
}

// A bundle of the kind with one stack of one layer (1..127) of one waveform
// playing the audio path.
inline HitBundle* addBundle(SoundGroup& group, int kind, const char* stackName = "Close",
                            const char* audioPath = "AudioFiles/a.wav")
{
    auto* bundle = new HitBundle(("Pitch " + std::to_string(kind)).c_str());
    bundle->bundleKind = kind;
    auto* stack = new LayerHitStack(stackName);
    auto* layer = new HitVelocity();
    layer->minimum = 1;
    layer->maximum = 127;
    auto* wave = new SampleWaveform();
    wave->audioFilePath.assign(audioPath);
    // Kinds from 1000 up keep their note in the last three digits: 1060 gives 60, as does plain
    // 60.
    wave->baseNote = kind % 1000;
    layer->addWaveform(wave);
    stack->addHitVelocity(layer);
    bundle->addLayerHitStack(stack);
    group.bundles.addObject(bundle, 0);
    // The same bundle the group now holds, returned so that a test can go on changing it.
    return bundle;
}

class RecordingListener : public SampleDatabaseListener {
public:
    void collectSoundsInUse(PointerArray& sounds) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (SoundSourceObject* sound : inUse)
            sounds.addPointer(sound);
    }
    // Answers from uses, matched by the name of the sound. count goes in and out: at 0 the first
    // match sets the rule, and later matches are combined with it by minimum. reverse is set to 1
    // on a reversed use and otherwise left alone.
    void getThinInformationFromAll(const LibraryItemRef& sound, int& count, ThinRule& rule, int& reverse) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Use& use : uses) {
            if (use.name != sound.name.text())
                continue;
            if (count == 0)
                rule = use.rule;
            else
                rule.combineMinimum(use.rule);
            ++count;
            if (use.reversed)
                reverse = 1;
        }
        // Counts the queries that match nothing as well.
        ++thinQueries;
    }
    void showMessage(const char* text, int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(text);
    }
    void indexesLoaded(PointerArray& list) override { indexLists.push_back(list.count()); }

    struct Use {
        std::string name;
        ThinRule rule{false};
        bool reversed = false;
    };
    std::mutex mutex;
    std::vector<SoundSourceObject*> inUse;
    std::vector<Use> uses;
    std::vector<std::string> messages;
    std::vector<int> indexLists;
    int thinQueries = 0;
};

class RecordingSink : public LoadProgressSink {
public:
    int reportProgress(SoundSourceObject*, LoadReporter* reporter, float fraction) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        fractions.push_back(fraction);
        // Grows together with fractions, so the same index in both belongs to one call.
        withReporter.push_back(reporter != nullptr);
        // The call number starts at 0 and includes the -1 polls. The answer runs with the mutex
        // held, so it must not call progress(), which would wait for the same lock forever.
        return answer ? answer(fraction, static_cast<int>(fractions.size()) - 1) : 0;
    }
    void loadFailed(int code) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(code);
    }
    void showMessage(const char* text, int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(text);
    }
    void reportMemoryInUse(int, float bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        memoryReports.push_back(bytes);
    }
    // Fractions other than the -1 cancel polls.
    std::vector<float> progress()
    {
        // Copies under the lock, so it can be called while reports are still coming in.
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<float> out;
        for (float f : fractions)
            if (f != -1.0f)
                out.push_back(f);
        return out;
    }

    std::mutex mutex;
    // (fraction, call number) -> answer; null answers 0.
    std::function<int(float, int)> answer;
    std::vector<float> fractions;
    std::vector<bool> withReporter;
    std::vector<int> failures;
    std::vector<std::string> messages;
    std::vector<float> memoryReports;
};

// Counts exact matches of the whole text. It takes no lock on the vector it is given.
inline int countMessages(const std::vector<std::string>& messages, const std::string& text)
{
    int n = 0;
    for (const std::string& m : messages)
        n += m == text ? 1 : 0;
    return n;
}

} // namespace dbtest
