// The product's effect types in its racks, one host block of 128 frames at
// 44.1 kHz (2.9 ms of sound) through the product's master while part 0 holds
// a sine at A3:
// - each type 1..59 alone in part 0's first rack ("budget_share": the share
//   of the 2.9 ms the whole block took of the render thread's processor
//   time, "wall_share" of the clock's; type 0 is the empty rack);
// - every slot of every rack full (both layers' and both part racks of all
//   eight parts, the master's five racks; the types in turn): the block's
//   share, and the heap allocations made while rendering ("allocations",
//   target 0).
// The product's data folders point at a temporary folder.
#include "CountingAllocator.h"
#include "InputMapper.h"
#include "PartParameterLayout.h"
#include "ValueConversions.h"
#include "VexoDadudOzuduv.h"
#include "VstEventRecords.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Named apart: the benchmarks of this folder compile as one unit.
namespace product_effect_rack {

constexpr float kRate = 44100.0f;
constexpr int kFrames = 128;
constexpr double kBudgetSeconds = kFrames / double(kRate);
constexpr int kTypes = 59;
constexpr int kA3 = 57;
constexpr int kMasterRackFirst[] = {413, 482, 550, 618, 686};

std::string& benchFolder()
{
    static std::string folder;
    return folder;
}

void removeBenchFolder()
{
    std::error_code ignored;
    if (!benchFolder().empty())
        std::filesystem::remove_all(benchFolder(), ignored);
}

// HOME and the data folders in a fresh temporary folder, removed at exit.
bool useTemporaryFolders()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/effect-rack-bench-XXXXXX";
    if (!mkdtemp(folder.data()))
        return false;
    benchFolder() = folder;
    std::atexit(removeBenchFolder);
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    std::filesystem::create_directories(folder + "/home");
    return true;
}

void sendKey(VexoDadudOzuduv& master, int status, int velocity)
{
    VstMidiEvent note;
    std::memset(&note, 0, sizeof note);
    note.type = kVstMidiEventType;
    note.byteSize = sizeof note;
    note.midiData[0] = char(status);
    note.midiData[1] = char(kA3);
    note.midiData[2] = char(velocity);
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&note);
    master.processEvents(&list);
}

struct Outputs {
    Outputs() : data(16, std::vector<float>(kFrames, 0.0f))
    {
        for (int c = 0; c < 16; ++c)
            pointers[c] = data[size_t(c)].data();
    }
    std::vector<std::vector<float>> data;
    float* pointers[16];
};

// The product's master at 44.1 kHz with part 0 playing layer A's sine on
// channel 1.
std::unique_ptr<VexoDadudOzuduv> makeProduct()
{
    if (benchFolder().empty() && !useTemporaryFolders())
        return nullptr;
    std::unique_ptr<VexoDadudOzuduv> master(new VexoDadudOzuduv);
    master->constructPartEngines(nullptr);
    master->reset();
    master->setNumOutputs(16);
    master->setSampleRate(kRate);
    master->resume();
    master->ensureInitialState(1);
    const std::string path = benchFolder() + "/Sine.prt_brs";
    const std::string patch =
        "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
        "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f400000\" poly=\"3f800000\" >\n<VOICE >\n"
        "<OSC type=\"3ca3d70a\" level=\"3f800000\" reptch=\"3f800000\" semi=\"3ef5c28f\" oct=\"3d23d70a\" "
        "hrdsnc=\"3f800000\" >\n</OSC>\n <AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n"
        " </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(patch.data(), 1, patch.size(), f);
        std::fclose(f);
    }
    MasterPart* part = master->part(0);
    if (part->loadPatchFile(path.c_str(), "", part->patchLoadFlags()) != 0)
        return nullptr;
    master->setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);  // no performance mode
    master->setParameter(313, 0, 0, 0.0f);                         // part 0 on channel 1
    master->runMainThreadTasks();
    return master;
}

// The calling thread's processor time in seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Renders blocks until the note has settled, then times the blocks; the
// share of the 2.9 ms budget and the allocations made while rendering.
void timeBlocks(benchmark::State& state, VexoDadudOzuduv& master)
{
    Outputs out;
    sendKey(master, 0x90, 127);
    for (int i = 0; i < 64; ++i)
        master.processReplacing(nullptr, out.pointers, kFrames);
    double seconds = 0.0, cpuSeconds = 0.0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        master.processReplacing(nullptr, out.pointers, kFrames);
        cpuSeconds += threadSeconds() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    const long allocations = benchAllocations.load() - before;
    sendKey(master, 0x80, 0);
    // The share of the render thread's own time, which a busy machine does
    // not inflate, and of the clock's.
    state.counters["budget_share"] =
        benchmark::Counter(cpuSeconds / kBudgetSeconds, benchmark::Counter::kAvgIterations);
    state.counters["wall_share"] = benchmark::Counter(seconds / kBudgetSeconds, benchmark::Counter::kAvgIterations);
    state.counters["allocations"] = double(allocations);
}

void BM_TypeInAPartRack(benchmark::State& state)
{
    static std::unique_ptr<VexoDadudOzuduv> master = makeProduct();
    if (!master) {
        state.SkipWithError("the product did not start");
        return;
    }
    const int type = int(state.range(0));
    const int slot = VexoDadudOzuduv::kFirstPartParameter + PartLayout::kPartRackFirst;
    master->setParameter(slot, 0, 0, indexToParameterValue(type));
    master->runMainThreadTasks();
    if (parameterValueToIndex(master->getParameter(slot)) != type) {
        state.SkipWithError("the type did not come");
        return;
    }
    timeBlocks(state, *master);
    master->setParameter(slot, 0, 0, 0.0f);
    master->runMainThreadTasks();
}
BENCHMARK(BM_TypeInAPartRack)->DenseRange(0, kTypes)->Unit(benchmark::kMicrosecond);

void BM_EveryRackFull(benchmark::State& state)
{
    std::unique_ptr<VexoDadudOzuduv> master = makeProduct();
    if (!master) {
        state.SkipWithError("the product did not start");
        return;
    }
    std::vector<int> slots;
    for (int r : kMasterRackFirst)
        for (int s = 0; s < PartLayout::kRackSlots; ++s)
            slots.push_back(r + PartLayout::kSlotSize * s);
    for (int p = 0; p < VexoDadudOzuduv::kPartCount; ++p) {
        const int base = VexoDadudOzuduv::kFirstPartParameter + p * VexoDadudOzuduv::kParametersPerPart;
        for (int s = 0; s < PartLayout::kRackSlots; ++s) {
            for (int l = 0; l < PartLayout::kLayerCount; ++l)
                slots.push_back(base + PartLayout::layerFirstIndex(l) + PartLayout::kLayerRackOffset +
                                PartLayout::kSlotSize * s);
            for (int r = 0; r < PartLayout::kPartRackCount; ++r)
                slots.push_back(base + PartLayout::partRackFirstIndex(r) + PartLayout::kSlotSize * s);
        }
    }
    int next = 0;
    for (int slot : slots) {
        const int type = 1 + next++ % kTypes;
        master->setParameter(slot, 0, 0, indexToParameterValue(type));
        if (parameterValueToIndex(master->getParameter(slot)) != type) {
            state.SkipWithError("a type did not come");
            return;
        }
    }
    // Part 0 sends to its aux rack and to each of the master's aux racks.
    master->setParameter(VexoDadudOzuduv::kFirstPartParameter + 2506, 0, 0, 0.5f);
    for (int k = 0; k < 4; ++k)
        master->setParameter(231 + k, 0, 0, 0.3f);
    master->runMainThreadTasks();
    timeBlocks(state, *master);
    state.counters["slots"] = double(slots.size());
}
BENCHMARK(BM_EveryRackFull)->Unit(benchmark::kMicrosecond);

} // namespace product_effect_rack
