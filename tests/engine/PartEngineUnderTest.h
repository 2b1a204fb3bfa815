#pragma once
// The concrete part engine the modulation, controller and tempo tests build:
// the operations a product engine adds answer nothing, and the tests may
// reach the protected state they check.
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "VoiceBase.h"

class PartEngineUnderTest : public SynthEngine {
public:
    explicit PartEngineUnderTest(int timeScaleFlag = 0, int modEnvelopeCount = 4)
        : SynthEngine(nullptr, 1, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, timeScaleFlag,
                      modEnvelopeCount, nullptr)
    {
    }
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }
    int getSongPositionForLfoRestart() override { return songPositionForRestart; }

    int64_t tempoWord() const { return actedTempoMillis_; }
    void setTempoWord(int64_t word) { actedTempoMillis_ = word; }
    template <class T> T& replaceModEnvelopeGenerator(int e)
    {
        auto generator = std::make_unique<T>();
        T& result = *generator;
        modEnvelopeGenerators_[e] = std::move(generator);
        return result;
    }

    // Voices put on the active list with linkActiveVoice are taken off
    // again before they go.
    void unlinkActiveVoices()
    {
        VoiceBase* head = activeVoiceHead_.get();
        head->next = head->previous = head;
        publishActiveVoices();
    }

    int songPositionForRestart = -1;
};
