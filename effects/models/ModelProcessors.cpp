/*
 * Connects processor type numbers to functions that return a newly allocated processor. The
 * template serves classes built without arguments, while the spring and plate reverbs need makers
 * of their own to pass a constructor argument.
 */
#include "ModelProcessors.h"

#include "CompressorModels.h"
#include "DriveProcessor.h"
#include "LowpassGateProcessor.h"
#include "PlateReverb.h"
#include "ProcessorFactory.h"
#include "SectionCorrections.h"
#include "SpringReverbProcessor.h"
#include "TapeEchoProcessor.h"
#include "VocalCompressor.h"

namespace {

DspProcessor* makeSpringReverb() {
    return new SpringReverbProcessor(0);
}

DspProcessor* makeTapeEcho() {
    return new TapeEchoProcessor();
}

DspProcessor* makePlateReverb() {
    return new PlateReverb(0);
}

template <class Processor>
DspProcessor* makeProcessor()
{
    return new Processor;
}

} // namespace

void registerModelProcessors() {
    // Comes before the registrations, so that no processor can be made through these entries
    // before the correction sets exist.
    initSectionCorrections();
    registerDspProcessorType(41, makeSpringReverb);
    registerDspProcessorType(46, makeTapeEcho);
    registerDspProcessorType(57, makePlateReverb);
    registerDspProcessorType(40, makeProcessor<LowpassGateProcessor>);
    registerDspProcessorType(45, makeProcessor<DriveProcessor>);
    registerDspProcessorType(51, makeProcessor<CompressorModelA>);
    registerDspProcessorType(52, makeProcessor<CompressorModelB>);
    registerDspProcessorType(54, makeProcessor<VocalCompressorProcessor>);
}
