// Library folders come from libraries users download and share. The input is
// cut at lines "----" into the files of one library (a zone map, a sampled
// instrument with one bundle and one stack, a kit, a module, a session and a
// piece); the library is then opened lazily and whole, its references
// resolved, its sounds loaded through the index and unloaded again, and the
// builders run over what was read. The same library then loads through the
// tap database under a thinning rule taken from the last bytes of the input,
// over a small WAV file that the seeds' waveforms name.
#include "BDrumKit.h"
#include "DrumKitSession.h"
#include "FileOperations.h"
#include "FuzzSupport.h"
#include "InstrumentMultisample.h"
#include "MultisampleZone.h"
#include "SampleDatabase.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SampledInstrument.h"
#include "StringList.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where each part of the input goes, relative to the library folder.
const char* const kFiles[] = {
    "InstrumentMultisamples/Piano.zmap",
    "SampledInstruments/Samples/SampledInstrument.xml",
    "SampledInstruments/Samples/Pitch 60/HitBundle.xml",
    "SampledInstruments/Samples/Pitch 60/DI.xml",
    "DrumKits/Rock.xml",
    "DrumKitModules/Kicks.xml",
    "DrumKitSessions/Studio/DrumKitSession.xml",
    "DrumKitSessions/Studio/Kick/DrumKitSessionPiece.xml",
};
// Each parent stands before its children, so making the folders in list order never asks for one
// whose parent is still to come. Every folder that kFiles names is here.
const char* const kFolders[] = {
    "InstrumentMultisamples", "SampledInstruments", "SampledInstruments/Samples",
    "SampledInstruments/Samples/Pitch 60", "DrumKits", "DrumKitModules", "DrumKitSessions",
    "DrumKitSessions/Studio", "DrumKitSessions/Studio/Kick",
};

// Returns one to eight parts, matched to kFiles by index. The loop stops at seven cuts, so the
// eighth part takes all that is left, further separators included. Empty text still gives one
// empty part.
std::vector<std::string> splitParts(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < sizeof kFiles / sizeof kFiles[0]) {
        // The separator needs a newline on both sides, so a "----" that opens or ends the text
        // does not cut. In "a\n----\nb" the mark is 1, the part is "a", and the next search starts
        // at 1 + 6 = 7, on the "b".
        size_t mark = text.find("\n----\n", start);
        if (mark == std::string::npos)
            break;
        parts.push_back(text.substr(start, mark - start));
        start = mark + 6;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Leaves every array and rule it is handed untouched, so it claims no sound as in use and asks for
// no thinning.
class SilentListener : public SampleDatabaseListener {
public:
    void collectSoundsInUse(PointerArray&) override {}
    void getThinInformationFromAll(const LibraryItemRef&, int&, ThinRule&, int&) override {}
    void showMessage(const char*, int) override {}
    void indexesLoaded(PointerArray&) override {}
};

// Returns 0 to every progress report and drops errors and messages, so a failed load shows only in
// what the database does next.
class AnsweringSink : public LoadProgressSink {
public:
    int reportProgress(SoundSourceObject*, LoadReporter*, float) override { return 0; }
    void loadFailed(int) override {}
    void showMessage(const char*, int) override {}
    void reportMemoryInUse(int, float) override {}
};

// A use of every sound with the rule the input chooses.
class RuleListener : public SilentListener {
public:
    explicit RuleListener(const ThinRule& r, int reversed) : rule_(r), reversed_(reversed) {}
    void getThinInformationFromAll(const LibraryItemRef&, int& count, ThinRule& rule, int& reverse) override
    {
        // The count tells how many users have answered so far. The first one sets the rule
        // outright, because nothing valid is there to combine with; later ones merge theirs into
        // it.
        if (count == 0)
            rule = rule_;
        else
            rule.combineMinimum(rule_);
        ++count;
        // Once one user wants the reversed copy, later answers cannot take the wish back.
        reverse = reverse || reversed_;
    }

private:
    ThinRule rule_;
    int reversed_;
};

// 64 frames of 16-bit mono silence at 44100 Hz.
void writeTinyWav(const std::string& path)
{
    const uint32_t dataBytes = 128;
    // The two size fields, at offsets 4 and 40, stay zero here and are filled in below. The rate
    // bytes 0x44 0xAC are 44100, and 0x88 0x58 0x01 are 88200 bytes a second, two for each frame.
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0,
                                2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header and 128 of
    // samples give 164, for a file of 172 bytes.
    const uint32_t riffBytes = 36 + dataBytes;
    for (int i = 0; i < 4; ++i) {
        // WAV sizes are little-endian, so the lowest byte goes first whatever the byte order of
        // the machine.
        header[4 + i] = static_cast<unsigned char>(riffBytes >> (8 * i));
        header[40 + i] = static_cast<unsigned char>(dataBytes >> (8 * i));
    }
    std::vector<unsigned char> bytes(header, header + 44);
    bytes.resize(44 + dataBytes, 0);
    brastel::fuzz::writeInputTo(path, bytes.data(), bytes.size());
}

// The rule of the last four input bytes.
ThinRule ruleOf(const uint8_t* data, size_t size)
{
    uint8_t b[4] = {0, 0, 0, 0};
    // Taken from the end backwards: b[0] is the last input byte. Input shorter than four bytes
    // leaves the rest zero. These bytes are also part of the last file's text.
    for (size_t i = 0; i < 4 && i < size; ++i)
        b[i] = data[size - 1 - i];
    ThinRule rule(false);
    rule.set(b[0] % 8, b[1] % 40, b[2] % 4, b[3] & 1);
    rule.velocityRange = b[3] % 128;
    // The byte b[3] serves four settings at once. With 163, the last argument of set() is 1,
    // velocityRange is 35, and flag 5 is switched on.
    rule.setFlag(b[3] >> 5, (b[3] & 2) != 0);
    return rule;
}

} // namespace

// The files are written once, then three databases open them in turn, each in its own scope, so
// one is destroyed before the next begins.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = brastel::fuzz::sandbox() + "/libraries";
    const std::string library = root + "/Lib";
    // The folder outlives a run. Without this, an input with fewer parts would also read files
    // left by an earlier one, and a finding could not be repeated from its input alone.
    deleteFolder(library.c_str(), 0);
    makeFolder(root.c_str());
    makeFolder(library.c_str());
    for (const char* folder : kFolders)
        makeFolder((library + "/" + folder).c_str());
    std::vector<std::string> parts = splitParts(std::string(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < parts.size(); ++i)
        brastel::fuzz::writeInputTo(library + "/" + kFiles[i], reinterpret_cast<const uint8_t*>(parts[i].data()),
                                    parts[i].size());

    makeFolder((library + "/SampledInstruments/Samples/AudioFiles").c_str());
    writeTinyWav(library + "/SampledInstruments/Samples/AudioFiles/a.wav");

    SilentListener listener;
    AnsweringSink sink;
    LoadReporter reporter;
    reporter.sink = &sink;
    {
        SampleDatabase lazy(0);
        lazy.addListenerEntry(&listener);
        StringList roots;
        // Discovery is given the parent folder, and the loads below then name the library "Lib".
        // The third database is given the library folder itself.
        roots.addCString(root.c_str());
        lazy.discoverLibraries(roots);
        SimpleString name("Piano");
        lazy.loadInstrumentMultisample("Lib", name, &reporter, nullptr, 0, nullptr);
        lazy.loadDrumKit("Lib", "Rock", 0, nullptr);
        lazy.unloadUnusedSounds();
        lazy.removeListener(&listener);
    }
    {
        const ThinRule rule = ruleOf(data, size);
        // The fifth byte from the end: bit 0 asks for reversed copies, bit 1 picks 3 or 1 for a
        // load argument, bit 2 sets thinLock. Shorter input gives 0.
        const int choice = size > 4 ? data[size - 5] : 0;
        RuleListener user(rule, choice & 1);
        SampleDatabaseWithSpigots streamed(0);
        streamed.addListenerEntry(&user);
        StringList roots;
        roots.addCString(root.c_str());
        streamed.discoverLibraries(roots);
        streamed.loadInstrumentForLayer("Lib", "Piano", "", nullptr, &reporter, 1, (choice & 2) ? 3 : 1, 0,
                                        nullptr, 1, &rule, nullptr);
        // Set only after the first load, which passed its own rule. The second load of the same
        // instrument passes none, and no reporter either.
        streamed.setGlobalThinRule(rule);
        streamed.thinLock = (choice & 4) != 0;
        streamed.loadInstrumentForLayer("Lib", "Piano", "", nullptr, nullptr, 1, 1, 0, nullptr, 1, nullptr,
                                        nullptr);
        streamed.loadKitForLayer("Lib", "Rock", "", 1, 1, 0, nullptr, 1);
        streamed.removeListener(&user);
        // The only listener is gone by now, so none is left to name a sound as in use.
        streamed.releaseUnusedSpigots();
    }
    {
        SampleDatabase whole(1);
        SampleLibrary* lib = whole.addLibrary(library.c_str(), 1, nullptr, 0);
        if (!lib)
            return 0;
        StringList messages;
        // Done before the builders below, so that they work on items whose references have been
        // through resolution.
        whole.resolveReferences(&messages);
        for (int i = 0; i < lib->getDrumKitSessionCount(); ++i) {
            DrumKitSession* session = lib->getDrumKitSession(i);
            lib->buildKitFromSession(session);
            lib->buildInstrumentFromSession(session);
        }
        for (int i = 0; i < lib->getSampledInstrumentCount(); ++i) {
            SampledInstrument* instrument = lib->getSampledInstrument(i);
            // Bundles are loaded from the instrument's own folder and name before the builder is
            // run on it.
            instrument->loadHitBundles((std::string(instrument->folder.text()) + "/" + instrument->name.text()).c_str(),
                                       lib, 0);
            lib->buildInstrumentFromSampledInstrument(instrument);
        }
        for (int i = 0; i < lib->getInstrumentMultisampleCount(); ++i) {
            InstrumentMultisample* instrument = lib->getInstrumentMultisample(i);
            for (int z = 0; z < instrument->getZoneCount(); ++z)
                lib->findOwner(instrument->getZone(z));
        }
    }
    return 0;
}
