#include "ModelProcessors.h"

#include "PlateReverb.h"
#include "ProcessorFactory.h"
#include "SectionCorrections.h"
#include "SpringReverbProcessor.h"
#include "TapeEchoProcessor.h"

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

} // namespace

void registerModelProcessors() {
    initSectionCorrections();
    registerDspProcessorType(41, makeSpringReverb);
    registerDspProcessorType(46, makeTapeEcho);
    registerDspProcessorType(57, makePlateReverb);
}
