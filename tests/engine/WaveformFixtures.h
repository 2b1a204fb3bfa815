#pragma once
// The waveform files of tools/fixtures/waveform_bundles.py below the part
// engine's wavetable folder, made once per test binary, and the names the
// tests load: sample h of frame k of the file with marker m is
// m + (h + 4096 k) / 262144.
#include "PlainPartEngine.h"
#include "PointerArray.h"
#include "TableWaveform.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char kRamp[] = "Single/Ramp.mrvwf";        // marker 90
constexpr const char kRampTwo[] = "Single/Ramp Two.mrvwf"; // marker 91
constexpr const char kShort[] = "Single/Short.mrvwf";      // 1000 bytes: fails
constexpr const char kGlass[] = "~BundleArchives/Factory/Glass/Glass 1.mrvwf"; // marker 1

inline std::string wavetableFolder()
{
    PlainPartEngine engine;
    SimpleString folder;
    engine.getWavetableFolder(folder);
    return folder.text();
}

inline void ensureWaveformFiles()
{
    static const bool made = brastel::test::runCommand(brastel::test::systemPython() + " " +
                                                       brastel::test::sourcePath("tools/fixtures/waveform_bundles.py") +
                                                       " make '" + wavetableFolder() + "'") == 0;
    ASSERT_TRUE(made);
}

inline TableWaveform* at(PointerArray* list, int place)
{
    return list && place >= 0 && place < list->count() ? static_cast<TableWaveform*>(list->at(place)) : nullptr;
}

} // namespace
