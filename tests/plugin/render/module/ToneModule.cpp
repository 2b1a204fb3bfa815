// A plug-in module for the renderer's tests: each note plays a sine at the
// note's equal-tempered pitch from the exact frame its event names, so that a
// render shows where and at what pitch the host delivered every note. Its state
// is a small multi whose first part's "level" attribute sets the loudness.
// A "loads" attribute makes it answer the host's load-count question with
// that many loads, one fewer after each idle call. With BRASTEL_TONE_THREADS
// set it writes there, when suspended, whether its idle calls all came on the
// thread that started it and its process calls all on one other thread. With
// BRASTEL_TONE_IDLES set it writes there, when suspended, the frames it had
// played at each idle call, one number a line.
#include "AudioEffectX.h"
#include "LoadCountRequest.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kDefaultState[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DadudOzuduv>\n"
    "<SynthSubEngine level=\"0.5\"><VOICE/></SynthSubEngine>\n<SynthSubEngine level=\"0.5\"/>\n</DadudOzuduv>\n";

class TonePlugin : public AudioEffectX {
public:
    explicit TonePlugin(VstHostCallback host) : AudioEffectX(host, 1, 0)
    {
        setNumInputs(0);
        setNumOutputs(4);
        isSynth();
        canProcessReplacing();
        programsAreChunks();
        state_ = kDefaultState;
    }
    std::int32_t fxIdle() override
    {
        ++idles_;
        idleFrames_.push_back(played_.load());
        idleElsewhere_ = idleElsewhere_ || std::this_thread::get_id() != started_;
        if (loads_ > 0)
            --loads_;
        return 0;
    }
    VstIntPtr vendorSpecific(std::int32_t index, VstIntPtr value, void* pointer, float) override
    {
        if (index != kLoadCountIndex || value != kLoadCountValue || !pointer || loads_ < 0)
            return 1;
        *static_cast<std::int32_t*>(pointer) = loads_;
        return kLoadCountAnswer;
    }
    void suspend() override
    {
        if (const char* idlePath = std::getenv("BRASTEL_TONE_IDLES"))
            if (FILE* f = std::fopen(idlePath, "w")) {
                for (long frames : idleFrames_)
                    std::fprintf(f, "%ld\n", frames);
                std::fclose(f);
            }
        const char* path = std::getenv("BRASTEL_TONE_THREADS");
        if (!path)
            return;
        if (FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "idle calls %d, all on the starting thread %d, process calls %d, all on one other %d\n",
                         idles_, idleElsewhere_ ? 0 : 1, processes_,
                         processOnTwo_ || process_ == started_ ? 0 : 1);
            std::fclose(f);
        }
    }
    std::int32_t processEvents(VstEvents* events) override
    {
        // The pointer array runs past the two slots the record declares.
        VstEvent* const* slots = events->events;
        for (int i = 0; i < events->numEvents && pending_ < kPending; ++i) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(slots[i]);
            if (e->type == kVstMidiEventType)
                queue_[pending_++] = *e;
        }
        return 1;
    }
    void processReplacing(float**, float** outputs, std::int32_t frames) override
    {
        if (processes_++ == 0)
            process_ = std::this_thread::get_id();
        processOnTwo_ = processOnTwo_ || std::this_thread::get_id() != process_;
        int next = 0;
        for (int f = 0; f < frames; ++f) {
            while (next < pending_ && queue_[next].deltaFrames <= f) {
                const auto status = static_cast<unsigned char>(queue_[next].midiData[0]) & 0xF0;
                const int key = queue_[next].midiData[1] & 0x7F;
                const int velocity = queue_[next].midiData[2] & 0x7F;
                if (status == 0x90 && velocity > 0) {
                    on_[key] = true;
                    phase_[key] = 0.0;
                } else if (status == 0x80 || status == 0x90) {
                    on_[key] = false;
                }
                ++next;
            }
            double sum = 0.0;
            for (int k = 0; k < 128; ++k)
                if (on_[k]) {
                    sum += std::sin(phase_[k]);
                    phase_[k] += 2.0 * M_PI * 440.0 * std::pow(2.0, (k - 69) / 12.0) / getSampleRate();
                }
            outputs[0][f] = outputs[1][f] = static_cast<float>(level_ * sum);
            outputs[2][f] = outputs[3][f] = 0.0f;
        }
        pending_ = 0;
        played_.fetch_add(frames);
    }
    std::int32_t getChunk(void** data, bool) override
    {
        *data = const_cast<char*>(state_.c_str());
        return static_cast<std::int32_t>(state_.size() + 1);
    }
    std::int32_t setChunk(void* data, std::int32_t size, bool) override
    {
        if (!data || size <= 0)
            return 0;
        state_.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
        const size_t part = state_.find("<SynthSubEngine");
        const size_t level = part == std::string::npos ? part : state_.find("level=\"", part);
        if (level == std::string::npos)
            return 0;
        level_ = std::atof(state_.c_str() + level + 7);
        const size_t loads = state_.find("loads=\"", part);
        loads_ = loads == std::string::npos ? -1 : std::atoi(state_.c_str() + loads + 7);
        return 1;
    }

private:
    static constexpr int kPending = 4096;
    VstMidiEvent queue_[kPending];
    int pending_ = 0;
    bool on_[128] = {};
    double phase_[128] = {};
    double level_ = 0.5;
    std::string state_;
    int loads_ = -1;  // -1: the question is not known
    int idles_ = 0;
    // Frames played so far, read by the idle calls of the other thread.
    std::atomic<long> played_{0};
    std::vector<long> idleFrames_;
    int processes_ = 0;
    bool idleElsewhere_ = false;
    bool processOnTwo_ = false;
    const std::thread::id started_ = std::this_thread::get_id();
    std::thread::id process_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(VstHostCallback host)
{
    if (host(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    return (new TonePlugin(host))->getAeffect();
}
