// The articulation editor pane and its pedal-noise zones.
#include "ArticulationEditorPane.h"

#include "Alerts.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "Index.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "LayerSoundSources.h"
#include "MultisampleZone.h"
#include "PartParameterLayout.h"
#include "PathTexts.h"
#include "PointerArray.h"
#include "PopupMenu.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleLibrary.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ValueConversions.h"
#include "ZoneDerivedSources.h"
#include "ZoneEditing.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The oscillator step, as parameterValueToIndex gives it, at which a layer plays a library
// instrument. At other steps setParameter treats the layer as having no item to tag.
constexpr int kArticulationSoundSourceStep = 10000;
// MIDI notes end at 127, so zones on 128 and 129 lie above what a keyboard can send.
constexpr int kFirstPedalNote = 128;
const kit::Color kArticulationGrey(127, 127, 127, 255);
// The stored "Cluster" values, index for index with the menu texts below. refreshMenus and
// valueChanged go from menu index to this array, so a new type needs the same place in both arrays
// and a higher limit than their 4.
const char* const kArticulationTypes[] = {"Sustain", "Legato", "Release", "PedalNoise"};
const char* const kArticulationTypeTexts[] = {"Sustain", "Legato", "Release", "Pedal Noise"};

// The first zone of the instrument whose key range holds the note.
MultisampleZone* firstZoneOnNote(InstrumentMultisample* instrument, int note)
{
    // A null instrument takes no turn and gives null. Where zones overlap, the lowest index wins.
    for (int z = 0; instrument && z < instrument->getZoneCount(); ++z) {
        MultisampleZone* zone = instrument->getZone(z);
        if (zone && zone->minPitch <= note && note <= zone->maxPitch)
            return zone;
    }
    return nullptr;
}

// The library stays: the layer's own samples are found through its folder.
void linkPedalSamples(SampledInstrument* group)
{
    // setPedalNoise points the first copied sample at the source's group to find its file. This
    // pass sets ownerGroup back to the group that now holds the copies.
    group->visitVelocityLayers([group](HitBundle*, LayerHitStack*, HitVelocity* layer) {
        for (int w = 0; w < layer->getWaveformCount(); ++w)
            if (SampleWaveform* sample = layer->getWaveform(w))
                sample->ownerGroup = group;
        return false;
    });
}

SampleWaveform* firstPedalSample(HitBundle* bundle)
{
    // Gives null at the first empty level, be it no stack, no velocity layer or no sample; the
    // caller reports that as a missing waveform.
    LayerHitStack* stack = bundle && bundle->getLayerHitStackCount() > 0 ? bundle->getLayerHitStack(0) : nullptr;
    HitVelocity* layer = stack && stack->getHitVelocityCount() > 0 ? stack->getHitVelocity(0) : nullptr;
    return layer && layer->getWaveformCount() > 0 ? layer->getWaveform(0) : nullptr;
}

} // namespace

const char ArticulationEditorPane::kNoAssignment[] = "  --------  ";

// The low bit of layer picks layer A or B. sentinelTag() needs parameterBase_ and layer_ set
// before the body runs: it gives the base plus 2065 for layer A and, with 34 more, the base plus
// 2099 for layer B.
ArticulationEditorPane::ArticulationEditorPane(double x, double y, RhLayeredSynth* engine,
                                               SampleDatabaseWithSpigots* database, Index* index,
                                               GOControlListener* owner, std::int32_t parameterBase,
                                               std::int32_t paneId, int layer)
    : TwoPagePane(owner, paneId), engine_(engine), database_(database), index_(index), parameterBase_(parameterBase),
      layer_(layer & 1), x_(x), y_(y)
{
    // The background doubles as the sentinel: its tag is the layer's sound-source change.
    sentinel_ = new TextLabel(x, y, 770, 240, nullptr, 0, sentinelTag(), 1);
    sentinel_->setBackColor(kArticulationGrey);
    sentinel_->setFrameColor(kit::kBlack);
    sentinel_->setMouseEnabled(false);
    addControl(sentinel_);
    addCaption(170, 10, "ARTICULATION EDITOR");
    addCaption(70, 40, "Articulation Type:");
    // The menus carry the tag -1, so valueChanged tells them apart by pointer.
    typeMenu_ = new PopupMenu(x + 200, y + 40, this, -1, false, false, 0, 200);
    for (const char* text : kArticulationTypeTexts)
        typeMenu_->addEntry(text);
    // Reads as the type an item without one plays, before any item is shown.
    typeMenu_->selectIndex(0);
    addControl(typeMenu_);
    addCaption(40, 70, "Legato SS assignment:");
    legatoMenu_ = new PopupMenu(x + 200, y + 70, this, -1, false, false, 0, 300);
    addControl(legatoMenu_);
    addCaption(40, 100, "Release SS assignment:");
    releaseMenu_ = new PopupMenu(x + 200, y + 100, this, -1, false, false, 0, 300);
    addControl(releaseMenu_);
    addCaption(40, 130, "Pedal Noise:");
    pedalMenu_ = new PopupMenu(x + 200, y + 130, this, -1, false, false, 0, 300);
    addControl(pedalMenu_);
    // Until a layer's instrument is read, each menu shows that it assigns nothing.
    for (PopupMenu* menu : {legatoMenu_, releaseMenu_, pedalMenu_}) {
        menu->addEntry(kNoAssignment);
        menu->selectIndex(0);
    }
    noItemLine_ = new FittedTextLabel(x + 40, y + 170, "", kit::kBlack, 690);
    noItemLine_->setMouseEnabled(false);
    addView(noItemLine_);
    refreshButton_ = new StyledTextLabel(x + 40, y + 210, 200, 20, this, 3, -1, false, true, false, kit::kBlack,
                                         kit::kWhite, kit::kWhite, kit::kWhite, kit::kWhite, kit::kNoColor, false, 1);
    refreshButton_->setDefaultColors();
    refreshButton_->setText("Click to refresh menus");
    addControl(refreshButton_);
}

ArticulationEditorPane::~ArticulationEditorPane() = default;

// x and y count from the pane's corner. x_ and y_ are set in the initialiser list, before the
// constructor's first call here.
void ArticulationEditorPane::addCaption(double x, double y, const char* text)
{
    auto* label = new FittedTextLabel(x_ + x, y_ + y, text, kit::kBlack);
    label->setMouseEnabled(false);
    addView(label);
}

void ArticulationEditorPane::showContent() { showPage(1, true); }

void ArticulationEditorPane::setParameter(std::int32_t index, float value)
{
    (void)value;
    // The change is only a signal and its value goes unused: the step and the item are read afresh
    // from the engine.
    if (index != sentinelTag() || !engine_)
        return;
    // Cleared first, so that a failed slot lookup can't leave the former item's name behind. An
    // empty name is this pane's mark for "no item", and valueChanged then ignores choices in the
    // menus.
    currentItem_.setName("");
    const int step = parameterValueToIndex(
        engine_->getParameter(PartLayout::layerFirstIndex(layer_) + PartLayout::kOscOffset));
    LibraryItemRef slot;
    if (engine_->getLayerSlotRef(layer_, 0, slot))
        currentItem_.copyFrom(&slot);
    // The slot may name an item while the oscillator is on another step; the name is dropped so
    // that the item can't be tagged.
    if (step != kArticulationSoundSourceStep)
        currentItem_.setName("");
    noItemLine_->setText(currentItem_.name.length() > 0
                             ? ""
                             : (layer_ ? "Layer B plays no library instrument: choose one on its page to tag it here."
                                       : "Layer A plays no library instrument: choose one on its page to tag it here."));
    noItemLine_->setDirty();
    if (step != kArticulationSoundSourceStep)
        return;
    // The tags come from the index, which the choices write.
    if (index_ && currentItem_.name.length() > 0)
        index_->lookupItem(currentItem_, 0, nullptr);
    refreshMenus();
}

void ArticulationEditorPane::setSubPanesActive(bool active)
{
    // The base goes first, so that the visibility test in refreshMenus sees the state it leaves.
    TwoPagePane::setSubPanesActive(active);
    if (active && refreshPending_)
        refreshMenus();
}

void ArticulationEditorPane::refreshMenus()
{
    // A hidden pane fills nothing and sets the flag, on which setSubPanesActive calls back here.
    // currentItem_ is kept current meanwhile, so several changes made while hidden cost one fill.
    if (!isVisible() || !isContentShown()) {
        refreshPending_ = 1;
        return;
    }
    refreshPending_ = 0;
    // shownItem_ is the item the menus were last filled for. The same name leaves entries and
    // selections as they are.
    if (currentItem_.name.compare(shownItem_.name) == 0)
        return;
    shownItem_.copyFrom(&currentItem_);
    // The fills come before selectTaggedEntry, which searches the entries they add. They also
    // filter by currentItem_.library, so the item has to be read by now.
    fillAssignmentMenu(legatoMenu_, legatoItems_, "Legato");
    fillAssignmentMenu(releaseMenu_, releaseItems_, "Release");
    fillAssignmentMenu(pedalMenu_, pedalItems_, "PedalNoise");

    StringList clusters;
    currentItem_.attributes.collectValuesOf("Cluster", &clusters);
    typeMenu_->selectIndex(0);
    // One tag that matches a known type moves the menu off "Sustain". No tag, several tags or an
    // unknown word leave entry 0 selected.
    if (clusters.count() == 1)
        for (int t = 1; t < 4; ++t)
            if (std::strcmp(clusters.textAt(0), kArticulationTypes[t]) == 0)
                typeMenu_->selectIndex(t);
    selectTaggedEntry(releaseMenu_, "ReleaseIM", "release");
    selectTaggedEntry(legatoMenu_, "LegatoIM", "legato");
    selectTaggedEntry(pedalMenu_, "PedalNoiseIM", "pedal noise");
}

void ArticulationEditorPane::selectTaggedEntry(PopupMenu* menu, const char* attribute, const char* kind)
{
    // Entry 0, no assignment, stands unless the item has exactly one value for the attribute and
    // an entry bears that title.
    menu->selectIndex(0);
    StringList values;
    currentItem_.attributes.collectValuesOf(attribute, &values);
    if (values.count() != 1)
        return;
    // Starts at 1 because entry 0 is the dashes, not an item.
    for (int i = 1; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i) && menu->getEntry(i)->getTitle() == values.textAt(0)) {
            menu->selectIndex(i);
            return;
        }
    // Reached when the item names a companion the menu doesn't offer. The tag itself stays on the
    // item; only the menu shows none.
    char text[1024];
    std::snprintf(text, sizeof text, "Reference to %s %s (from %s) but it is not found in DB, or is not tagged as %s",
                  kind, values.textAt(0), currentItem_.name.text(), kind);
    showNotice(text, "Notice");
}

void ArticulationEditorPane::fillAssignmentMenu(PopupMenu* menu, std::vector<std::unique_ptr<LibraryItemRef>>& references,
                                                const char* cluster)
{
    // List and menu are emptied together and grow in step, so references[i] belongs to menu entry
    // i.
    references.clear();
    menu->removeAllEntry();
    menu->addEntry(kNoAssignment);
    references.push_back(std::make_unique<LibraryItemRef>());
    // A placeholder for the dashes at entry 0; without it the references would sit one place below
    // their menu entries.
    references.back()->setName("junk");
    if (!index_)
        return;
    PointerArray entries;
    index_->collectEntries(entries, nullptr, nullptr);
    for (int i = 0; i < entries.count(); ++i) {
        auto* entry = static_cast<LibraryItemRef*>(entries.at(i));
        if (!entry)
            continue;
        SimpleString library;
        // An item is offered when it has the wanted "Cluster" value and its first "Library" value
        // equals the library of the item being edited.
        if (entry->attributes.findPair("Cluster", cluster) >= 0 &&
            entry->attributes.getFirstValue("Library", library) && library.compare(currentItem_.library) == 0) {
            menu->addEntry(entry->name.text());
            references.push_back(std::make_unique<LibraryItemRef>());
            references.back()->setName(entry->name.text());
            references.back()->library.assign(library.text());
        }
        // The collected entries are this function's to free, the filtered ones too; the menu and
        // the references took copies of the names they need.
        delete entry;
    }
}

void ArticulationEditorPane::chooseAssignment(PopupMenu* menu, const char* attribute, bool pedal)
{
    // Index 0, the dashes, and a negative index for no selection both count as clearing the
    // assignment.
    const int chosen = menu->getSelectedIndex();
    kit::MenuItem* item = chosen > 0 ? menu->getEntry(chosen) : nullptr;
    if (item) {
        currentItem_.attributes.setAttribute(attribute, item->getTitle().c_str(), false);
        if (pedal)
            setPedalNoise(item->getTitle().c_str());
    } else {
        currentItem_.attributes.removeAll(attribute);
        if (pedal)
            setPedalNoise(nullptr);
    }
    // Runs after the pedal zones are handled and whatever came of them, since setPedalNoise
    // reports no result.
    if (index_)
        index_->storeItem(currentItem_, 1);
}

void ArticulationEditorPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    // Without a named item there is nothing to tag, so the four menus are skipped. The refresh
    // button works regardless, and the base class is told of the change in each case.
    const bool named = currentItem_.name.length() > 0;
    if (control == refreshButton_) {
        refreshMenus();
    } else if (control == releaseMenu_ && named) {
        chooseAssignment(releaseMenu_, "ReleaseIM", false);
    } else if (control == legatoMenu_ && named) {
        chooseAssignment(legatoMenu_, "LegatoIM", false);
    } else if (control == pedalMenu_ && named) {
        chooseAssignment(pedalMenu_, "PedalNoiseIM", true);
    } else if (control == typeMenu_ && named) {
        const int t = typeMenu_->getSelectedIndex();
        if (t >= 0 && t < 4) {
            currentItem_.attributes.setAttribute("Cluster", kArticulationTypes[t], false);
            if (index_)
                index_->storeItem(currentItem_, 1);
        }
    }
    TwoPagePane::valueChanged(context, control);
}

InstrumentMultisample* ArticulationEditorPane::layerInstrument()
{
    if (!engine_)
        return nullptr;
    LibraryItemRef ref;
    if (!engine_->getLayerSlotRef(layer_, 0, ref) || ref.name.length() == 0)
        return nullptr;
    // isMultisample() guards the static_cast; another kind of source gives null, as an empty slot
    // does.
    SoundSourceObject* source = engine_->layerSources(layer_).getSource(0);
    return source && source->isMultisample() ? static_cast<InstrumentMultisample*>(source) : nullptr;
}

void ArticulationEditorPane::setPedalNoise(const char* name)
{
    InstrumentMultisample* instrument = layerInstrument();
    if (!database_ || !instrument)
        return;
    // The zone at note 64, velocity 64 serves as the model: the new pedal zones are copied from
    // it, and its sampled instrument receives the copied bundles. Without such a zone nothing is
    // changed.
    MultisampleZone* model = instrument->findZone(64, 64, 0, nullptr, 0, nullptr);
    auto* group = model ? dynamic_cast<SampledInstrument*>(model->group()) : nullptr;
    if (!group)
        return;
    {
        // Voices may read the bundles and zones that go: the part's voices are
        // released while its render and the database's loads wait.
        ZoneEditLock lock(engine_);
        engine_->stopVoices(1);
        for (int note = kFirstPedalNote; note <= kFirstPedalNote + 1; ++note) {
            MultisampleZone* zone = firstZoneOnNote(instrument, note);
            // A zone that merely reaches over the note, say 120 to 130, is not a pedal zone and
            // stays. Only one that starts on the note is removed.
            if (!zone || zone->minPitch != note)
                continue;
            // The bundle goes before the zone, because the zone is what leads to both the bundle
            // and its owner.
            if (HitBundle* bundle = zone->getHitBundle())
                if (auto* owner = dynamic_cast<SampledInstrument*>(zone->group()))
                    owner->removeHitBundle(bundle);
            instrument->removeZone(zone);
        }
    }
    // The edit lock ended with the block above, so the load below isn't held up by it. With an
    // empty name pedal stays null, the copy loop is skipped and the old zones are simply gone.
    InstrumentMultisample* pedal = nullptr;
    if (name && name[0]) {
        SimpleString soundName(name);
        pedal = database_->loadInstrumentMultisample(currentItem_.library.text(), soundName, nullptr, nullptr, 0,
                                                     nullptr);
        if (pedal) {
            SampleLibrary* holder = database_->findLibraryOfInstrument(name);
            database_->loadSoundSource(pedal, holder, nullptr, 1.0f);
        }
    }
    // The source holds its two noises on notes 0 and 1, which become 128 and 129.
    for (int i = 0; pedal && i < 2; ++i) {
        MultisampleZone* pedalZone = firstZoneOnNote(pedal, i);
        if (!pedalZone)
            continue;
        HitBundle* source = pedalZone->getHitBundle();
        if (source) {
            char bundleName[32];
            std::snprintf(bundleName, sizeof bundleName, "pedal %d", kFirstPedalNote + i);
            auto* bundle = new HitBundle(bundleName);
            bundle->copyFrom(*source);
            // Named again after copyFrom, so the name "pedal 128" or "pedal 129" holds even if the
            // copy brings the source's name along.
            bundle->setName(bundleName);
            bundle->bundleKind = kFirstPedalNote + i;
            SampleLibrary* library = database_->findLibraryOfInstrument(name);
            if (!library) {
                // Until the group takes it, the bundle belongs to this function, so each error
                // path deletes it. The break still leads to the relinking and the save below, and
                // the old pedal zones are already removed.
                delete bundle;
                showNotice("Pedal Noise: error:   cannot find library holding the pedal noise", "Notice");
                break;
            }
            SampleWaveform* first = firstPedalSample(bundle);
            if (!first) {
                delete bundle;
                showNotice("Pedal Noise: error: cannot find pedal waveform", "Notice");
                break;
            }
            // The path is resolved as the source would do it, from the source's library and group.
            // linkPedalSamples later changes the group.
            first->library = library;
            first->ownerGroup = pedalZone->group();
            SimpleString full;
            first->resolveAudioFilePath(full);
            std::string folder = full.text();
            const std::string libraryFolder = std::string(library->path.text()) + "/";
            const std::size_t slash = folder.rfind('/');
            // Cuts the file name, then the library's own path. With the library at /lib and the
            // file /lib/Pedals/a.wav, "/lib/Pedals" becomes "Pedals". A folder outside the library
            // keeps its full path, and a path without a slash gives the empty string reported
            // below.
            folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
            if (folder.compare(0, libraryFolder.size(), libraryFolder) == 0)
                folder = folder.substr(libraryFolder.size());
            if (folder.empty()) {
                delete bundle;
                showNotice("Pedal Noise: error: cannot get folder holding pedal noise samle file ", "Notice");
                break;
            }
            // The first sample's folder is used for the whole bundle, so the source's samples are
            // expected to lie in one folder.
            for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
                LayerHitStack* stack = bundle->getLayerHitStack(s);
                for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
                    HitVelocity* layer = stack->getHitVelocity(v);
                    for (int w = 0; layer && w < layer->getWaveformCount(); ++w)
                        if (SampleWaveform* sample = layer->getWaveform(w))
                            sample->audioFilePath.assign(
                                (folder + "/" + zone_editing::sampleFileName(sample)).c_str());
                }
            }
            // This guard ends with the enclosing block, before the second one below is taken on
            // the same mutex. If the group refuses the bundle it has already deleted it, so no
            // zone is made for it.
            std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
            if (!group->bundles.addObjectOrDelete(bundle, 1))
                continue;
        }
        // The copied model brings the instrument's own settings. Note, velocity range, hit kind
        // and volume are then set for the pedal noise, with the volume taken from the source zone.
        auto* zone = new MultisampleZone();
        zone->copyFrom(*model);
        zone->minPitch = zone->maxPitch = kFirstPedalNote + i;
        zone->minVelocity = 1;
        zone->maxVelocity = 127;
        // The same number as the copied bundle's bundleKind; the two have to stay equal for the
        // zone to play that bundle.
        zone->hitKind = kFirstPedalNote + i;
        zone->volume = pedalZone->volume;
        std::lock_guard<OwnedMutex> lock(SampleDatabaseWithSpigots::loadMutex());
        instrument->addZone(zone, 0);
    }
    // Has to follow the loop, which needs the source's group on the first sample while it resolves
    // the path.
    linkPedalSamples(group);
    instrument->updateSizeAttribute();
    // Runs after a plain removal too, so that clearing the assignment also reaches the files.
    database_->saveLibraries(0);
}
