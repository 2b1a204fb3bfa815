#pragma once
// Sound through the test host of a product session: a key held and let go, rendered
// block by block, and the RMS level of each render as numpy measures it.
#include "MasterPart.h"
#include "ProductEditorSupport.h"
#include "TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace productsound {

constexpr int kFrames = 512;
constexpr float kRate = 44100.0f;

// The key held for heldSeconds on the MIDI channel (0-based) at the velocity, let go,
// and tailBlocks more blocks: the first output pair, both channels one after the
// other. Then restSeconds more are rendered and dropped, so the release dies away
// before the next render.
inline std::vector<float> playKey(producteditor::Session& s, int channel, int key, float heldSeconds, int tailBlocks,
                                  float restSeconds, int velocity = 110)
{
    static float buffers[16][kFrames];
    float* outputs[16];
    for (int i = 0; i < 16; ++i)
        outputs[i] = buffers[i];
    std::vector<float> out;
    s.host.sendMidi(0x90 | channel, key, velocity);
    const int held = int(heldSeconds * kRate / kFrames);
    for (int b = 0; b < held + tailBlocks; ++b) {
        if (b == held)
            s.host.sendMidi(0x80 | channel, key, 0);
        s.host.processReplacing(nullptr, outputs, kFrames);
        out.insert(out.end(), buffers[0], buffers[0] + kFrames);
        out.insert(out.end(), buffers[1], buffers[1] + kFrames);
    }
    for (int b = 0; b < int(restSeconds * kRate / kFrames); ++b)
        s.host.processReplacing(nullptr, outputs, kFrames);
    return out;
}

// Each render as a file of 32-bit floats in the sandbox, named from stem: the paths,
// quoted, each after a blank, for a script's command line.
inline std::string writeRenders(const std::vector<std::vector<float>>& renders, const std::string& stem)
{
    std::string arguments;
    for (size_t k = 0; k < renders.size(); ++k) {
        const std::string path = brastel::test::sandboxDir() + "/" + stem + std::to_string(k) + ".f32";
        brastel::test::writeFileBytes(path, std::string(reinterpret_cast<const char*>(renders[k].data()),
                                                        renders[k].size() * sizeof(float)));
        arguments += " '" + path + "'";
    }
    return arguments;
}

// The RMS level of each render, as numpy measures it; the files are named from stem.
inline std::vector<double> numpyLevels(const std::vector<std::vector<float>>& renders, const std::string& stem)
{
    const std::string arguments = writeRenders(renders, stem);
    const std::string script = brastel::test::sandboxDir() + "/" + stem + "_rms.py";
    brastel::test::writeFileBytes(script, "import numpy as n, sys\n"
                                          "for p in sys.argv[1:]:\n"
                                          "    a = n.fromfile(p, dtype=n.float32).astype(n.float64)\n"
                                          "    print('%.9g' % n.sqrt(n.mean(a * a)))\n");
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "'" + arguments, &out), 0);
    std::istringstream lines(out);
    std::vector<double> levels;
    double level;
    while (lines >> level)
        levels.push_back(level);
    return levels;
}

// Per render, one row of the figures tests/gui/editor/scripts/layer_sound_measures.py
// prints for a note of `fundamentalHz`: the levels in dB of harmonics 1 to 12, then
// the share in dB of the energy away from the odd harmonics.
inline std::vector<std::vector<double>> layerSoundMeasures(const std::vector<std::vector<float>>& renders,
                                                           const std::string& stem, double fundamentalHz)
{
    const std::string arguments = writeRenders(renders, stem);
    std::ostringstream command;
    command << brastel::test::systemPython() << " '"
            << brastel::test::sourcePath("tests/gui/editor/scripts/layer_sound_measures.py") << "' " << kRate << " "
            << fundamentalHz << arguments;
    std::string out;
    EXPECT_EQ(brastel::test::runCommand(command.str(), &out), 0) << out;
    std::vector<std::vector<double>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream numbers(line);
        std::vector<double> row;
        for (double v; numbers >> v;)
            row.push_back(v);
        rows.push_back(row);
    }
    EXPECT_EQ(rows.size(), renders.size()) << out;
    return rows;
}

// Part `part` loads the bundle's built-in synth patch (a triangle on layer A) as the
// product wrote it, and the host starts playing; false when the patch does not load
// or the key stays silent.
inline bool playsBuiltInSynthPatch(producteditor::Session& s, int part, int key)
{
    if (!brastel::test::installFactoryDataOf(BRASTEL_MODULE))
        return false;
    const std::string module = BRASTEL_MODULE;
    const std::string patch =
        module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
    MasterPart* engine = s.master->part(part);
    if (!engine || engine->loadPatchFile(patch.c_str(), "", engine->patchLoadFlags()) != 0)
        return false;
    s.idle(2);
    s.host.startPlaying(kRate, kFrames);
    // The patch's sound loads in the background: the key is played until it answers.
    auto sounds = [&] {
        double energy = 0;
        for (float x : playKey(s, part, key, 0.4f, 4, 1.0f))
            energy += double(x) * x;
        return energy > 0;
    };
    return brastel::test::eventually(sounds, [&] { s.idle(5); });
}

} // namespace productsound
