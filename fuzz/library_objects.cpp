// Library object files (kits, modules, keymaps, sessions, instruments, zone
// maps, hit bundles, stacks and the rest) are read from libraries users
// download and share. The input is loaded as the object file of every class;
// each object that loads is written back and the written text read again.
// A sampled instrument read in full then has samples chosen from it in every
// round-robin mode, directly and through the zones of a zone map in the same
// input, as notes would: layer ranges and sequence numbers come from the file.
#include "ADrumKitModule.h"
#include "ArchiveXmlDocument.h"
#include "BDrumKit.h"
#include "DrumKitKeymap.h"
#include "DrumKitModuleWithNames.h"
#include "DrumKitSession.h"
#include "DrumKitSessionPiece.h"
#include "DrumKitSessionPieceWithNames.h"
#include "FuzzSupport.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "ObjectFiles.h"
#include "SampleDbObjectList.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SoundGroupWithNames.h"
#include "XmlDocument.h"

#include <memory>

namespace {

void writeAndReread(SampleDbObject& object)
{
    SimpleString text;
    XmlDocument writing(&text);
    XmlElement writer;
    if (!writing.beginWriting(writer))
        return;
    object.writeXml(writer);
    XmlDocument reading(&text);
    XmlElement top;
    if (!reading.load(top))
        return;
    XmlElement element;
    if (!top.nextChild(element))
        return;
    std::unique_ptr<SampleDbObject> again(object.createEmpty());
    again->readXml(element);
}

// Every waveform of the group gets the tap, so that every one is playable.
void attachTap(SoundGroup& group, SampleFileSpigot* tap)
{
    group.visitVelocityLayers([tap](HitBundle*, LayerHitStack*, HitVelocity* layer) {
        for (int w = 0; w < layer->getWaveformCount(); ++w)
            layer->getWaveform(w)->setTap(tap);
        return false;
    });
}

void chooseSamples(SampledInstrument& instrument, InstrumentMultisample* multisample)
{
    static SampleFileSpigot tap;
    static int contexts[2];
    attachTap(instrument, &tap);
    instrument.reserveRoundRobinStates(2);
    SampleChoiceList choices;
    const int modes[] = {0, 1, 2, 3, 1003, 1200};
    for (int b = 0; b < instrument.getHitBundleCount() && b < 4; ++b) {
        const int kind = instrument.getHitBundleAt(b)->bundleKind;
        for (int mode : modes) {
            for (int velocity : {0, 64, 127}) {
                choices.resetForChoices();
                instrument.selectSamples(mode, velocity, kind % 1000, mode & 1, choices, velocity == 64 ? 20 : -1,
                                         kind / 1000, 1, 0, &contexts[velocity & 1]);
            }
        }
    }
    if (!multisample)
        return;
    for (int z = 0; z < multisample->getZoneCount(); ++z)
        multisample->getZone(z)->names.group = &instrument;
    for (int mode : modes) {
        multisample->roundRobinMode = mode;
        for (int key : {-1, 0, 60, 127, 200}) {
            for (int velocity : {-1, 1, 100}) {
                choices.resetForChoices();
                multisample->findZone(key, velocity, key & 1, &choices, 0, &contexts[0]);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = brastel::fuzz::inputFile(data, size, ".xml");
    static const BDrumKit kit;
    static const ADrumKitModule module;
    static const DrumKitKeymap keymap;
    static const DrumKitSession session;
    static const DrumKitSessionPiece piece;
    static const SampledInstrument instrument;
    static const InstrumentMultisample multisample;
    static const MultisampleZone zone;
    static const HitBundle bundle;
    static const LayerHitStack stack;
    static const HitVelocity layer;
    static const SampleWaveform waveform;
    static const DrumKitModuleWithNames moduleNames;
    static const DrumKitSessionPieceWithNames pieceNames;
    static const SoundGroupWithNames groupNames;
    static const SampleLibrary library;
    const SampleDbObject* prototypes[] = {&kit,    &module, &keymap, &session,     &piece,      &instrument,
                                          &multisample, &zone, &bundle, &stack, &layer, &waveform,
                                          &moduleNames, &pieceNames, &groupNames, &library};
    for (const SampleDbObject* prototype : prototypes) {
        std::unique_ptr<SampleDbObject> object(loadObjectFile(path, prototype->className(), *prototype));
        if (object)
            writeAndReread(*object);
    }
    // The full forms kept inside other files.
    SampleDbObjectList list;
    if (SampleDbObject* loaded = loadObjectFileAndAdd(list, path, "SampledInstrument", instrument)) {
        SimpleString text;
        XmlDocument writing(&text);
        XmlElement writer;
        if (writing.beginWriting(writer))
            static_cast<SampledInstrument*>(loaded)->writeXmlFull(writer, 1, nullptr);
        XmlDocument reading(&text);
        XmlElement top;
        XmlElement element;
        SampledInstrument full;
        if (reading.load(top) && top.nextChild(element))
            full.readXmlFull(element, 1, nullptr);
    }
    // The input's own instrument in full, with the zone map beside it.
    ArchiveXmlDocument document{SimpleString(path)};
    XmlElement top;
    XmlElement element;
    if (document.load(top)) {
        while (top.nextChild(element)) {
            if (element.name.compare("SampledInstrument") != 0)
                continue;
            SampledInstrument direct;
            direct.readXmlFull(element, 1, nullptr);
            std::unique_ptr<SampleDbObject> zones(loadObjectFile(path, "InstrumentMultisample", multisample));
            chooseSamples(direct, static_cast<InstrumentMultisample*>(zones.get()));
            break;
        }
    }
    return 0;
}
