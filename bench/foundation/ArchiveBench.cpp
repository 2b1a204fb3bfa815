// Archive lookups and reads. Targets (Release build):
//   first lookup in a 100,000-entry archive (parsing its table): under 500 ms;
//   100,000 further lookups: under 1 s in total;
//   sequential reads inside an archive: within 2x of plain fread of the same bytes.
#include "FileReader.h"
#include "PackedArchive.h"
#include "SimpleString.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds one large archive on disk and times lookups and reads through the archive code against
// plain fread. The file is an XML table followed directly by the entries' bytes, with offsets in
// the table counted from the table's end. All benchmarks share this single description, made on
// first use, and address entries by paths below root as if the archive were a folder. The fread
// reference uses the absolute position instead and opens the archive file itself.
struct BenchArchive {
    std::string folder;
    std::string root;              // folder + "/Lib"
    std::vector<std::string> paths;
    uint64_t bigOffset = 0;        // absolute position of the big entry
    size_t bigSize = 0;
};

// 100,000 small files in 100 folders, then one 32 MB entry.
const BenchArchive& benchArchive()
{
    // The static initialiser runs once. Callers fetch the archive before their timed loop, so
    // building it is never measured.
    static BenchArchive a = [] {
        BenchArchive b;
        char tmpl[] = "/tmp/brastel-bench-XXXXXX";
        b.folder = mkdtemp(tmpl) ? tmpl : "/tmp";
        b.root = b.folder + "/Lib";
        std::string table = "<FileSystem>\n";
        uint64_t offset = 0;
        for (int d = 0; d < 100; ++d) {
            std::string dir = "folder" + std::to_string(d);
            table += "<DIR name=\"" + dir + "\">\n";
            for (int i = 0; i < 1000; ++i) {
                // File numbers run on across folders, so paths[12345] is folder12/sample12345.wav
                // at offset 12345 * 4 = 49380.
                std::string name = "sample" + std::to_string(d * 1000 + i) + ".wav";
                table += "<FILE name=\"" + name + "\" offset=\"" + std::to_string(offset) + "\" size=\"4\"/>\n";
                offset += 4;
                b.paths.push_back(b.root + "/" + dir + "/" + name);
            }
            table += "</DIR>\n";
        }
        b.bigSize = 32u << 20;
        table += "<FILE name=\"big.bin\" offset=\"" + std::to_string(offset) + "\" size=\""
                 + std::to_string(b.bigSize) + "\"/>\n</FileSystem>\n";
        // Must follow the closing tag: the table's final length is part of the absolute position.
        // Here offset is 400,000, the total size of the small files.
        b.bigOffset = table.size() + offset;
        FILE* f = std::fopen((b.folder + "/Lib.db").c_str(), "wb");
        std::fwrite(table.data(), 1, table.size(), f);
        std::vector<char> chunk(1 << 20, 'x');
        // Data goes out in table order, small entries first, or the offsets would point at the
        // wrong bytes.
        for (uint64_t left = offset; left > 0;) {
            size_t n = left < chunk.size() ? size_t(left) : chunk.size();
            std::fwrite(chunk.data(), 1, n, f);
            left -= n;
        }
        // Whole chunks only, 32 of 1 MiB. A big size that is not a multiple of the chunk would
        // lose its tail.
        for (size_t i = 0; i < b.bigSize / chunk.size(); ++i)
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
        return b;
    }();
    // Removed again when the benchmark ends.
    static struct Cleanup {
        // Runs at normal program exit. The file goes first because rmdir removes only an empty
        // folder.
        ~Cleanup()
        {
            ::unlink((benchArchiveFolder + "/Lib.db").c_str());
            ::rmdir(benchArchiveFolder.c_str());
        }
        std::string benchArchiveFolder;
    } cleanup{a.folder};
    return a;
}

void BM_FirstLookupParse_target_under_500ms(benchmark::State& state)
{
    const BenchArchive& a = benchArchive();
    for (auto _ : state) {
        // Without this, later iterations could be answered from the cache and the parse would not
        // be timed.
        clearArchiveCache();
        benchmark::DoNotOptimize(archiveEntryExists(a.paths[12345].c_str()));
    }
}
BENCHMARK(BM_FirstLookupParse_target_under_500ms)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_100kLookups_target_under_1s(benchmark::State& state)
{
    const BenchArchive& a = benchArchive();
    // An untimed lookup first, so that parsing the table stays out of the loop.
    archiveEntryExists(a.paths[0].c_str());
    for (auto _ : state) {
        int found = 0;
        // The sum matches the path count only if each hit adds exactly one.
        for (const std::string& p : a.paths)
            found += archiveEntryExists(p.c_str());
        if (found != int(a.paths.size()))
            state.SkipWithError("lookup failed");
    }
}
BENCHMARK(BM_100kLookups_target_under_1s)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SequentialReadInArchive_target_within_2x_fread(benchmark::State& state)
{
    const BenchArchive& a = benchArchive();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        // Opening is inside the timed loop, as fopen is in the reference below.
        FileReader reader((a.root + "/big.bin").c_str());
        size_t total = 0;
        while (int n = reader.read(buffer.data(), int(buffer.size())))
            total += size_t(n);
        if (total != a.bigSize)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.bigSize));
}
BENCHMARK(BM_SequentialReadInArchive_target_within_2x_fread)->Unit(benchmark::kMillisecond);

void BM_PlainFreadSameBytes_reference(benchmark::State& state)
{
    const BenchArchive& a = benchArchive();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        FILE* f = std::fopen((a.folder + "/Lib.db").c_str(), "rb");
        // Jumps past the table and small entries to the same bytes the archive reader delivers.
        fseeko(f, off_t(a.bigOffset), SEEK_SET);
        size_t total = 0;
        while (total < a.bigSize) {
            size_t want = a.bigSize - total < buffer.size() ? a.bigSize - total : buffer.size();
            size_t n = std::fread(buffer.data(), 1, want, f);
            // Ends the loop on end of file or a read error, which the size check then reports.
            if (n == 0)
                break;
            total += n;
        }
        std::fclose(f);
        if (total != a.bigSize)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.bigSize));
}
BENCHMARK(BM_PlainFreadSameBytes_reference)->Unit(benchmark::kMillisecond);

} // namespace
