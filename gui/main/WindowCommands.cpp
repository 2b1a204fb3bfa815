// The commands of the window's command menu: learn templates and learn management,
// GUI-link training, undo and redo, the multi, patch and layer operations with their
// copy files, sharing, the default multi, help pages and magnification.
#include "MasterPane.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "FileOperations.h"
#include "GOPane.h"
#include "LibraryVersions.h"
#include "PartEditorInterface.h"
#include "PathTexts.h"
#include "DiagnosticsLog.h"
#include "PlatformServices.h"
#include "PresetMenus.h"
#include "PrivateTempFiles.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "SynthEngine.h"
#include "UpdateCheckRequest.h"
#include "BrowserPane.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Parts and layers are copied to separate files, so copying a layer leaves an earlier part copy
// ready to paste, and the other way round.
constexpr char kPartCopyFile[] = "PartCopyPaste.dat";
constexpr char kLayerCopyFile[] = "VoiceCopyPaste.dat";
// All load flags but bit 29 (a pasted part), and but bits 28 and 29 (a pasted layer).
constexpr std::uint32_t kPastePartFlags = 0xDFFFFFFFu;
// A copy file larger than this is none of ours.
constexpr std::size_t kMaxCopyFileBytes = 64u << 20;
// The multi's state codes its panes are told.
constexpr std::int32_t kMultiChangedState = 1;
constexpr std::int32_t kPatchChangedState = 2;
// Indexed by the command's distance from kFirstMagnifyCommand: the first command gives 0.8 and the
// third 1.0. The table has nine entries, so kLastMagnifyCommand may be at most eight above the
// first; a longer command range needs more scales here.
const float kMagnifyScales[] = {0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.5f, 1.7f, 2.0f};

bool askWindowCaution(const char* question)
{
    // Only the answer 1 counts as consent; any other result leaves the command undone.
    return QuestionBox(0).askCaution(question) == 1;
}

} // namespace

namespace {

// The copy file's whole text; false when there is none (or none of ours).
bool readCopyFile(const char* name, SimpleString& text)
{
    std::string bytes;
    // An empty file counts as no copy, so a paste stops before it reaches the engine. On this path
    // the caller's text is left as it was.
    if (!privatetemp::read(name, bytes, kMaxCopyFileBytes) || bytes.empty())
        return false;
    text.assign("");
    // Appended by length rather than as a C text, so zero bytes in the file do not cut it short at
    // this step. The size limit passed to the read, 67108864 bytes, fits an int, which keeps the
    // cast in range.
    text.appendN(bytes.data(), int(bytes.size()));
    return true;
}

// The text up to its first zero (the engines' texts carry a closing one).
int writeCopyFile(const char* name, const SimpleString& text)
{
    SimpleString path;
    // An empty text is refused before the write, so a failed export does not replace an earlier
    // copy with an empty file.
    const std::size_t length = std::strlen(text.text());
    return length > 0 && privatetemp::write(name, text.text(), length, path) ? 1 : 0;
}

} // namespace

// Answers 1 once the part's state is in the copy file, and 0 without an engine or such a part,
// with no state text, or when the write fails. Command 32 relies on this answer before it pastes
// anywhere.
int MasterPane::copyPart(int part)
{
    MasterPart* engine = engine_ ? engine_->part(part) : nullptr;
    SimpleString text;
    return engine && engine->getStateText(text) > 0 ? writeCopyFile(kPartCopyFile, text) : 0;
}

// Answers what the engine's load answers, or 0 when there is no part or no usable copy file; in
// those cases the part is not touched.
int MasterPane::pastePart(int part)
{
    MasterPart* engine = engine_ ? engine_->part(part) : nullptr;
    SimpleString text;
    return engine && readCopyFile(kPartCopyFile, text) ? engine->loadStateText(text, kPastePartFlags) : 0;
}

int MasterPane::copyLayer(int part, int layer)
{
    // Layer texts are a matter of SynthEngine alone. A missing part and a part of another engine
    // type both come out of the cast as null, and the copy then answers 0.
    auto* engine = dynamic_cast<SynthEngine*>(engine_ ? engine_->part(part) : nullptr);
    SimpleString text;
    if (engine)
        engine->voiceModuleToText(layer, text);
    // The export's own result is not consulted: if it leaves the text empty, writeCopyFile answers
    // 0.
    return engine ? writeCopyFile(kLayerCopyFile, text) : 0;
}

int MasterPane::pasteLayer(int part, int layer)
{
    auto* engine = dynamic_cast<SynthEngine*>(engine_ ? engine_->part(part) : nullptr);
    SimpleString text;
    // The layer reader takes every load flag but the custom controls and the learns
    // (hexadecimal CFFFFFFF).
    return engine && readCopyFile(kLayerCopyFile, text) ? engine->voiceModuleFromText(layer, text) : 0;
}

// Looks up the current part and layer once, carries out the command and answers which views the
// caller has to refresh. A case leaves with break, not return, so that the menu entry update at
// the end runs after every command, declined ones included.
int MasterPane::runCommand(int id)
{
    // Both start at -1, meaning none. The part is tested before the engine is asked for it, and
    // the layer commands test for a layer below zero themselves.
    int part = -1, layer = -1;
    getCurrentPartAndLayer(&part, &layer);
    MasterPart* partEngine = engine_ && part >= 0 ? engine_->part(part) : nullptr;
    FileChooser chooser(static_cast<kit::Frame*>(getFrame()));
    int refresh = kRefreshNothing;

    switch (id) {
    case 0: {
        if (!engine_)
            break;
        SimpleString start;
        engine_->getMidiLearnFolder(start, 0);
        appendPathComponent(start, "Untitled.midiLrn");
        SimpleString chosen;
        if (!chooser.chooseSaveFile(chosen, "midiLrn", &start, "Save MIDI Learn Template", 0))
            break;
        void* data = nullptr;
        const int size = engine_->getChunk(&data, 0);
        // The chunk is handled as text: its size only tells whether there is one, and the length
        // written runs up to the first zero. The chunk must therefore be zero-terminated.
        const char* text = size > 0 && data ? static_cast<const char*>(data) : nullptr;
        if (!text || replaceFileContents(chosen.text(), text, std::strlen(text)) != 1)
            reportPresetNotWritten(chosen.text());
        break;
    }
    case 1: {
        if (!engine_)
            break;
        SimpleString start;
        engine_->getMidiLearnFolder(start, 0);
        SimpleString chosen;
        // Cancelling here leaves before anything is cleared, so the present learns stay.
        if (!chooser.run(chosen, "midiLrn", 0, &start, "Load MIDI Learn Template", nullptr, nullptr))
            break;
        // Taken before the load, which may clear the master's profile name.
        const bool profileLoaded = !engine_->hardwareProfile.isEmpty() || hardwareProfileShown();
        setArrowCursor();
        // The old learns go before the file is opened; clearing them afterwards would wipe the
        // ones just loaded.
        engine_->clearLearns(0, 1, 2, 0);
        engine_->openMulti(chosen.text(), "", 3);
        setArrowCursor();
        // The profile's template no longer holds. Only its settings go: unloading it
        // the way the menu's "None" does would clear the learns just loaded and
        // replace the parts with the initial multi.
        if (profileLoaded) {
            releaseHardwareProfile();
            selectCurrentHardwareProfile();
        }
        if (PartEditorInterface* first = getPartPane(0))
            if (auto* browser = dynamic_cast<ColumnBrowserPane*>(first->patchBrowser()))
                browser->clearSearch();
        break;
    }
    case 2:
    case 3:
        // The command's number is itself the learn mode handed to the engine, so renumbering these
        // two entries would change the mode that is set.
        if (engine_)
            engine_->setLearnMode(id);
        break;
    case 4:
        // The engine is tested first, so no question appears when there is nothing to act on. The
        // other confirmed commands keep this order too.
        if (engine_
            && askWindowCaution("This command will make all non-cloned MIDI learn settings omni, which means they "
                                "will respond to any MIDI channel. Are you sure you want to proceed?"))
            engine_->setLearnsAllChannels(1, 1);
        break;
    case 5:
        if (engine_ && askWindowCaution("Clear All MIDI Learns?"))
            engine_->clearLearns(0, 1, 2, 0);
        break;
    case 6:
        if (engine_
            && askWindowCaution("Clear All Browser MIDI Learns?  This will only clear browser learns; this will "
                                "not clear parameter learns."))
            engine_->clearLearns(0, 0, 0, 1);
        break;
    case 7:
        if (engine_
            && askWindowCaution("This command will clone all non-omni part 1 MIDI learn settings on MIDI channel 1 "
                                "to the remaining parts and MIDI channels. Are you sure you want to proceed?"))
            engine_->cloneFirstPartLearns();
        break;
    case 8:
        if (engine_
            && askWindowCaution("This command will clone all part 1 MIDI learn settings on MIDI channel 1 to the "
                                "remaining parts and MIDI channels and then make all learn settings omni. Are you "
                                "sure you want to proceed?")) {
            // Cloning comes first so that the change to omni also takes in the copies made for the
            // other parts.
            engine_->cloneFirstPartLearns();
            engine_->setLearnsAllChannels(0, 1);
        }
        break;
    case 10:
        showMidiLearnReport();
        break;
    case 11:
        if (engine_)
            engine_->setLoadMidiLearnEnabled(engine_->isLoadMidiLearnEnabled() ? 0 : 1);
        break;
    case 13:
    case 14:
    case 15:
    case 16:
        guiLinkCommand(id);
        break;
    case kUndoCommand:
        undo(0);
        break;
    case kRedoCommand:
        redo();
        break;
    case 21:
        if (engine_ && askWindowCaution("Initialize Multi?")) {
            engine_->openInitialMulti();
            // The panes are told only after the engine holds the new multi, so what they read in
            // response is already the new state.
            notifySubPanes(kMultiChangedState);
            engine_->requestMemoryUsage(0);
        }
        // Set outside the question's branch, so a declined question refreshes as well; command 22
        // asks for a refresh only after clearing.
        refresh = kRefreshAll;
        break;
    case 22:
        if (engine_ && askWindowCaution("Clear Multi?")) {
            engine_->newMulti();
            notifySubPanes(kMultiChangedState);
            refresh = kRefreshAll;
        }
        break;
    case 23:
        saveMultiAs();
        break;
    case 25:
    case 26: {
        if (!partEngine)
            break;
        // A patch without changes is replaced without a question; only a modified one needs
        // consent. Declining leaves before the refresh is set.
        if (partEngine->isModified() && !askWindowCaution(id == 25 ? "Initialize Patch?" : "Clear Patch?"))
            break;
        // The engine needs no test of its own here: partEngine is set only when there is one.
        if (id == 25)
            engine_->setPartToDefault(part);
        else
            engine_->setPartToEmpty(part, 1);
        engine_->requestMemoryUsage(0);
        // The part's pane is handed out as a PartEditorInterface, so the cast finds its GOPane
        // side. A part with no pane, or with one of another kind, is simply not notified.
        if (auto* pane = dynamic_cast<GOPane*>(getPartPane(part)))
            pane->notifySubPanes(kPatchChangedState);
        refresh = kRefreshPatch;
        break;
    }
    case 27:
    case 28:
        // Both entries share one save routine; 28 passes 1 as its second argument and 27 passes 0.
        if (partEngine)
            savePartPatch(part, id == 28 ? 1 : 0);
        break;
    case 29:
        if (auto* synth = dynamic_cast<SynthEngine*>(partEngine)) {
            if (askWindowCaution("Revert the part?"))
                synth->reloadCurrentPatch(kAllLoadFlags);
        }
        refresh = kRefreshAll;
        break;
    case 30:
        if (partEngine)
            copyPart(part);
        break;
    case 31:
        if (partEngine)
            pastePart(part);
        refresh = kRefreshAll;
        break;
    case 32:
        // Part 0 is the source here whichever part is current, so partEngine is not what is
        // tested.
        if (!engine_ || !engine_->part(0))
            break;
        // The copy goes through the part copy file, replacing whatever part was copied before. If
        // it fails nothing is pasted, as otherwise an older copy would be spread over the parts.
        // With four parts, the loop pastes into 1, 2 and 3.
        if (copyPart(0))
            for (int p = 1; p < engine_->getPartCount(); ++p)
                pastePart(p);
        refresh = kRefreshAll;
        break;
    case 34:
    case 35:
        if (!partEngine || layer < 0)
            break;
        // Unlike the patch commands, these ask every time, with no test for changes.
        if (!askWindowCaution(id == 34 ? "Initialize Layer?" : "Clear Layer?"))
            break;
        if (id == 34)
            engine_->setLayerToTemplate(part, layer);
        else
            engine_->setLayerToEmpty(part, layer);
        engine_->requestMemoryUsage(0);
        refresh = kRefreshLayer;
        break;
    case 36:
        if (partEngine && layer >= 0)
            copyLayer(part, layer);
        break;
    case 37:
        if (partEngine && layer >= 0)
            pasteLayer(part, layer);
        refresh = kRefreshLayer;
        break;
    case 39:
        // Into the layer the part shows, layer A when it shows none; the chooser opens in
        // the window and the import reports when it is done.
        if (PartEditorInterface* pane = partEngine ? getPartPane(part) : nullptr)
            pane->importAudioFiles(1, layer == 1 ? 1 : 0);
        break;
    case 40: {
        kit::View* holder = nullptr;
        // The browser comes from the current part's pane; when no part is current, or it has no
        // pane, the multi level pane supplies it. If no BrowserPane is found there, nothing is
        // shared.
        if (PartEditorInterface* pane = part >= 0 ? getPartPane(part) : nullptr)
            holder = pane->patchBrowser();
        else
            holder = getMultiLevelPane();
        if (auto* browser = dynamic_cast<BrowserPane*>(browserOf(holder)))
            browser->shareMarkedItems();
        break;
    }
    case 41:
        addSounds();
        break;
    case 43:
        if (engine_) {
            SimpleString path;
            engine_->getDefaultMultiPath(path, 0);
            void* data = nullptr;
            const int size = engine_->getChunk(&data, 0);
            // An empty path or chunk skips the save without a notice; the notice is for a write
            // that was tried and failed. The text is taken as in command 0, up to its first zero.
            if (size > 0 && data && !path.isEmpty()) {
                const char* text = static_cast<const char*>(data);
                if (replaceFileContents(path.text(), text, std::strlen(text)) != 1)
                    showNotice("The default multi could not be saved.", "Notice");
            }
        }
        break;
    case 44:
        resetToFactory();
        break;
    case 45: {
        const std::string site = updateServiceAddress();
        MasterPart* first = engine_ ? engine_->part(0) : nullptr;
        if (site.empty() || !first) {
            logMessage("Reference Guide: no support site configured");
            break;
        }
        SimpleString name, version;
        first->getProductInfo(&name, &version, nullptr, nullptr, nullptr);
        // No separator is added after the configured address, so it has to end in a slash. A
        // product named "Abc" at version "2.1" gives the address followed by "manual/Abc2"; at
        // version "1.4" it ends in "manual/Abc".
        std::string address = site + "manual/" + name.text();
        if (version.text()[0] == '2')
            address += "2";
        openUrl(address.c_str());
        break;
    }
    case kPublishCommand:
        publishLibrary(chosenLibrary_);
        break;
    case kUpdatePageCommand: {
        LibraryVersionList scratch;
        SimpleString address;
        // The same builder serves the background update check, which passes true and fetches the
        // result itself. Here the flag is false and the address is opened for the user; the
        // library list is needed only for the call.
        if (buildUpdateCheckRequest(scratch, false, address))
            openUrl(address.text());
        else
            logMessage("Update page: no update service configured");
        break;
    }
    default:
        // Numbers outside the magnify range that have no case of their own fall through here
        // without effect.
        if (id >= kFirstMagnifyCommand && id <= kLastMagnifyCommand) {
            // The scale travels as a control's value change, through the same handler the window's
            // controls use. The control is a local, valid only until the call returns, so the
            // handler must not keep its address.
            FloatMessageControl scale(kMagnifyScales[id - kFirstMagnifyCommand]);
            valueChanged(nullptr, &scale);
        }
        break;
    }
    // Runs after the switch so that the menu entry follows the state the command left, such as the
    // toggle of command 11.
    markLoadLearnsEntry();
    return refresh;
}
