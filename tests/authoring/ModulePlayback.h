#pragma once
// What the authoring product tests share: layer A of the product's part plays
// a converted sound source, the part saves the patch, and the command-line
// renderer plays a python3-mido song with it through the module.
#include "PartParameterLayout.h"
#include "RenderCommands.h"
#include "SampledLayerWriter.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace module_playback {

// The layer's oscillator choice that plays its sound source.
constexpr int kLayerPlaysSoundSource = 10000;

// The patch of layer A of the writer's part (sampled_layer::startWritingPart)
// playing the multisample of the library, saved by the part as path. Empty
// when the source could not be placed or saved.
inline std::string saveSourcePatch(VexoDadudOzuduv& writer, VexoEngine* part, const char* multisample,
                                   const char* library, const std::string& path)
{
    part->setParameter(PartLayout::layerFirstIndex(0) + PartLayout::kOscOffset, 0, 0,
                       indexToParameterValue(kLayerPlaysSoundSource));
    part->RhEngine::setParameter(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kTimbre), 0, 0, 0.5f);
    if (!sampled_layer::placeSource(writer, part, multisample, library))
        return {};
    if (part->savePatchFile(path.c_str(), nullptr, nullptr, 0) != 1)
        return {};
    return path;
}

// Writes the song made by the mido script into dir/song.mid and renders it
// with the patch into dir/out.wav (with half a second of tail). The WAV's
// path, or empty (with the tools' output as a test failure).
inline std::string renderSong(const std::string& dir, const std::string& patch, const char* songScript)
{
    brastel::test::writeFileBytes(dir + "/song.py", songScript);
    int status = -1;
    std::string said = render_commands::runJoined(
        brastel::test::systemPython() + " '" + dir + "/song.py' '" + dir + "/song.mid'", &status);
    EXPECT_EQ(status, 0) << said;
    if (status != 0)
        return {};
    const std::string wav = dir + "/out.wav";
    said = render_commands::runJoined(std::string("timeout 300 ") + BRASTEL_RENDERER + " --module '" +
                                          BRASTEL_MODULE + "' --patch '" + patch + "' --tail 0.5 '" + dir +
                                          "/song.mid' '" + wav + "'",
                                      &status);
    EXPECT_EQ(status, 0) << said;
    return status == 0 ? wav : std::string();
}

// The fundamental and RMS of a stretch (start and end in seconds, 0 and 0 for the
// whole file) of a file's first channel, as sox decodes it, by numpy's FFT.
inline const char kFundamental[] = R"(
import subprocess, sys
import numpy as np
raw = subprocess.run(['sox', sys.argv[1], '-t', 'f32', '-e', 'floating-point', '-c', '1', '-', 'remix', '1'],
                     check=True, stdout=subprocess.PIPE).stdout
rate = int(subprocess.run(['soxi', '-r', sys.argv[1]], check=True, stdout=subprocess.PIPE).stdout)
x = np.frombuffer(raw, dtype=np.float32).astype(np.float64)
start, end = float(sys.argv[2]), float(sys.argv[3])
seg = x[int(start * rate):int(end * rate)] if end > 0 else x
spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), n=1 << 18))
k = int(np.argmax(spectrum))
a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
print('%.4f, %.6f' % ((k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / (1 << 18), np.sqrt(np.mean(seg ** 2))))
)";

inline std::vector<double> fundamental(const std::string& dir, const std::string& file, double start, double end)
{
    brastel::test::writeFileBytes(dir + "/measure.py", kFundamental);
    int status = -1;
    const std::string said = render_commands::runJoined(brastel::test::systemPython() + " '" + dir + "/measure.py' '" + file + "' " +
                                           std::to_string(start) + " " + std::to_string(end),
                                       &status);
    EXPECT_EQ(status, 0) << said;
    std::printf("%s %.1f-%.1f s: %s\n", file.c_str(), start, end, said.c_str());
    return brastel::test::numbersInList("[" + said + "]");
}

} // namespace module_playback
