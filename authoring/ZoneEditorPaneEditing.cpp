// The zone editor pane's editing: boundary menus and drags, removals, offsets,
// derived sound sources, saving and presets, over the plain functions of
// ZoneEditing.h with the pane's selection, notices and undo steps.
#include "ZoneEditorPane.h"

#include "Alerts.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "RhLayeredSynth.h"
#include "SampleChoiceList.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SimpleString.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextEditField.h"
#include "UndoManager.h"
#include "ZoneDerivedSources.h"
#include "ZoneEditing.h"

#include <cstdlib>
#include <cstring>

// Hands the free functions of zone_editing a copy of the pane's state. What they change in it
// reaches the pane only through takeSelection, as in adjustRange.
ZoneEditSelection ZoneEditorPane::editSelection() const
{
    ZoneEditSelection selection;
    selection.libraryEdit = libraryEdit_;
    selection.mode = editMode();
    selection.note = selectedNote_;
    selection.velocity = selectedVelocity_;
    selection.engine = engine_;
    return selection;
}

// Brings note and velocity back from an edited selection; its mode, engine and library flag are
// ignored. The pane and the map each hold the pair, so both are written together.
void ZoneEditorPane::takeSelection(const ZoneEditSelection& selection)
{
    if (selection.note != map_->selectedNote || selection.velocity != map_->selectedVelocity) {
        selectedNote_ = selection.note;
        selectedVelocity_ = selection.velocity;
        map_->selectedNote = selection.note;
        map_->selectedVelocity = selection.velocity;
    }
    // Repaints even when the selection stayed put, because an edit may have moved the boundaries
    // the map draws.
    map_->setDirty();
}

// Does nothing without an engine or an undo manager, so callers need not test for either. They
// call it before the edit it stands for.
void ZoneEditorPane::recordUndo(const char* label, int kind)
{
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    if (undo)
        undo->recordStep(label, engine_, engine_->getPartNumber(), kind, 0, 0);
}

// Moves one boundary of the selected zone or layer to target. The return value is the kind that
// was really adjusted, which differs from the argument when the nearer velocity boundary was asked
// for. The early exits return kind unchanged and leave the instrument as it was.
int ZoneEditorPane::adjustRange(int kind, int target)
{
    if (kind <= zone_editing::kUpperKey && reportsKeymap()) {
        notice("Cannot adjust pitch boundary of a non-pitched instrument");
        return kind;
    }
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument)
        return kind;
    // Key boundaries belong to library editing: without it the menus change
    // nothing, so no undo step stands for a change that did not happen.
    if (kind <= zone_editing::kUpperKey && !libraryEdit_) {
        refreshInfo();
        return kind;
    }
    MultisampleZone* zone = zoneAt(instrument, selectedNote_, selectedVelocity_);
    if (!zone) {
        setLine(1, "ERROR: Unable to find zone data 2");
        return kind;
    }
    SampleChoiceList list;
    // The count must be tested before entry 0 is read below. That first entry supplies the
    // velocity layer whose limits are compared and adjusted.
    if (chooseSamples(zone, selectedVelocity_, list) == 0) {
        notice("ERROR: cannot find zone data 234");
        setLine(1, "ERROR: cannot find zone data 3");
        refreshInfo();
        return kind;
    }
    HitVelocity* layer = list.entryAt(0)->best.velocityLayer;
    if (!layer) {
        setLine(1, "ERROR: cannot find zone data 4");
        return kind;
    }
    ZoneEditSelection selection = editSelection();
    // The resolved kind is known only after the nearer boundary is chosen;
    // resolving it first on a copy keeps the step label's kind right.
    int resolved = kind;
    // Mode 2 measures against the zone's velocity range, the other modes against the layer's. With
    // limits 40 and 90, target 60 gives distances 20 and 30 and picks the lower boundary. Target
    // 65 gives 25 twice, and the strict comparison lets a tie go to the upper one.
    if (kind == zone_editing::kNearerVelocity) {
        const bool zmap = selection.mode == 2;
        const int d1 = target - (zmap ? zone->minVelocity : layer->minimum);
        const int d2 = target - (zmap ? zone->maxVelocity : layer->maximum);
        resolved = std::abs(d1) < std::abs(d2) ? zone_editing::kLowerVelocity : zone_editing::kUpperVelocity;
    }
    // The step must be recorded before the boundary moves. It carries the negated kind, so kind 2
    // is stored as -2. Library edits record no step here.
    if (!libraryEdit_ && resolved >= 0 && resolved <= 3)
        recordUndo("Zone Editor Adjust Range", -resolved);
    // This receives the original kind, not the one resolved above, and its answer replaces that
    // provisional value, which served only the undo step.
    resolved = zone_editing::adjustRange(instrument, selection, kind, target, zone, layer);
    takeSelection(selection);
    refreshInfo();
    return resolved;
}

void ZoneEditorPane::removeSelectedVelocity()
{
    InstrumentMultisample* instrument = currentInstrument();
    if (instrument)
        zone_editing::removeSelectedVelocity(instrument, editSelection());
    map_->setDirty();
}

// Serves both the remove button and entry 0 of the map's context menu. The undo step comes before
// the deletion and is left out for library edits.
void ZoneEditorPane::deleteSelectedZone()
{
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument)
        return;
    if (!libraryEdit_)
        recordUndo("Zone Editor Delete Zone", -1);
    zone_editing::deleteSelectedZone(instrument, editSelection());
    map_->setDirty();
}

// Applies the pitch and gain menus together to the samples that pass the filter. The menus count
// downwards from their first entry: pitch index 0 passes 200, index 200 passes 0 and index 250
// passes -50. Gain works the same way around index 20.
void ZoneEditorPane::applyAllInstrumentsOffsets()
{
    InstrumentMultisample* instrument = currentInstrument();
    if (instrument) {
        // In each field -1 matches everything, so an "edit all" switch widens the edit along its
        // own axis and leaves the others tied to the current selection.
        zone_editing::SampleFilter filter;
        filter.note = isOn(editAll_[0]) ? -1 : selectedNote_;
        filter.velocity = isOn(editAll_[1]) ? -1 : selectedVelocity_;
        filter.roundRobin = isOn(editAll_[2]) ? -1 : roundRobinMenu_->getSelectedIndex();
        filter.layerStack = isOn(editAll_[3]) ? -1 : sublayerMenu_->getSelectedIndex();
        zone_editing::applySampleOffsets(database_, instrument, filter,
                                         zone_editing::pitchOffsetRatio(200 - allPitch_->getSelectedIndex()),
                                         zone_editing::gainOffsetFactor(20 - allGain_->getSelectedIndex()), false,
                                         engine_);
    }
    refreshInfo();
}

// One routine serves both single-instrument menus. The quantity not being edited is held at 1.0,
// so a gain change with index 14 passes 6 to gainOffsetFactor and keeps the pitch ratio neutral.
void ZoneEditorPane::applySingleInstrumentOffsets(bool gain)
{
    InstrumentMultisample* instrument = currentInstrument();
    if (instrument) {
        const float ratio = gain ? 1.0f : zone_editing::pitchOffsetRatio(200 - singlePitch_->getSelectedIndex());
        const float factor = gain ? zone_editing::gainOffsetFactor(20 - singleGain_->getSelectedIndex()) : 1.0f;
        // Only the key and velocity switches count here; the round robin and sublayer choices do
        // not narrow this edit.
        zone_editing::applyZoneOffsets(instrument, isOn(editAll_[0]) ? -1 : selectedNote_,
                                       isOn(editAll_[1]) ? -1 : selectedVelocity_, ratio, factor, engine_);
    }
    refreshInfo();
}

void ZoneEditorPane::commitOffsets()
{
    InstrumentMultisample* instrument = currentInstrument();
    if (instrument)
        zone_editing::commitOffsets(database_, instrument, engine_);
}

// Inserts the first of the dropped paths and ignores the rest. An empty list returns before an
// undo step is recorded or the selection moves.
void ZoneEditorPane::zoneMapDropFiles(int note, int velocity, const StringList& paths)
{
    if (paths.count() == 0)
        return;
    UndoManager* undo = engine_ ? engine_->getUndoManager() : nullptr;
    // No step is recorded while the undo manager is suspended or during library editing.
    if (!libraryEdit_ && !(undo && undo->isSuspended()))
        recordUndo("Zone Editor New Sample", -99);
    InstrumentMultisample* instrument = currentInstrument();
    if (instrument && database_) {
        zone_editing::insertSample(database_, instrument, coreLibraryName().text(), note, velocity,
                                   paths.item(0)->text(), engine_);
        zone_editing::captureReferences(instrument);
    }
    // Only the note follows the drop. The velocity selection stays as it was, and auto play uses
    // it.
    selectedNote_ = note;
    map_->selectedNote = note;
    map_->setDirty();
    if (isOn(autoPlay_))
        play(note, selectedVelocity_);
    refreshInfo();
}

// Works in two phases: -1 rebuilds the context menu, and a later call with an entry index carries
// out the deletion. Both phases collect the samples afresh from the current selection, so the
// collecting order defines what each entry means.
void ZoneEditorPane::zoneMapDeleteChoice(int choice)
{
    PopupMenu* menu = map_->menu();
    // In zmap mode the menu is emptied and every choice is ignored, so nothing can be deleted from
    // there.
    if (isZmapMode()) {
        while (menu && menu->countEntries() > 0)
            menu->removeEntry(0);
        return;
    }
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument)
        return;
    std::vector<SampleWaveform*> samples;
    zone_editing::collectSelectedSamples(instrument, editSelection(), samples);
    if (choice == -1) {
        if (!menu)
            return;
        // Entries move down as the first is removed, so index 0 is taken until none is left.
        while (menu->countEntries() > 0)
            menu->removeEntry(0);
        menu->addEntry("Delete whole zone");
        for (SampleWaveform* sample : samples) {
            SimpleString text;
            text.appendFormat("Delete %s", zone_editing::sampleFileName(sample));
            menu->addEntry(text.text());
        }
        return;
    }
    // Entry 0 is the whole zone, which shifts the samples by one: choice 3 deletes samples[2]. The
    // upper bound rejects an index beyond the samples collected in this call.
    if (choice == 0) {
        deleteSelectedZone();
    } else if (choice >= 1 && choice <= int(samples.size())) {
        recordUndo("Zone Editor Delete Sample", -1);
        zone_editing::deleteSelectedSample(instrument, editSelection(), samples[choice - 1]);
    }
    refreshInfo();
}

// A missing instrument and a failed copy end in the same notice.
void ZoneEditorPane::duplicateSoundSource(const char* name)
{
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument || !zone_editing::duplicateSoundSource(database_, instrument, editSelection(), name)) {
        notice("Error: could not duplicate");
        return;
    }
    notice("Duplication finished.  Refresh Soundsource browser to see and load it.");
}

// Of the possible results only kNoLibrary raises a notice.
void ZoneEditorPane::createSoundSourceFromVelocity(const char* name)
{
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument)
        return;
    if (zone_editing::createSoundSourceFromVelocity(database_, instrument, editSelection(), name) ==
        zone_editing::kNoLibrary)
        notice("Error:  A6356BZ");
}

void ZoneEditorPane::saveZmapOnly()
{
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument)
        return;
    if (!zone_editing::saveZoneMap(database_, instrument))
        notice("Unable to save IM/zmap");
}

// The offsets are committed only after the render has succeeded. A failed render returns early and
// leaves them pending, along with the preset menu's choice.
void ZoneEditorPane::renderToSoundSource()
{
    InstrumentMultisample* instrument = currentInstrument();
    if (!instrument)
        return;
    if (!zone_editing::renderToSoundSource(database_, instrument, editSelection())) {
        notice("Unable to render to disk.  Error 62.");
        return;
    }
    commitOffsets();
    if (presetMenu_)
        presetMenu_->resetToPrompt();
    refreshInfo();
}

// Collects the instrument's current offsets into records and writes them as a preset file. A
// failed write is reported here before false is returned.
bool ZoneEditorPane::savePreset(const SimpleString& path, std::int32_t)
{
    std::vector<zone_editing::ZoneOffsetRecord> records;
    zone_editing::collectOffsets(currentInstrument(), records);
    if (zone_editing::writeZoneEditorPreset(path.text(), records))
        return true;
    reportPresetNotWritten(path.text());
    return false;
}

// The offsets are applied only if the whole file was read. An unreadable or implausible preset
// therefore leaves the instrument alone and is logged by the reader, while the notice is kept for
// a record count that does not fit.
void ZoneEditorPane::loadPreset(const SimpleString& path, std::int32_t)
{
    std::vector<zone_editing::ZoneOffsetRecord> records;
    if (zone_editing::readZoneEditorPreset(path.text(), records) &&
        zone_editing::applyOffsets(database_, currentInstrument(), records, engine_) == zone_editing::kCountMismatch)
        notice("Preset does not match the current instrument.  Cannot load.");
    refreshInfo();
}

// One text field is shared by both naming actions and moved over the pressed button, at a fixed
// 240 by 20. The purpose, 0 for creating from a velocity and 1 for duplicating, must be stored
// because the name arrives later.
void ZoneEditorPane::openNameEntry(StyledTextLabel* over, int purpose)
{
    const kit::Rect& r = over->getViewSize();
    // The field takes clicks where it now shows, not where it was parked.
    const kit::Rect shown(r.left, r.top, r.left + 240, r.top + 20);
    nameEntry_->setViewSize(shown, true);
    nameEntry_->setMouseableArea(shown);
    nameEntry_->setText("<Instr Name>");
    nameEntry_->setVisible(true);
    nameEntry_->setDirty();
    nameEntryPurpose_ = purpose;
}

// The index names the action and also finds the button's label in buttons_. The two removals act
// at once, the two creating actions only open the name field, and the two that overwrite files go
// ahead only if the question is confirmed.
void ZoneEditorPane::buttonPressed(int index)
{
    switch (index) {
    case kRemoveZone: deleteSelectedZone(); break;
    case kRemoveVelocity: removeSelectedVelocity(); break;
    case kCreateFromVelocity: openNameEntry(buttons_[index], 0); break;
    case kCreateDuplicate: openNameEntry(buttons_[index], 1); break;
    case kRender:
        if (QuestionBox(0).askCaution("Overwrite the IM and the SampledInstrument?  Will impact all soundsources that "
                                      "use this SI. Cannot be undone: recommend backup first."))
            renderToSoundSource();
        break;
    case kSaveZmap:
        if (QuestionBox(0).askCaution("Overrite the IM/zmap? (SampledInstrument folder will not be touched).  Cannot "
                                      "be undone: recommend backup first."))
            saveZmapOnly();
        break;
    default: break;
    }
}
