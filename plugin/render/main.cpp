// brastel-render: plays a Standard MIDI File through the plug-in module, loaded
// as a host loads it, and writes output pair A as a stereo 24-bit WAV file.
#include "SongRenderer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <climits>

namespace {

const char kUsage[] =
    "usage: brastel-render [--module DIR] [--rate HZ] [--block N] [--multi FILE | --patch FILE] [--tail S] "
    "[--load-timeout S] [--real-time] song.mid out.wav\n";

// The folder of this program, where the build puts the bundle beside it.
std::string programFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one
    // stored at path[n].
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string p(path);
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

// The whole text must be a number: strtod has to consume something and stop at the terminator, so
// "48000" passes while "" and "512x" fail. `out` is overwritten even on failure.
bool number(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0;
}

int usage(const char* problem)
{
    std::fprintf(stderr, "brastel-render: %s\n%s", problem, kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    RenderOptions o;
    o.module = programFolder();
    std::string positional[2];
    int positionals = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but stands last matches none of the value branches and ends
        // in the "unknown option or missing value" one.
        const bool hasValue = i + 1 < argc;
        double value = 0.0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--real-time") {
            o.realTime = true;
        } else if (a == "--module" && hasValue) {
            // The increment consumes the value, so a value starting with '-' is not read as an
            // option.
            o.module = argv[++i];
        } else if (a == "--multi" && hasValue) {
            o.multiFile = argv[++i];
        } else if (a == "--patch" && hasValue) {
            o.patchFile = argv[++i];
        } else if ((a == "--rate" || a == "--block" || a == "--tail" || a == "--load-timeout") && hasValue) {
            if (!number(argv[++i], value))
                return usage((a + " needs a number").c_str());
            if (a == "--rate")
                o.sampleRate = value;
            else if (a == "--block")
                o.blockSize = value >= 1 && value <= SongRenderer::kMaxBlockSize ? static_cast<int>(value) : -1;
            else if (a == "--tail")
                o.tailSeconds = value;
            else
                o.loadTimeoutSeconds = value;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(("unknown option or missing value: " + a).c_str());
        } else if (positionals < 2) {
            positional[positionals++] = a;
        } else {
            return usage("too many files named");
        }
    }
    if (positionals != 2)
        return usage("a MIDI file and a WAV file are needed");
    // Checked after the loop, so the order of the two options does not matter. An empty value
    // counts as not given.
    if (!o.multiFile.empty() && !o.patchFile.empty())
        return usage("--multi and --patch exclude each other");
    o.midiFile = positional[0];
    o.wavFile = positional[1];

    SongRenderer renderer;
    const int result = renderer.render(o);
    // A nonzero result from the renderer becomes the exit status unchanged.
    if (result != 0) {
        std::fprintf(stderr, "brastel-render: %s\n", renderer.error().c_str());
        return result;
    }
    for (const std::string& line : renderer.report())
        std::fprintf(stderr, "brastel-render: %s\n", line.c_str());
    // Frames over rate: 441000 frames at 44100 Hz give 10.00 s, and a loop of 0.5 s then prints as
    // 20.0x.
    const double audio = static_cast<double>(renderer.framesWritten()) / o.sampleRate;
    const double wall = renderer.loopSeconds();
    std::fprintf(stderr, "brastel-render: wrote %s (%.2f s)\n", o.wavFile.c_str(), audio);
    std::fprintf(stderr, "brastel-render: %.2f s of audio rendered in %.2f s: %.1fx real time (start-up %.2f s)\n",
                 audio, wall, wall > 0.0 ? audio / wall : 0.0, renderer.startSeconds());
    return 0;
}
