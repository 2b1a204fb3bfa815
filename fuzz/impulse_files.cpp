// The modelled units' readers of outside files: the impulse WAV reader (chunk
// walk, format blocks, every sample size, the frame cut) and the "Impulses"
// element of a unit's saved state read against a listed impulse folder.
// The first input byte chooses: even the WAV reader, odd the saved state
// (its low bits above the first also give the number of slots, 1 to 3).
#include "FuzzSupport.h"

#include "EffectUnit.h"
#include "ImpulseFile.h"
#include "ImpulseLoader.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <string>
#include <sys/stat.h>

namespace {

class PlainUnit : public EffectUnit {
public:
    PlainUnit() : EffectUnit(15) {}
};

// An impulse folder with three names to find (one listing per process).
ImpulseLoader* fuzzSlots()
{
    static ImpulseLoader* slots = [] {
        const std::string root = brastel::fuzz::sandbox() + "/impulses";
        ::mkdir(root.c_str(), 0700);
        ::mkdir((root + "/Fuzz").c_str(), 0700);
        ::mkdir((root + "/Fuzz/Sub").c_str(), 0700);
        for (const char* name : {"/Fuzz/Room.wav", "/Fuzz/hall.wav", "/Fuzz/Sub/Plate.wav", "/Fuzz/notes.txt"})
            brastel::fuzz::writeInputTo(root + name, reinterpret_cast<const uint8_t*>("RIFF"), 4);
        setImpulseDataFolderOverride(root.c_str());
        auto* made = new ImpulseLoader[3];
        for (int i = 0; i < 3; ++i)
            made[i].configure(i == 0 ? 1 : 0, "Fuzz", nullptr);
        return made;
    }();
    return slots;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 1) == 0) {
        ImpulseFileData impulse;
        SimpleString error;
        const int maxFrames = (data[0] & 2) ? 7 : kMaxImpulseFrames;
        readImpulseFile(brastel::fuzz::inputFile(data + 1, size - 1, ".wav"), maxFrames, impulse, error);
        return 0;
    }
    ImpulseLoader* slots = fuzzSlots();
    const int count = 1 + (data[0] >> 1) % 3;
    SimpleString text(brastel::fuzz::inputText(data + 1, size - 1).c_str());
    XmlDocument document(&text);
    XmlElement root;
    if (!document.load(root))
        return 0;
    XmlElement slotElement;
    if (!root.nextChild(slotElement))
        return 0;
    PlainUnit unit;
    const int32_t inUse[3] = {1, 1, 1};
    transferImpulseChoices(unit, slotElement, false, count, slots, inUse, 2, 5, 14, "Fuzz");
    for (int i = 0; i < 15; ++i)
        if (!(unit.getParameter(i) >= 0.0f && unit.getParameter(i) <= 1.0f))
            __builtin_trap();
    SimpleString written;
    XmlDocument writer(&written);
    XmlElement element;
    if (writer.beginWriting(element)) {
        element.openTag("EFFMODULE");
        element.endAttributes();
        transferImpulseChoices(unit, element, true, count, slots, inUse, 2, 5, 14, "Fuzz");
        element.closeTag("EFFMODULE");
        writer.close();
    }
    findImpulseIndex("Fuzz", slotElement.name.text());
    return 0;
}
