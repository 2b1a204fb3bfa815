// Sharing a project on the product's plug-in and editor: five user sound sources of
// 100 MB each (ten 10 MB files apiece) tagged with the project in the product's data
// folder, shared silently by the main window into a ".brastel" archive. Measured
// beside it on the same disk: `cp -r` of the same sound-source folders, and the
// packer alone on an already staged copy (the packing speed belongs to the archive
// code). Target: the build's collect-and-copy part within 2x of `cp -r`.
#include "ArchivePacking.h"
#include "Alerts.h"
#include "DadudOzuduv.h"
#include "EditorBenchSupport.h"
#include "Index.h"
#include "LibraryIndex.h"
#include "MasterPane.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ShareClock = std::chrono::steady_clock;

constexpr int kShareSources = 5;
constexpr int kShareFilesPerSource = 10;
constexpr int kShareFileMegabytes = 10;

void makeShareSources(const std::string& user)
{
    std::string command = "/usr/bin/python3 -c \"import os, sys\n"
                          "root = sys.argv[1]\n"
                          "for s in range(" + std::to_string(kShareSources) + "):\n"
                          "    name = 'Source %d' % s\n"
                          "    data = os.path.join(root, name, name, 'AudioFiles')\n"
                          "    os.makedirs(data, exist_ok=True)\n"
                          "    open(os.path.join(root, name, name + '.zmap'), 'w').write("
                          "'<InstrumentMultisample  ATTRIB_VALUE_DATA=\\\"Category=Keys;Project=Bench;\\\" >\\n"
                          "</InstrumentMultisample>\\n')\n"
                          "    for f in range(" + std::to_string(kShareFilesPerSource) + "):\n"
                          "        open(os.path.join(data, 'f%d.wav' % f), 'wb').write(os.urandom("
                          + std::to_string(kShareFileMegabytes) + " << 20))\n"
                          "\" '" + user + "'";
    if (std::system(command.c_str()) != 0)
        std::abort();
}

double secondsSince(ShareClock::time_point start)
{
    return std::chrono::duration<double>(ShareClock::now() - start).count();
}

void BM_ShareProjectOfUserSoundSources(benchmark::State& state)
{
    editorbench::OpenEditor open;
    MasterPane* window = open.window;
    alertsEnabled = 0;  // the confirmation answers Continue without a panel
    SimpleString data;
    window->engine()->getDataFolder(data);
    const std::string user = std::string(data.text()) + "/Soundsources/User";
    makeShareSources(user);
    {
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        SampleDatabaseWithSpigots* database = SampleDatabaseWithSpigots::getInstance();
        database->addLibraryFolder(user.c_str());
        Index* instruments = database->getInstrumentIndex();
        LibraryIndex* library = nullptr;
        if (!instruments->findLibrary(SimpleString("User"), nullptr, &library) || !library)
            std::abort();
        instruments->rebuildLibraryIndex(library);
    }
    const std::string out = std::string(data.text()) + "/bench-share";
    double packSeconds = 0.0;
    double cpSeconds = 0.0;
    bool built = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::system(("rm -rf '" + out + "' && mkdir -p '" + out + "' && sync").c_str());
        state.ResumeTiming();
        built = window->buildShareArchive("Bench", (out + "/Shared").c_str(), 0, 1, 0) == 1 && built;
        state.PauseTiming();
        // The same files with cp -r, and the packer alone on a staged copy of them.
        std::system("sync");
        ShareClock::time_point start = ShareClock::now();
        if (std::system(("cp -r '" + user + "' '" + out + "/Copied'").c_str()) != 0)
            std::abort();
        std::system("sync");
        cpSeconds += secondsSince(start);
        start = ShareClock::now();
        SimpleString messages;
        if (packFolder((out + "/Copied").c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0,
                       &messages, 1)
            != 0)
            std::abort();
        packSeconds += secondsSince(start);
        state.ResumeTiming();
    }
    std::system(("rm -rf '" + out + "'").c_str());
    if (!built)
        state.SkipWithError("the share archive was not built");
    const double iterations = static_cast<double>(state.iterations());
    state.counters["megabytes"] = kShareSources * kShareFilesPerSource * kShareFileMegabytes;
    state.counters["cp_r_s"] = cpSeconds / iterations;
    state.counters["pack_alone_s"] = packSeconds / iterations;
}
BENCHMARK(BM_ShareProjectOfUserSoundSources)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
