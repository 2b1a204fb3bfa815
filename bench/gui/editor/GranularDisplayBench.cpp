// The granular pane's display and the unison page's picture, drawn on the Cairo image:
// the display (832 x 166, 820 outline columns) over the product's master holding 24
// granular notes of part 0's layer A, so that 20 voices are tracked with the grains
// they play; UnisonView's eleven traces (366 x 230); and the copy of the voices' grains
// under the engine's locks alone. Targets: a display draw under 3 ms, a unison picture
// under 3 ms, the copy under 20 us.
#include "DrawContext.h"
#include "GranularDisplay.h"
#include "GranularPane.h"
#include "BitmapButtons.h"
#include "InputMapper.h"
#include "UnisonView.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VstEventRecords.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <memory>
#include <vector>

namespace granulardisplaybench {

constexpr int kPart = 756, kLayer = 7;

void noteOn(VexoDadudOzuduv& master, int key)
{
    VstMidiEvent note;
    std::memset(&note, 0, sizeof note);
    note.type = kVstMidiEventType;
    note.byteSize = sizeof note;
    note.midiData[0] = char(0x90);
    note.midiData[1] = char(key);
    note.midiData[2] = char(100);
    std::vector<unsigned char> storage(sizeof(VstEvents) + sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 1;
    list->events[0] = reinterpret_cast<VstEvent*>(&note);
    master.processEvents(list);
}

std::string granularHex(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", bits);
    return text;
}

// Part 0 plays layer A's sine oscillator with its amplitude envelope on: a patch
// written to a temporary folder, loaded as the master's loads do, then removed.
void loadGranularPatch(VexoDadudOzuduv& master)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/granularbenchXXXXXX";
    if (!mkdtemp(folder.data()))
        std::abort();
    const std::string path = folder + "/Voice.prt_brs";
    const std::string patch = "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
                              "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n"
                              "<VOICE >\n<OSC type=\"" + granularHex(indexToParameterValue(1)) +
                              "\" level=\"3f400000\" >\n</OSC>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
                              " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n ";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(patch.data(), 1, patch.size(), f);
        std::fclose(f);
    }
    MasterPart* part = master.part(0);
    part->loadPatchFile(path.c_str(), "", part->patchLoadFlags());
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

// The master playing 24 granular notes on part 0's layer A, rendered for a while.
struct PlayingGrains {
    PlayingGrains() : outputs(16, std::vector<float>(256))
    {
        master.constructPartEngines(nullptr);
        master.reset();
        master.setNumOutputs(16);
        master.setSampleRate(48000.0f);
        master.resume();
        loadGranularPatch(master);
        master.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);
        master.setParameter(313, 0, 0, 0.0f);
        master.setParameter(kPart + kLayer + 25, 0, 0, indexToParameterValue(2));
        master.setParameter(kPart + kLayer + 26, 0, 0, 1.0f);
        // Dense, many and short grains, as many as the ensemble plays.
        for (int place = 150; place <= 157; ++place)
            master.setParameter(kPart + kLayer + place, 0, 0, 1.0f);
        master.runMainThreadTasks();
        for (int key = 40; key < 64; ++key)
            noteOn(master, key);
        render(200);
    }
    void render(int blocks)
    {
        float* pointers[16];
        for (int c = 0; c < 16; ++c)
            pointers[c] = outputs[size_t(c)].data();
        for (int b = 0; b < blocks; ++b)
            master.processReplacing(nullptr, pointers, 256);
    }
    VexoDadudOzuduv master;
    std::vector<std::vector<float>> outputs;
};

void BM_GranularDisplayDraw(benchmark::State& state)
{
    PlayingGrains playing;
    auto* pane = new GranularPane(0, 0, kPart + kLayer, nullptr, playing.master.part(0), kLayer, nullptr, nullptr,
                                  nullptr, nullptr, 0);
    pane->granularSwitch()->setValue(1.0f);
    pane->setParameter(kPart + kLayer + 156, 1.0f);
    GranularDisplay* display = pane->display();
    kit::DrawContext context(display->getViewSize().right, display->getViewSize().bottom);
    display->draw(&context);
    long grains = 0, tracked = 0, draws = 0;
    for (auto _ : state) {
        display->draw(&context);
        grains += display->lastGrainCount();
        tracked += display->trackedCount();
        ++draws;
    }
    state.counters["grains_per_draw"] = draws ? double(grains) / double(draws) : 0.0;
    state.counters["tracked_voices"] = draws ? double(tracked) / double(draws) : 0.0;
    state.counters["target_ms"] = 3;
    pane->forget();
}
BENCHMARK(BM_GranularDisplayDraw)->Unit(benchmark::kMillisecond);

void BM_GrainCopyUnderTheLock(benchmark::State& state)
{
    PlayingGrains playing;
    auto* engine = dynamic_cast<SynthEngine*>(playing.master.part(0));
    GrainVoiceRecord records[GranularDisplay::kTrackedVoices];
    long filled = 0, copies = 0;
    for (auto _ : state) {
        filled += engine->collectGrainVoices(records, GranularDisplay::kTrackedVoices, 0);
        ++copies;
        benchmark::DoNotOptimize(records);
    }
    state.counters["voices_per_copy"] = copies ? double(filled) / double(copies) : 0.0;
    state.counters["target_us"] = 20;
}
BENCHMARK(BM_GrainCopyUnderTheLock)->Unit(benchmark::kMicrosecond);

void BM_UnisonViewDraw(benchmark::State& state)
{
    auto view = std::make_unique<UnisonView>(kit::Rect::ofSize(0, 0, 366, 230), nullptr,
                                             kit::Color(0x40, 0xe0, 0x80, 0xff), 0);
    std::vector<float> wave(346);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = 0.7f * float(std::sin(6.283185307 * 3.0 * double(i) / double(wave.size())));
    view->setWaveform(wave.data(), int(wave.size()));
    view->setPictureValue(UnisonView::kDepth, 0.8f);
    view->setPictureValue(UnisonView::kSpread, 0.6f);
    view->setPictureValue(UnisonView::kDetune, 0.5f);
    view->setPictureValue(UnisonView::kDrift, 0.4f);
    kit::DrawContext context(366, 230);
    for (auto _ : state)
        view->draw(&context);
    state.counters["traces"] = view->lastTraceCount();
    state.counters["target_ms"] = 3;
}
BENCHMARK(BM_UnisonViewDraw)->Unit(benchmark::kMillisecond);

} // namespace granulardisplaybench
