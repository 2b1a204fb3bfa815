// Writes the files the plug-in ships in its bundle's Resources folder, through
// the engine's own writers: the built-in patch (layer A plays the built-in
// source, so no sound library is needed) and the factory default and initial
// multis, each a reset master whose part 0 holds that patch and listens on
// MIDI channel 1; and the preset of each effect type's starting settings,
// which a rack slot reads when its type changes; and the factory patch
// library, a few synthesis patches in category folders, packed into the
// archive the product's patch browser lists (factory libraries are listed
// only as packed archives); and the factory multi library, a few multis made
// of those patches, written by the master as a user saves a multi and packed
// the same way.
//
// usage: make-factory-data RESOURCES_FOLDER
#include "ArchivePacking.h"
#include "AttributeList.h"
#include "DefaultEffectPresets.h"
#include "InputMapper.h"
#include "LibraryIndex.h"
#include "PartParameterLayout.h"
#include "EffectsRack.h"
#include "SimpleString.h"
#include "VexoDadudOzuduv.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// The patch's own settings: layer A's oscillator plays the triangle table at
// level 0.75, following the key (key tracking on, no semitone or octave shift,
// no hard sync), its amplitude envelope on (full level through seven
// 10 ms steps from the key, then 80 ms of release; 0.01 on the time axis is
// one second), one voice layer, part gain 0.5
// (the demo's chords and melody together stay below full scale). Synthesis
// only, so the patch needs no sound library.
const char kPatchText[] =
    "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
    "<!DOCTYPE s1 SYSTEM \"zaz:/style/dtd/document.dtd\">\n"
    "<VexoPart >\n<SynthEngine >\n<SYNTHENG Vers=\"25\" gain=\"3f000000\" poly=\"3f800000\" >\n"
    "<VOICE >\n<OSC type=\"%s\" level=\"3f400000\" reptch=\"3f800000\" semi=\"3ef5c28f\" oct=\"3d23d70a\" "
    "hrdsnc=\"3f800000\" >\n</OSC>\n "
    "<AENV c=\"8\" >\n"
    "<p l=\"3f800000\" t=\"00000000\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"3f800000\" t=\"38d1b717\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"3f800000\" t=\"3951b717\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"3f800000\" t=\"399d4952\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"3f800000\" t=\"39d1b717\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"3f800000\" t=\"3a03126f\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"3f800000\" t=\"3a1d4952\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"3f800000\" t=\"3a378034\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "<p l=\"00000000\" t=\"3ac49ba6\" s=\"0\" c=\"3f800000\" >\n</p>\n"
    "</AENV>\n "
    "<AENVPARAMS onOff=\"3f800000\" >\n</AENVPARAMS>\n </VOICE>\n </SYNTHENG>\n </SynthEngine>\n </VexoPart>\n";
// The oscillator's table (its type, a choice step stored as step / 50):
// 0 the bright saw-square, 1 the sine, 3 the triangle, 5 the fat saw-square.
const char kTriangle[] = "3d75c28f";

struct FactoryPatch {
    const char* category;
    const char* name;
    const char* type;
    const char* tags;
};
// The factory patch library, the product's own ("<product> Library"): each patch the
// built-in patch with another table. Its properties file names the product and the
// versions it needs; the editor finds the product's data installed by it.
const char kFactoryPatchLibrary[] = "Brastel Library";
const char kLibraryProperties[] =
    "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"  standalone=\"no\"?>\n"
    "<xpander  instr=\"Brastel\"  minInstrMajorVers=\"1\"  minInstrMinorVers=\"0\"  minMasterMajorVers=\"1\"  "
    "minMasterMinorVers=\"0\"  size=\"1\"  vers=\"1.0\"  abbr=\"BRS\" >\n</xpander>\n";
const FactoryPatch kFactoryPatches[] = {
    {"Leads", "Bright Saw Lead", "00000000", "Character=Bright;Timbre=Saw"},
    {"Leads", "Fat Saw Lead", "3dcccccd", "Character=Fat;Timbre=Saw"},
    {"Keys", "Soft Sine Keys", "3ca3d70a", "Character=Soft;Timbre=Sine"},
    {"Keys", "Triangle Keys", kTriangle, "Character=Mellow;Timbre=Triangle"},
};

// A factory multi: its parts' patches (by index into kFactoryPatches), part i
// holding patches[i], every part listening on MIDI channel 1 so that one key
// plays the layered parts together.
struct FactoryMulti {
    const char* category;
    const char* name;
    int patches[3];
    int partCount;
    const char* tags;
};
const FactoryMulti kFactoryMultis[] = {
    {"Layers", "Saw Lead Over Sine Keys", {0, 2, 0}, 2, "Character=Bright;Use=Layer"},
    {"Layers", "Fat Saw Triangle Stack", {1, 3, 0}, 2, "Character=Fat;Use=Layer"},
    {"Single", "Triangle Keys Alone", {3, 0, 0}, 1, "Character=Mellow;Use=Single"},
};

std::string patchText(const char* type)
{
    char text[sizeof kPatchText + 16];
    std::snprintf(text, sizeof text, kPatchText, type);
    return text;
}

bool writeText(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Master parameters: the input mapper's mode (0: no performance mode) and part 0's MIDI channel (0: channel 1);
// part i's channel follows at kPart0Channel + i.
constexpr int kPart0Channel = 313;

bool makeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Writes the library's index ("<extension>.index" in its folder) as the product
// writes it when it first opens a library of its own: the item kind, the library
// named by its folder, category folders as tags, paths relative to the folder (so
// the index holds wherever the library is installed). A packed library that ships
// with its index is read-only, and the tags a user gives its items (ratings,
// projects) go to the user's supplement; without one the product builds a
// throwaway index each session and keeps none of them. 1 (said on stderr) when it
// fails.
int indexLibrary(const std::string& library, const std::string& extension, const std::string& userTags)
{
    const std::string name = library.substr(library.rfind('/') + 1);
    const SimpleString folder(library.c_str());
    const SimpleString nickname(name.c_str());
    const SimpleString tags(userTags.c_str());
    LibraryIndex index(folder, &nickname, extension.c_str(), 0, 1, 1, 0, &tags, nullptr, 1, 0, nullptr, 0, 1,
                       nullptr);
    const std::string file = library + "/" + extension + ".index";
    struct stat written;
    if (index.buildFromLibraryData() && ::stat(file.c_str(), &written) == 0)
        return 0;
    std::fprintf(stderr, "make-factory-data: cannot write %s\n", file.c_str());
    return 1;
}

// Packs the library folder into DESTINATION/<name>.db; 1 (said on stderr) when it fails.
int packLibrary(const std::string& library, const std::string& destination)
{
    SimpleString messages;
    if (makeFolders(destination) && packFolder(library.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 3,
                                               destination.c_str(), 0, &messages, 1) == 0)
        return 0;
    std::fprintf(stderr, "make-factory-data: cannot pack %s: %s\n", library.c_str(), messages.text());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-factory-data RESOURCES_FOLDER\n");
        return 2;
    }
    const std::string resources = argv[1];
    // The engine's data folder lives in a scratch folder: the tool never
    // touches the user's own.
    char scratch[] = "/tmp/brastel-factory-XXXXXX";
    if (!mkdtemp(scratch))
        return 1;
    setenv("XDG_DATA_HOME", scratch, 1);

    int failures = 0;
    {
        VexoDadudOzuduv master;
        master.setSampleRate(44100.0f);
        master.resume();
        // A reset master (there is no default multi to load in the scratch folder).
        master.ensureInitialState(1);
        auto* part = dynamic_cast<VexoEngine*>(master.part(0));
        if (!part) {
            std::fprintf(stderr, "make-factory-data: the master made no part 0\n");
            return 1;
        }
        const std::string source = std::string(scratch) + "/Built-in Synth.prt_brs";
        writeText(source, patchText(kTriangle));
        if (part->loadPatchFile(source.c_str(), "", part->patchLoadFlags()) != 0) {
            std::fprintf(stderr, "make-factory-data: the built-in patch does not load\n");
            return 1;
        }
        part->setProgramName(0, "Built-in Synth");
        master.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);
        master.setParameter(kPart0Channel, 0, 0, 0.0f);

        const std::string patches = resources + "/Patches";
        const std::string defaults = resources + "/Defaults";
        if (!makeFolders(patches) || !makeFolders(defaults + "/Factory")) {
            std::fprintf(stderr, "make-factory-data: cannot make folders under %s\n", resources.c_str());
            return 1;
        }
        const std::string patch = patches + "/Built-in Synth.prt_brs";
        if (!part->savePatchFile(patch.c_str(), nullptr, "prt_", 0)) {
            std::fprintf(stderr, "make-factory-data: cannot write %s\n", patch.c_str());
            ++failures;
        }
        for (const std::string& multi :
             {defaults + "/Factory/default factory.mlt_brs", defaults + "/initial.mlt_brs"})
            if (!master.saveMulti(multi.c_str(), nullptr, 0)) {
                std::fprintf(stderr, "make-factory-data: cannot write %s\n", multi.c_str());
                ++failures;
            }
        const std::string effects = resources + "/Settings Library/Presets/Factory/Effects";
        const int presets = writeDefaultEffectPresets(*part, PartLayout::kPartRackFirst, effects);
        if (presets != kEffectTypeCount - 1) {
            std::fprintf(stderr, "make-factory-data: %d of %d effect presets written in %s\n", presets,
                         kEffectTypeCount - 1, effects.c_str());
            ++failures;
        }
        // The factory patches, written by the part as a user saves them (with
        // their tags), in the library's category folders; then packed.
        const std::string library = std::string(scratch) + "/" + kFactoryPatchLibrary;
        // The indexes' supplement folder, which building an index never writes into.
        const std::string userTags = std::string(scratch) + "/User Tags";
        for (const FactoryPatch& entry : kFactoryPatches) {
            const std::string text = std::string(scratch) + "/" + entry.name + ".prt_brs";
            const std::string folder = library + "/" + entry.category;
            const std::string path = folder + "/" + entry.name + ".prt_brs";
            AttributeList tags;
            tags.fromString(entry.tags, true);
            bool written = writeText(text, patchText(entry.type)) && makeFolders(folder) &&
                           part->loadPatchFile(text.c_str(), "", part->patchLoadFlags()) == 0;
            if (written) {
                part->setProgramName(0, entry.name);
                written = part->savePatchFile(path.c_str(), &tags, nullptr, 0) == 1;
            }
            if (!written) {
                std::fprintf(stderr, "make-factory-data: cannot write %s\n", path.c_str());
                ++failures;
            }
        }
        if (!writeText(library + "/prop.xml", kLibraryProperties)) {
            std::fprintf(stderr, "make-factory-data: cannot write %s/prop.xml\n", library.c_str());
            ++failures;
        }
        failures += indexLibrary(library, std::string(VexoEngine::kPatchPrefix) + VexoProduct::kShortForm, userTags);
        failures += packLibrary(library, resources + "/Settings Library/Patches/Factory");

        // The factory multis: each part loads its patch from the files written
        // above, then the master saves the multi (with its tags) as a user does.
        const std::string multis = std::string(scratch) + "/Multis/" + kFactoryPatchLibrary;
        for (const FactoryMulti& entry : kFactoryMultis) {
            bool written = true;
            for (int p = 0; p < entry.partCount && written; ++p) {
                auto* held = dynamic_cast<VexoEngine*>(master.part(p));
                const FactoryPatch& patchEntry = kFactoryPatches[entry.patches[p]];
                const std::string source = library + "/" + patchEntry.category + "/" + patchEntry.name + ".prt_brs";
                written = held && held->loadPatchFile(source.c_str(), "", held->patchLoadFlags()) == 0;
                if (written) {
                    held->currentPatch().setName(patchEntry.name);
                    master.setParameter(kPart0Channel + p, 0, 0, 0.0f);
                }
            }
            // A part an earlier multi filled and this one does not use is emptied.
            for (int p = entry.partCount; p < 3; ++p)
                if (auto* unused = dynamic_cast<VexoEngine*>(master.part(p)))
                    unused->clearPart(1);
            const std::string folder = multis + "/" + entry.category;
            const std::string path = folder + "/" + entry.name + ".mlt_brs";
            AttributeList tags;
            tags.fromString(entry.tags, true);
            written = written && makeFolders(folder) && master.saveMulti(path.c_str(), &tags, 0);
            if (!written) {
                std::fprintf(stderr, "make-factory-data: cannot write %s\n", path.c_str());
                ++failures;
            }
        }
        if (!writeText(multis + "/prop.xml", kLibraryProperties)) {
            std::fprintf(stderr, "make-factory-data: cannot write %s/prop.xml\n", multis.c_str());
            ++failures;
        }
        failures += indexLibrary(multis, std::string("mlt_") + VexoProduct::kShortForm, userTags);
        failures += packLibrary(multis, resources + "/Settings Library/Multis/Factory");
    }
    std::system((std::string("rm -rf '") + scratch + "'").c_str());
    return failures ? 1 : 0;
}
