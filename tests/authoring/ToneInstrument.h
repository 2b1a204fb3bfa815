// A phase-one routine for the authoring tests and benchmarks: it turns a
// folder of sample files into one sampled instrument with its multisample
// (one key per sample file, or a grid of keys and velocity layers), as the
// conversion routines do, with the sample paths the commit's archives serve.
#pragma once

#include "ConversionJob.h"
#include "DiskQueries.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "PathTexts.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "StringList.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tone_sources {

// The layout of the instrument the routine builds over the folder's files
// (sorted by name): `keys` bundles from firstKey up, each with `layers`
// velocity layers of one file each; files beyond keys × layers are not used.
struct ToneLayout {
    int firstKey = 60;
    int keys = 1;
    int layers = 1;
    // The multisample's name; empty: the instrument's (the folder's) name.
    std::string multisampleName;
    // Phase one adds the multisample to the library at once (as the single
    // EXS conversion does) instead of leaving it to the commit.
    bool addMultisampleNow = false;
    // A remark phase one leaves in the message text ("" for none).
    std::string remark;
};

inline std::vector<std::string> sampleFilesOf(const std::string& folder)
{
    StringList names;
    listFolder(folder.c_str(), names, 0);
    std::vector<std::string> files;
    for (int i = 0; i < names.count(); ++i) {
        const std::string name = names.textAt(i);
        if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".wav") == 0 ||
                                name.compare(name.size() - 4, 4, ".aif") == 0 ||
                                name.compare(name.size() - 5, 5, ".aiff") == 0))
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Phase one over the job's source folder. Kinds 0 to 3 name the samples
// "AudioFiles/<instrument>/<file>" (the per-folder archive), kinds 4 to 6
// "../<folder>/AudioFiles/<file>" (the instrument folder's archive).
inline std::int32_t buildToneInstrument(ConversionJob& job, ConversionKind kind, const ToneLayout& layout)
{
    if (!job.openDestinationLibrary())
        return kPhaseFailed;
    SimpleString folderName;
    copyLastPathComponent(job.sourcePath.text(), folderName);
    const bool oneArchive = static_cast<int>(kind) >= static_cast<int>(ConversionKind::ArticulationFolder);
    job.packFolders.addIfAbsent(job.sourcePath.text(), 0);
    if (oneArchive) {
        job.sourceCopy.copyFrom(job.sourcePath);
        job.instrumentFolderName.copyFrom(folderName);
    }
    const std::vector<std::string> files = sampleFilesOf(job.sourcePath.text());
    auto* instrument = new SampledInstrument(folderName.text());
    instrument->pitchedFlag = 1;
    instrument->folder.copyFrom(job.destinationFolder);
    instrument->loaded = 1;
    std::size_t next = 0;
    for (int k = 0; k < layout.keys && next < files.size(); ++k) {
        const int key = layout.firstKey + k;
        char bundleName[32];
        std::snprintf(bundleName, sizeof bundleName, "Pitch %d", key);
        auto* bundle = new HitBundle(bundleName);
        bundle->bundleKind = key;
        auto* stack = new LayerHitStack("DI");
        for (int v = 0; v < layout.layers && next < files.size(); ++v, ++next) {
            auto* layer = new HitVelocity();
            layer->minimum = v * 128 / layout.layers;
            layer->maximum = (v + 1) * 128 / layout.layers - 1;
            auto* waveform = new SampleWaveform();
            std::string path = oneArchive ? "../" + std::string(folderName.text()) + "/AudioFiles/" + files[next]
                                          : "AudioFiles/" + std::string(folderName.text()) + "/" + files[next];
            waveform->audioFilePath.assign(path.c_str());
            waveform->baseNote = key;
            layer->addWaveform(waveform);
            stack->addHitVelocity(layer);
        }
        bundle->addLayerHitStack(stack);
        instrument->bundles.addObject(bundle, 1);
    }
    if (!job.addSampledInstrument(instrument)) {
        delete instrument;
        job.messages->appendFormat("Unable to add new Sampled Instr %s\n", folderName.text());
        return kPhaseFailed;
    }
    instrument->linkSamples(job.library);

    const std::string name = layout.multisampleName.empty() ? folderName.text() : layout.multisampleName;
    auto* multisample = new InstrumentMultisample(name.c_str());
    multisample->folder.copyFrom(job.destinationFolder);
    multisample->attributeText.assign("Category=Keys;");
    for (int b = 0; b < instrument->getHitBundleCount(); ++b) {
        auto* zone = new MultisampleZone();
        zone->minPitch = zone->maxPitch = instrument->getHitBundleAt(b)->bundleKind;
        if (instrument->getHitBundleCount() == 1) {
            zone->minPitch = 0;
            zone->maxPitch = 127;
        }
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->hitKind = instrument->getHitBundleAt(b)->bundleKind;
        zone->names.libraryName.assign(".");
        zone->names.sampledInstrumentName.copyFrom(instrument->name);
        zone->names.group = instrument;
        multisample->addZone(zone, 0);
    }
    if (layout.addMultisampleNow) {
        if (!job.addCreatedObject(multisample, true)) {
            delete multisample;
            return kPhaseFailed;
        }
    } else {
        job.pendingObject = multisample;
    }
    if (!layout.remark.empty())
        job.messages->append(layout.remark.c_str());
    return job.remarksResult();
}

} // namespace tone_sources
