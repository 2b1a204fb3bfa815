// The undo ring's state files read back: bytes of any kind are recorded as an
// engine's state (written into a ring file), the file is perhaps damaged on
// disk and the step restored into the engine as an undo and perhaps a redo,
// so that the ring's checks of its files see every input and what passes them
// reaches the engine, which reads it as an XML document. (The part's and the
// multi's own readers of a state are fuzzed from their texts by part_chunk
// and multi_text; reading a whole part per input here would leave the ring's
// checks a few thousand inputs a minute.)
// First byte: bits 0-1 the damage (none, cut to half, one byte flipped, the
// file replaced by a link), bit 2 a restore with every load flag, bit 3 a
// redo after the undo.
#include "FuzzSupport.h"
#include "RhEngine.h"
#include "UndoManager.h"
#include "XmlDocument.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

// Every input makes and frees a dozen buffers of a kilobyte and more: with
// AddressSanitizer's default quarantine (256 MiB) each of them lands on fresh
// pages, and faulting those in took half of each input's time. 16 MiB still
// holds all that one input frees, so a use after free within it is caught.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace {

// Every attribute of every element, depth first (as a reader walks a state).
int walk(const XmlElement& element, int depth)
{
    int seen = 0;
    SimpleString name, value;
    for (int i = 0; element.attributeAt(i, name, value); ++i)
        seen += value.length();
    XmlElement child;
    while (depth < 32 && element.nextChild(child))
        seen += 1 + walk(child, depth + 1);
    return seen;
}

// An engine whose state is the input's bytes and that reads a restored state
// as a document.
class GivenStateEngine : public RhEngine {
public:
    GivenStateEngine() : RhEngine(1, 16) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 0; }
    int getStateText(SimpleString& out) override
    {
        out.assign("");
        out.appendN(given.data(), int(given.size()));
        return out.isEmpty() ? 0 : out.length() + 1;
    }
    int setChunk(const void* data, int size, int) override
    {
        SimpleString text;
        text.appendN(static_cast<const char*>(data), size);
        XmlDocument document(&text);
        XmlElement top;
        return document.load(top) ? walk(top, 0) : 0;
    }
    std::string given;
};

class Ring : public UndoManager {
public:
    void completeLastStep(const char* path) override
    {
        if (UndoStep* last = lastStep(); last != nullptr && last->kind == 2 && last->engine != nullptr)
            completeEngineStep(last, path);
    }
};

void damage(const std::string& file, int kind)
{
    std::string bytes;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char piece[4096];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, in)) > 0)
            bytes.append(piece, n);
        std::fclose(in);
    }
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    switch (kind) {
    case 1:
        brastel::fuzz::writeInputTo(file, raw, bytes.size() / 2);
        break;
    case 2:
        if (!bytes.empty()) {
            bytes[bytes.size() / 3] ^= 0x20;
            brastel::fuzz::writeInputTo(file, raw, bytes.size());
        }
        break;
    case 3:
        ::rename(file.c_str(), (file + ".moved").c_str());
        ::symlink((file + ".moved").c_str(), file.c_str());
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The ring's folder lies in the temporary folder, and every step walks
    // its path several times: a shallow one keeps those walks short.
    static const bool shallow = setenv("TMPDIR", brastel::fuzz::shallowSandbox().c_str(), 1) == 0;
    (void)shallow;
    static GivenStateEngine* engine = new GivenStateEngine;
    static Ring* ring = new Ring;
    const int flags = data[0];
    engine->given.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    ring->removeSteps(-1);
    ring->recordStep("Fuzz", engine, 0, -1, 1, (flags & 4) ? 1 : 0);
    if (UndoStep* step = ring->getStep(0))
        damage(step->beforePath.text(), flags & 3);
    ring->restoreStep(0, nullptr);
    if (flags & 8)
        ring->restoreStep(1, nullptr);
    return 0;
}
