// Names of recordings as the authoring tools read them (file and link names
// are outside input): each line of the input goes through the zone link
// name, kit and instrument sample name and EXS name readers; the first line
// also gives the instrument folder name and the sublayer count. Stack names
// also give a kit's piece kinds and slot.
#include "ConversionJob.h"
#include "FuzzSupport.h"
#include "SampleNameRules.h"
#include "SimpleString.h"
#include "StringList.h"
#include "ZoneRecord.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brastel::fuzz::inputText(data, size);
    std::string folderName;
    StringList layerValues;
    size_t start = 0;
    int line = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line == 0)
            folderName = name;
        if (line < 4)
            layerValues.addCString(name.c_str());
        SimpleString messages("");
        ZoneRecord record;
        if (parseZoneName(name.c_str(), record, messages)) {
            if (record.minKey < 0 || record.maxKey > 127 || record.minVelocity < 0 || record.maxVelocity > 127)
                __builtin_trap();  // the ranges are always clamped
        }
        KitSampleName kit;
        parseKitSampleName(name.c_str(), kit, messages);
        PlainSampleName plain;
        parsePlainSampleName(name.c_str(), &layerValues, plain, messages);
        for (std::int32_t mode : {kImportWithoutSublayer, kImportMultichannel}) {
            std::int32_t importMode = mode;
            std::int32_t roundRobin = 0;
            std::int32_t sublayer = 0;
            if (checkSublayerExsName(name.c_str(), folderName.c_str(), static_cast<std::int32_t>(folderName.size() % 5),
                                     importMode, roundRobin, sublayer, messages) &&
                (roundRobin < 0 || roundRobin > 60))
                __builtin_trap();  // only RR01 to RR61 are taken
        }
        // The piece kinds and slot of a kit's stack name: a slot is 0 to 53 or none.
        for (const char* stack : {kit.stackName.text(), name.c_str()}) {
            int moduleKind = -1;
            int pieceKind = -1;
            if (kitPieceKinds(stack, moduleKind, pieceKind) && (moduleKind < 0 || moduleKind > 5))
                __builtin_trap();
            const int slot = kitSlotForStack(stack);
            if (slot < -1 || slot > 53)
                __builtin_trap();
        }
        SimpleString exported;
        instrumentExportName(kit.stackName.text(), kit.minVelocity, kit.maxVelocity, kit.roundRobin + 1, "wav",
                             exported);
        if (end == std::string::npos || ++line > 64)
            break;
        start = end + 1;
    }
    return 0;
}
