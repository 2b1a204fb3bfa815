// Library object files (kits, modules, keymaps, sessions, instruments, zone
// maps, hit bundles, stacks and the rest) are read from libraries users
// download and share. The input is loaded as the object file of every class;
// each object that loads is written back and the written text read again.
#include "ADrumKitModule.h"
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
    return 0;
}
