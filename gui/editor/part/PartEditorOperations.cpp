// The part editor's operations for the engine, the window and its panes: the
// MIDI-learn pairing of a layer's voice multiplier, files dropped on the editor
// (imported by a pool job), the waveform menus, the step pattern editor's host
// and the insertion of a sample into the part's sound source.
#include "PartEditor.h"

#include "Alerts.h"
#include "Arpeggiator.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "MainWindowServices.h"
#include "MasterPart.h"
#include "MidiLearn.h"
#include "MidiLearnManager.h"
#include "NoteNames.h"
#include "NoticeBoard.h"
#include "PartEditorDrops.h"
#include "PluginEditorBase.h"
#include "PopupMenu.h"
#include "RhLayeredSynth.h"
#include "SampleDatabase.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "ThreadPool.h"
#include "ValueConversions.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The voice multiplier ("vma") of each layer, part-relative; its type ("vmt") is
// the parameter before it.
constexpr std::int32_t kMultiplierOffset[2] = {33, 455};
constexpr int kGeneralPurposePool = 0;
constexpr int kDropJobPriority = 2;
// Goes to the owner with 1 before an import and 0 after it, through DropState's queue so that it
// arrives on the main thread.
constexpr std::int32_t kBusyTag = -15;
// Counted in bytes, before the " ..." is added, so a shortened report is 304 bytes long.
constexpr int kReportLimit = 300;
constexpr int kReportSlot = 1;
constexpr std::int32_t kArpClockOffset = 2638;
// The key a sample is put at: above the MIDI note range, so it never takes a
// played note's place.
constexpr int kInsertKey = 130;
constexpr int kInsertVelocity = 127;
// The value index that means a custom waveform in the main table. The other tables use 4, the
// first index after their built-in 0 to 3.
constexpr int kCustomWaveformIndex = 8000;
constexpr int kOtherCustomIndex = 4;

// Atomic because it is set from outside while pool jobs read it. It stays null until an importer
// is installed, and jobs then only log.
std::atomic<UserSoundImporter> userSoundImporter{nullptr};

// One row of a waveform table: the index the value selects, the name and the
// menu entry.
struct WaveformRow {
    // The index is what the parameter value encodes and the entry is the menu position; the two
    // differ, as in "SawSquare Fat" with index 5 and entry 0.
    int index;
    const char* name;
    int entry;
};
// Rows must stay in menu order, row r having entry r, because chooseWaveform() uses the selected
// entry directly as the row number. The same holds for the table below.
constexpr WaveformRow kMainWaveforms[] = {
    {5, "SawSquare Fat", 0}, {0, "SawSquare Bright", 1}, {3, "Triangle", 2}, {1, "Sine", 3}, {2, "Noise", 4}};
constexpr WaveformRow kOtherWaveforms[] = {{2, "Saw", 0}, {1, "Triangle", 1}, {0, "Sine", 2}, {3, "Noise", 3}};

// The name of the folder that holds the file, without its extension.
void bundleNameOf(const char* path, SimpleString& out)
{
    // For "/sounds/Pad.bundle/a.wav" the steps give "/sounds/Pad.bundle", then "Pad.bundle", then
    // "Pad". A path without a slash has no folder and gives an empty name.
    std::string p(path);
    const size_t slash = p.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash);
    const size_t folderSlash = folder.find_last_of('/');
    if (folderSlash != std::string::npos)
        folder = folder.substr(folderSlash + 1);
    // A dot in first place is part of the name, not the start of an extension, so ".pads" stays
    // whole.
    const size_t dot = folder.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        folder = folder.substr(0, dot);
    out.assign(folder.c_str());
}

// True when the view is the zone itself or lies anywhere below it. A null view or zone gives
// false, so callers may pass panes that do not exist.
bool lies(kit::View* view, const kit::View* zone)
{
    for (kit::View* v = view; v && zone; v = v->getParentView())
        if (v == zone)
            return true;
    return false;
}

} // namespace

// Returns the importer that was replaced, so a caller can put it back later.
UserSoundImporter setUserSoundImporter(UserSoundImporter importer) { return userSoundImporter.exchange(importer); }

// ---------------------------------------------------------------------------
// MIDI learns

void PartEditor::learnChanged(int target, MidiLearn* learn, MidiLearnManager* manager, int flag)
{
    // The browsers show the learns that load their items.
    kit::View* browsers[3] = {patchBrowser_, layerEdit_[0] ? layerEdit_[0]->soundSourceBrowser() : nullptr,
                              layerEdit_[1] ? layerEdit_[1]->soundSourceBrowser() : nullptr};
    for (kit::View* browser : browsers)
        if (auto* listener = dynamic_cast<MidiLearnListener*>(browser))
            listener->learnChanged(target, learn, manager, flag);

    // A null learn passes this test, because it leads to the removal of the partner's learns
    // below. A learn with flag 0 needs no pairing.
    if ((learn && flag == 0) || !manager)
        return;
    int layer = -1;
    for (int l = 0; l < 2; ++l)
        if (target == P_ + kMultiplierOffset[l])
            layer = l;
    // Only the two voice multipliers are paired. The partner's target (32 or 454 within the part)
    // does not match, so a notice about the pair itself ends here and cannot start another
    // pairing.
    if (layer < 0)
        return;
    const int partner = target - 1;
    // Listeners are told with the table's lock held.
    const int held = manager->isNotifyingOnThisThread() ? 1 : 0;
    if (!learn) {
        manager->removeLearnsOfTarget(partner, nullptr, held);
        return;
    }
    // The type stored with the pair is the one of the synth page on show at this moment: 1 for
    // harmonics, 2 for granular, 0 otherwise.
    const float type = indexToParameterValue(multiplierTypeOnShow(layer));
    MidiLearn* paired = manager->findLearn(partner, -1, learn->number, -1, learn->kind, nullptr, 0, held);
    if (!paired) {
        // Learns carry no device: kind, controller and channel make the pair.
        paired = manager->addLearn(partner, learn->kind, learn->number, learn->channel, 0, 0, 0, learn->nrpn, nullptr,
                                   learn->choiceCount, held);
        if (!paired) {
            logMessage("PartEditor %d: no multiplier type learn beside learn %d", int(P_), learn->number);
            return;
        }
        // A new pair starts at the position of the learn's first capture point, or at 0 when it
        // has none yet.
        const int position = learn->capturePointCount() > 0 ? learn->getCapturePoint(0)->value : 0;
        paired->addCapturePoint(position, type, nullptr, -1, 0, nullptr);
    }
    // Without capture points there is nothing to complete, and the pair stays as it was found or
    // created.
    if (learn->capturePointCount() > 0) {
        paired->target = partner;
        manager->addMissingCaptureValue(paired, learn, type);
    }
}

// Compares the page names by content. No edit pane, no synth page and any other page all give 0.
int PartEditor::multiplierTypeOnShow(int layer) const
{
    LayerEditFace* edit = layerEdit_[layer & 1];
    const char* page = edit ? edit->shownSynthPage() : nullptr;
    if (!page)
        return 0;
    if (std::strcmp(page, LayerEditFace::kHarmonicsPage) == 0)
        return 1;
    if (std::strcmp(page, LayerEditFace::kGranularPage) == 0)
        return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Dropped files

int PartEditor::dropLayerOf(kit::View* view) const
{
    // A view belongs to a layer when it lies in that layer's edit or info pane. A drop anywhere
    // else goes to layer 0.
    for (int l = 0; l < 2; ++l)
        if (lies(view, layerEdit_[l]) || lies(view, patchInfo_[l]))
            return l;
    return 0;
}

bool PartEditor::onDrop(const kit::DragItems& items, const kit::Point& where)
{
    // A view that takes drops itself has the first say.
    if (PartEditorInterface::onDrop(items, where))
        return true;
    // Walks down to the innermost view under the point, whose place in the tree then decides the
    // layer.
    kit::View* at = this;
    kit::Point local = where;
    for (;;) {
        auto* container = dynamic_cast<kit::Container*>(at);
        if (!container)
            break;
        // Each level makes the point relative to its own container before testing the children:
        // (120, 80) in a container at (100, 50) becomes (20, 30).
        const kit::Rect frame = container->getViewSize();
        local = kit::Point(local.x - frame.left, local.y - frame.top);
        kit::View* hit = nullptr;
        // Searched from the last child to the first, so where children overlap the later one takes
        // the drop. Hidden and mouse-disabled children are passed over.
        const auto& children = container->getChildren();
        for (auto it = children.rbegin(); it != children.rend() && !hit; ++it)
            if ((*it)->isVisible() && (*it)->getMouseEnabled() && (*it)->hitTest(local))
                hit = *it;
        if (!hit)
            break;
        at = hit;
    }
    return dropFiles(at, items) != 0;
}

// The answer 1 means the drop was taken, not that anything was imported; the import runs later in
// a pool job. Items of other kinds are left out.
int PartEditor::dropFiles(kit::View* dropView, const kit::DragItems& items)
{
    std::vector<std::string> paths;
    for (const kit::DragItem& item : items)
        if (item.kind == kit::DragItem::File || item.kind == kit::DragItem::Text)
            paths.push_back(item.data);
    queueImport(std::move(paths), dropLayerOf(dropView), 1);
    return 1;
}

// The job belongs to the pool once queued, and is deleted by runDropJob() or dropDropJob().
void PartEditor::queueImport(std::vector<std::string> paths, int layer, int pack)
{
    auto* job = new DropJob;
    job->editor = this;
    job->state = drops_.get();
    job->paths = std::move(paths);
    job->layer = layer;
    job->flag = pack;
    MainWindowServices* services = setup().services;
    drops_->queue = services ? services->updateQueue() : nullptr;
    // Counted before it is queued, because a pool thread may run and end the job before addJob()
    // returns. The update queue is set earlier for the same reason.
    drops_->begin();
    if (!ThreadPool::addJob(job, runDropJob, kDropJobPriority, kGeneralPurposePool, false, true, dropDropJob)) {
        // The log line reads the job's paths, so it must come before dropDropJob() deletes the
        // job.
        logMessage("PartEditor %d: the import of %d items could not be queued", int(P_), int(job->paths.size()));
        dropDropJob(job);
    }
}

void PartEditor::dropDropJob(void* argument)
{
    auto* job = static_cast<DropJob*>(argument);
    // The state is copied out before the job is deleted. end() comes last, since finish() may
    // return as soon as the count reaches 0.
    DropState* state = job->state;
    delete job;
    state->end();
}

void PartEditor::runDropJob(void* argument)
{
    auto* job = static_cast<DropJob*>(argument);
    PartEditor* editor = job->editor;
    DropState* state = job->state;
    // A cancelled job imports and reports nothing, but it must still call end(), or finish() would
    // wait for ever.
    if (state->cancelled.load()) {
        delete job;
        state->end();
        return;
    }
    state->postBusy(1.0f);
    SimpleString report;
    // Loaded once, so that the pointer tested is the pointer called even if the importer is
    // exchanged meanwhile.
    if (UserSoundImporter import = userSoundImporter.load()) {
        // Several drops can be under way in different pool threads; the lock lets this editor's
        // imports run one at a time.
        std::lock_guard<std::mutex> lock(state->importMutex);
        import(*editor, job->paths, job->layer, job->flag, report);
    } else {
        logMessage("PartEditor %d: no user sound import for %d dropped items", int(editor->P_),
                   int(job->paths.size()));
    }
    state->postBusy(0.0f);
    if (!report.isEmpty()) {
        SimpleString shown;
        cutReport(report.text(), shown);
        // The editor can still be used here, because finish() waits until this job has called
        // end().
        if (NoticeBoard* notices = editor->setup().notices)
            notices->postText(shown.text(), kReportSlot);
    }
    delete job;
    state->end();
}

// A report of 450 bytes becomes its first 300 plus " ...", while one of exactly 300 passes
// unchanged. Null gives an empty text.
void PartEditor::cutReport(const char* report, SimpleString& out)
{
    const size_t length = report ? std::strlen(report) : 0;
    if (length <= size_t(kReportLimit)) {
        out.assign(report ? report : "");
        return;
    }
    out.assign(std::string(report, size_t(kReportLimit)).c_str());
    out.append(" ...");
}

void DropState::begin()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++jobs;
}

void DropState::end()
{
    std::lock_guard<std::mutex> lock(mutex);
    --jobs;
    // Notified with the lock held, so finish() cannot get past its wait before notify_all() has
    // returned.
    done.notify_all();
}

void DropState::postBusy(float value)
{
    // The value is copied into the work item, and both the control and the owner lookup wait until
    // the main thread runs it.
    postWork([this, value] {
        HiddenControl change(kBusyTag, value);
        if (GOControlListener* owner = editor->getOwner())
            owner->valueChanged(nullptr, &change);
    });
}

void DropState::postWork(std::function<void()> item)
{
    // Without a window's update queue nobody would deliver the work.
    PluginEditorBase* q = queue.load();
    if (!q)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        work.push_back(std::move(item));
    }
    // Called after the lock is released, so the main thread can collect the work without waiting
    // for this call.
    q->queueWork(this);
}

void DropState::runQueuedWork()
{
    // The list is swapped out under the lock and run without it. An item may therefore post more
    // work without deadlocking, and that work waits for a later run.
    std::vector<std::function<void()>> items;
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.swap(work);
    }
    for (auto& item : items)
        item();
}

void DropState::finish()
{
    // Set before waiting, so that queued jobs end at once. runDropJob() tests it only at its
    // start, so an import already running is waited for.
    cancelled.store(true);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return jobs == 0; });
    // Once the count is 0 no job can post again, so undelivered work can be dropped and the queue
    // entry withdrawn for good.
    work.clear();
    lock.unlock();
    if (PluginEditorBase* q = queue.load())
        q->withdrawWork(this);
}

// ---------------------------------------------------------------------------
// Waveform menus

int PartEditor::showWaveformName(float value, int layer, PopupMenu* menu, int table)
{
    const int index = parameterValueToIndex(value);
    const bool main = table == -1;
    const WaveformRow* rows = main ? kMainWaveforms : kOtherWaveforms;
    const int count = main ? int(std::size(kMainWaveforms)) : int(std::size(kOtherWaveforms));
    int result = 0;
    for (int r = 0; r < count; ++r) {
        if (rows[r].index != index)
            continue;
        // The menu is optional: without one the function only answers whether the value names a
        // waveform. In the main table index 3 selects entry 2 and shows "Triangle".
        if (menu) {
            // Selecting first: a folder menu drops its label when a built-in entry is
            // selected, and the label is what names the waveform.
            if (menu->countEntries() > 0)
                menu->selectIndex(rows[r].entry);
            menu->setFixedLabel(rows[r].name);
        }
        result = 1;
    }
    // A custom waveform counts as named even if its path cannot be had; the menu then keeps the
    // label it has. The label comes from the file's folder, not from the file.
    if (index == (main ? kCustomWaveformIndex : kOtherCustomIndex)) {
        result = 1;
        SimpleString path;
        auto* synth = dynamic_cast<SynthEngine*>(engine_);
        if (menu && synth && synth->getWaveformName(layer, 0, path, table) && path.length() >= 2) {
            SimpleString name;
            bundleNameOf(path.text(), name);
            menu->setFixedLabel(name.text());
        }
    }
    if (menu)
        menu->invalid();
    return result;
}

int PartEditor::chooseWaveform(std::int32_t tag, PopupMenu* menu, int table)
{
    const bool main = table == -1;
    const int c = menu ? menu->getSelectedIndex() : -1;
    // Custom entries follow the built-in ones, of which there are five in the main table and four
    // in the others. They send no value here; the answer leaves them to the caller.
    const int firstCustom = main ? 5 : 4;
    if (c >= firstCustom)
        return firstCustom;
    if (c < 0)
        return 0;
    const WaveformRow* rows = main ? kMainWaveforms : kOtherWaveforms;
    // Sends the row's index, not the menu position: entry 0 of the main table sends 5, entry 3
    // sends 1.
    HiddenControl change(tag, indexToParameterValue(rows[c].index));
    if (GOControlListener* owner = getOwner())
        owner->valueChanged(nullptr, &change);
    return 0;
}

int PartEditor::loadWaveformFile(const char* path, int layer, int table)
{
    auto* synth = dynamic_cast<SynthEngine*>(engine_);
    // Stays 0 when there is no path or the engine is no SynthEngine, so those cases end in the
    // same notice as a refused file.
    int loaded = 0;
    if (synth && path) {
        // A bundle archive chosen in a waveform menu loads whole; a single waveform
        // file is named from the wavetable folder.
        loaded = isFolder(path) ? synth->importBundle(path, layer, table) : synth->loadWaveformFile(layer, 0, path, table);
    }
    if (loaded)
        return loaded;
    AlertReporter reporter;
    return reporter.showAlert("Notice", "Could not load waveform: some waveform files in the bundle may be corrupted");
}

// ---------------------------------------------------------------------------
// The step pattern editor's host

void PartEditor::auditionNote(int note, int)
{
    if (auto* part = dynamic_cast<MasterPart*>(engine_))
        part->auditionNote(note, 127, -1, 0);
}

float PartEditor::songPositionInBeats() { return engine_ ? engine_->getSongPosition() : 0.0f; }

float PartEditor::clockStepInBeats()
{
    const float value = engine_ ? engine_->getParameter(kArpClockOffset) : 0.0f;
    return noteDivisionInBeats(parameterValueToIndex(value));
}

int PartEditor::clockStepTicks()
{
    // A layered engine supplies its own arpeggiator; otherwise the one from the setup serves.
    // replacePatternSteps() chooses in the same way, so ticks and steps concern the same
    // arpeggiator.
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    Arpeggiator* arp = layered ? layered->arpeggiator() : setup().arpeggiator;
    return arp ? arp->getTicksPerStep() : 0;
}

void PartEditor::copyNoteTables(std::int32_t* first, std::int32_t* second)
{
    auto* part = dynamic_cast<MasterPart*>(engine_);
    std::int32_t* out[2] = {first, second};
    // A null destination is skipped, and a missing table is written as 128 zeros, so the caller's
    // array is always filled. Each destination must hold 128 entries.
    for (int which = 0; which < 2; ++which) {
        if (!out[which])
            continue;
        const int* table = part ? part->noteTable(which) : nullptr;
        for (int k = 0; k < 128; ++k)
            out[which][k] = table ? table[k] : 0;
    }
}

void PartEditor::replacePatternSteps(const SliceSequence& steps)
{
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    Arpeggiator* arp = layered ? layered->arpeggiator() : setup().arpeggiator;
    if (arp)
        arp->setPatternSteps(steps, false, false);
}

// ---------------------------------------------------------------------------
// Sample insertion

void PartEditor::insertSampleIntoSoundSource(int flag, const char* samplePath)
{
    if (flag != 0 || !samplePath)
        return;
    auto* layered = dynamic_cast<RhLayeredSynth*>(engine_);
    // Looks only at layer 0, slot 0. The pointer is taken before the database insertion, so the
    // test further down asks whether the slot was empty beforehand.
    SoundSourceObject* source = layered ? layered->layerSources(0).getSource(0) : nullptr;
    if (SampleDatabase* database = setup().database)
        database->insertSample(coreLibraryName().text(), dynamic_cast<InstrumentMultisample*>(source), kInsertKey,
                               kInsertVelocity, samplePath, 1);
    // An empty slot is given an instrument named "UnnamedInstrumentNotFromIM_DB_0_0" from the core
    // library, after the database has received the sample.
    if (!source && layered) {
        char name[64];
        std::snprintf(name, sizeof name, "UnnamedInstrumentNotFromIM_DB_%d_%d", 0, 0);
        LibraryItemRef ref;
        ref.setName(name);
        ref.library.assign(coreLibraryName().text());
        layered->loadLayerSlot(0, &ref, 0, 0, nullptr, nullptr, 0, 0);
    }
    // The engine's audition refuses a key outside the MIDI range rather than
    // wrapping it onto another note.
    auditionNote(kInsertKey, -1);
}
