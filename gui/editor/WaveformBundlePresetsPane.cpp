/*
 * Shows and edits the waveform names that one voice holds in the engine. Menu choices arrive
 * through loadPreset, which changes the engine first and then tells the owner through a control
 * that is never displayed. After a bundle load the choosers are filled from the names the engine
 * reports, not from the file. A bundle is a run of filled slots that ends at the first empty one,
 * and clearing a slot, reading a list and archiving all keep to that rule. Archiving takes its
 * files from what the choosers show, gathers them in a temporary folder with a list of their
 * names, and packs that folder.
 */
#include "WaveformBundlePresetsPane.h"

#include "Alerts.h"
#include "ArchiveXmlDocument.h"
#include "ArchivePacking.h"
#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "EditorBitmaps.h"
#include "FileOperations.h"
#include "FileReader.h"
#include "KnobsAndFaders.h"
#include "MenuSelectors.h"
#include "PathTexts.h"
#include "PlatformServices.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "SynthEngine.h"
#include "TableWaveform.h"
#include "ToolkitResources.h"
#include "ValueConversions.h"
#include "WellKnownFolders.h"
#include "XmlDocument.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const kit::Color kBundleBlack(0, 0, 0, 0xff);
const kit::Color kBundlePanelGrey(0x7f, 0x7f, 0x7f, 0xff);
constexpr const char* kBundleListName = "archiveMetadata";
constexpr const char* kBundleListExtension = "wfbarmd";
// The voice's own waveform list, as the engine numbers its lists.
constexpr int kBundleOwnWaveformList = -1;

// One string shared by all panes in the process. It is made on the first call and stays empty
// until an archive path has been chosen.
SimpleString& rememberedArchivePath()
{
    static SimpleString path;
    return path;
}

std::string bundleLastComponent(const char* path)
{
    // The component comes back as a heap string that the caller owns, so it is held in a
    // unique_ptr and copied out before it is freed. A null path or a null result gives an empty
    // string.
    std::unique_ptr<SimpleString> last(lastPathComponent(path ? path : ""));
    return last ? last->text() : "";
}

StyledTextLabel* makeBundleButton(double x, double y, double width, GOControlListener* listener, const char* text)
{
    auto* button = new StyledTextLabel(x, y, width, 20, listener, 0, -1, false, false, false, kit::kWhite,
                                       kit::kWhite, kit::kWhite, kit::kWhite, kBundleBlack, kBundleBlack, false, 1);
    button->setDefaultColors();
    button->setText(text);
    return button;
}

} // namespace

WaveformBundlePresetsPane::WaveformBundlePresetsPane(SynthEngine* engine, std::int32_t voice, GOControlListener* owner,
                                                     std::int32_t base)
    : TwoPagePane(owner, -1), engine_(engine), voice_(voice), base_(base)
{
    // This control sits off screen and hidden, so it carries the voice's first tag without taking
    // part in the visible layout.
    auto* holder = new WhiteTextLabel(-100, -100, this, 30, 30);
    holder->setTag(base);
    holder->setVisible(false);
    addControl(holder);

    panel_ = new TextLabel(280, 444, 880, 196, nullptr, 0, -1, 1);
    panel_->setBackColor(kBundlePanelGrey);
    panel_->setFrameColor(kBundleBlack);
    panel_->setMouseEnabled(false);
    addView(panel_);
    auto* title = new FittedTextLabel(780, 456, "Presets: create or load", kit::kWhite);
    title->setMouseEnabled(false);
    addView(title);

    SimpleString bundles;
    if (engine_)
        engine_->getDataFolder(bundles);
    for (const char* part : {"Settings Library", "Presets", "Waveform Bundle"})
        appendPathComponent(bundles, part);
    bundleMenu_ = new PresetMenu(930, 456, this, this, bundles, SimpleString(kBundleExtension), true, false, true,
                                 "Waveform Bundle", true, 0, 160, true, nullptr, false);
    bundleMenu_->setBackground(nullptr);
    bundleMenu_->setBackColor(kBundleBlack);
    bundleMenu_->setFrameColor(kBundleBlack);
    bundleMenu_->setFontColor(kit::kWhite);
    // Drops just the no-text bit and keeps the other style bits, since the menu is to show the
    // fixed label set below.
    bundleMenu_->setStyle(bundleMenu_->getStyle() & ~kit::kNoTextStyle);
    bundleMenu_->setViewSize(kit::Rect(930, 456, 930 + 160, 456 + 20), true);
    bundleMenu_->setFixedLabel("<presets>");
    addView(bundleMenu_);
    archiveButton_ = makeBundleButton(930, 496, 160, this, "Save Bundle Archive");
    addView(archiveButton_);

    SimpleString wavetables;
    if (engine_)
        engine_->getWavetableFolder(wavetables);
    StringList extra;
    // The rest of the code relies on this entry being at index 0: showEmpty selects it, and
    // slotShowsEmpty reads an index of 0 or less as nothing chosen.
    extra.addCString(kEmptyEntry);
    for (int i = 0; i < kSlots; ++i) {
        // Slots fill two columns of eight, top to bottom. Slot 10 gets column 1 and row 2, which
        // puts its label at x 525, y 499.
        const int c = i / 8;
        const int r = i % 8;
        char number[8];
        std::snprintf(number, sizeof number, "%2d", i + 1);
        auto* label = new FittedTextLabel(290 + 235 * c, 455 + 22 * r, number, kit::kWhite);
        label->setHoriAlign(1);
        label->setMouseEnabled(false);
        addView(label);

        PresetSelectorMenu presets;
        presets.type = 0;
        presets.owner = this;
        presets.folder = wavetables.text();
        presets.extension = kWaveformExtension;
        presets.offerSave = false;
        presets.offerCopyPaste = false;
        presets.wheelSkipsCommands = true;
        presets.kindName = "Waveform";
        presets.lazy = false;
        // Kinds start at 2 because loadPreset takes 0 for the bundle menu and ignores 1. Slot 5
        // gets kind 7, which loadPreset turns back into slot 5.
        presets.kind = i + 2;
        presets.extraEntries = &extra;
        SelectorLook look;
        look.width = 182;
        look.stepperKind = -1;
        look.upperBitmap = getBitmap(50145);
        look.lowerBitmap = getBitmap(50146);
        choosers_[i] = new PresetSelector(presets, 310 + 235 * c, 454 + 22 * r, this, i + 2, look);
        PresetMenu* menu = choosers_[i]->getPresetMenu();
        menu->setBackColor(kBundleBlack);
        menu->setFontColor(kit::kWhite);
        // The slot choosers' tags only tell the slots apart; they show no parameter.
        addView(choosers_[i]);
        // Must follow the assignment of the chooser, because showEmpty reaches the menu through
        // choosers_[i].
        showEmpty(i);

        // The sixteen knobs take the tags base + 62 to base + 77, the same range that setParameter
        // maps back to a slot number.
        knobs_[i] = new BitmapKnob(502 + 235 * c, 454 + 22 * r, this, base + 62 + i, nullptr, getBitmap(6015), nullptr,
                                   0, 0);
        addControl(knobs_[i]);
    }
    clearButton_ = makeBundleButton(1040, 604, 50, this, "Clear");
    addView(clearButton_);
    // No member points to this knob. Its changes match no test in valueChanged and are simply
    // passed on to the owner.
    addControl(new BitmapKnob(940, 604, this, base + 27, nullptr, getBitmap(6015), nullptr, 0, 0));

    // Never added to the pane and has no listener. It is just a carrier for a tag and a value when
    // notifyShape calls the owner.
    shapeSender_ = new WhiteTextLabel(-100, -100, nullptr, 1, 1);
    shapeSender_->setTag(base + 14);
}

WaveformBundlePresetsPane::~WaveformBundlePresetsPane()
{
    // The other controls were handed to addView or addControl. This one was not, so the pane has
    // to release it itself.
    if (shapeSender_)
        shapeSender_->forget();
}

const SimpleString& WaveformBundlePresetsPane::lastArchivePath()
{
    return rememberedArchivePath();
}

PresetMenu* WaveformBundlePresetsPane::slotMenu(int i) const
{
    return i >= 0 && i < kSlots ? choosers_[i]->getPresetMenu() : nullptr;
}

bool WaveformBundlePresetsPane::slotShowsEmpty(int i) const
{
    // A slot number out of range gives a null menu and counts as empty, as does a selection
    // without a path. Callers can therefore use this test to end a loop over the slots.
    PresetMenu* menu = slotMenu(i);
    SimpleString path;
    return !menu || menu->getSelectedIndex() <= 0 || !menu->getCurrentPath(path) || path.isEmpty();
}

void WaveformBundlePresetsPane::showEmpty(int i)
{
    // The menu is used without a null test, so i must be from 0 to kSlots - 1. This changes the
    // display alone; the engine keeps its name for the slot.
    PresetMenu* menu = slotMenu(i);
    menu->selectIndex(0, false);
    menu->setFixedLabel(nullptr);
    choosers_[i]->setDirty(true);
}

void WaveformBundlePresetsPane::emptyDisplay()
{
    // Touches controls and not the engine. A caller that wants the names gone as well must also
    // call clearEngineWaveforms.
    for (int i = 0; i < kSlots; ++i) {
        showEmpty(i);
        knobs_[i]->setValue(0);
        knobs_[i]->setDirty(true);
    }
    panel_->setDirty(true);
}

void WaveformBundlePresetsPane::clearEngineWaveforms(int from)
{
    if (!engine_)
        return;
    // Only the names go: an oscillator may still be reading the frames, and a place
    // without a name counts as empty everywhere.
    for (int k = from; k < SynthEngine::kWaveformPlaces; ++k)
        engine_->clearWaveformName(voice_, k);
}

void WaveformBundlePresetsPane::notice(const char* text)
{
    AlertReporter reporter;
    reporter.showAlert("Notice", text);
}

bool WaveformBundlePresetsPane::savePreset(const SimpleString& path, std::int32_t kind)
{
    // The archive's failures have their own notices.
    if (kind != 0)
        return saveBundleArchive(path.text()) != 0;
    // Without an engine the save takes the failure path too: it is logged, reported to the user
    // and answered with false.
    if (engine_ && engine_->saveWaveformTableFile(voice_, path.text()))
        return true;
    logMessage("Waveform bundle %s not written", path.text());
    reportPresetNotWritten(path.text());
    return false;
}

void WaveformBundlePresetsPane::loadPreset(const SimpleString& path, std::int32_t kind)
{
    if (kind == 0)
        loadBundle(path.text());
    else if (kind >= 2)
        loadWaveform(path.text(), kind - 2);
}

bool WaveformBundlePresetsPane::readBundleNames(const char* path, StringList& names)
{
    // Emptied before anything can fail, so a false answer always comes with an empty list.
    names.freeAll();
    ArchiveXmlDocument document(SimpleString(path ? path : ""));
    XmlElement top;
    XmlElement root;
    if (!path || !document.load(top) || !top.nextChild(root))
        return false;
    char key[16];
    for (int k = 0; k < SynthEngine::kWaveformPlaces; ++k) {
        std::snprintf(key, sizeof key, "wf%d", k);
        const char* name = nullptr;
        // Stopping at the first gap keeps name k in line with place k, which loadBundle relies on
        // when it compares the two. A file with wf0, wf1 and wf3 gives two names.
        if (!root.getAttributeText(key, &name) || !name)
            break;
        names.addCString(name);
    }
    return true;
}

void WaveformBundlePresetsPane::loadBundle(const char* path)
{
    if (!engine_ || !path)
        return;
    // The old names must go before the load. A name left over from the previous bundle could
    // otherwise match in the check below and hide a waveform that failed to load.
    clearEngineWaveforms(0);
    emptyDisplay();
    // The waveforms the file names that the engine could not load are the missing ones.
    StringList named;
    readBundleNames(path, named);
    engine_->loadWaveformTableFile(voice_, path);
    SimpleString missing;
    SimpleString held;
    for (int k = 0; k < named.count(); ++k) {
        // Place k must hold exactly the name listed as k. If the file names a, b and c and the
        // engine holds a, nothing and c, the notice lists b.
        const bool loaded = engine_->getWaveformName(voice_, k, held, kBundleOwnWaveformList) &&
                            held.compare(named.textAt(k)) == 0;
        if (loaded)
            continue;
        if (!missing.isEmpty())
            missing.append(", ");
        missing.append(named.textAt(k));
    }
    if (!missing.isEmpty()) {
        SimpleString text("Cannot find some waveforms named in the preset: ");
        text.append(missing);
        notice(text.text());
    }
    // Fills the choosers from the engine after the load, so a waveform that was not loaded does
    // not appear as chosen.
    refreshSlots();
    notifyShape();
}

void WaveformBundlePresetsPane::loadWaveform(const char* path, int slot)
{
    if (!engine_ || !path || slot < 0 || slot >= kSlots)
        return;
    // A knob at 0 is below kShapedKnob, so a later archive copies the newly chosen file instead of
    // writing the engine's frames.
    knobs_[slot]->setValue(0);
    SimpleString folder;
    engine_->getWavetableFolder(folder);
    SimpleString relative;
    const std::size_t n = std::strlen(folder.text());
    // The engine is given names relative to the wavetable folder, and refreshSlots joins them to
    // that folder again. With the folder /W, /W/Saw/a.mrvwf becomes Saw/a.mrvwf. The test for the
    // slash keeps /W2/a.mrvwf from being cut in the middle of a folder name; a path outside the
    // folder is passed whole.
    if (std::strncmp(path, folder.text(), n) == 0 && path[n] == '/')
        relative.assign(path + n + 1);
    else
        relative.assign(path);
    if (!engine_->loadWaveformFile(voice_, slot, relative.text(), kBundleOwnWaveformList))
        notice("Could not load waveform.  File may be corrupted.");
    notifyShape();
}

void WaveformBundlePresetsPane::refreshSlots()
{
    SimpleString folder;
    if (engine_)
        engine_->getWavetableFolder(folder);
    SimpleString name;
    for (int i = 0; i < kSlots; ++i) {
        // Stays false when there is no engine, no name, no such file or no matching menu entry,
        // and each of these ends in showEmpty.
        bool shown = false;
        if (engine_ && engine_->getWaveformName(voice_, i, name, kBundleOwnWaveformList) && !name.isEmpty()) {
            SimpleString file(folder.text());
            appendPathComponent(file, name.text());
            PresetMenu* menu = slotMenu(i);
            if (pathExists(file.text())) {
                // The menu is listed afresh before the selection, so a file added since the last
                // listing can be found by its path.
                menu->rebuild(true);
                shown = menu->selectByPath(file);
                menu->setFixedLabel(nullptr);
                choosers_[i]->setDirty(true);
            }
        }
        if (!shown)
            showEmpty(i);
    }
}

void WaveformBundlePresetsPane::notifyShape()
{
    if (!engine_)
        return;
    // Each voice's parameters are 422 apart in the engine, so voice 2 reads parameter 865. The
    // value is set before the owner is called, because the owner gets nothing but the control
    // itself.
    shapeSender_->setValue(engine_->getParameter(422 * voice_ + 21));
    if (owner_)
        owner_->valueChanged(nullptr, shapeSender_);
}

void WaveformBundlePresetsPane::clearDisplay(bool clearFirst)
{
    // When clearFirst is false the engine keeps its names, and refreshSlots can bring the display
    // back from them.
    if (clearFirst)
        clearEngineWaveforms(0);
    emptyDisplay();
}

void WaveformBundlePresetsPane::rescanSlots()
{
    for (int i = 0; i < kSlots; ++i) {
        PresetMenu* menu = slotMenu(i);
        SimpleString current;
        // The selection is remembered by path, not by index, because a fresh listing can move
        // entries. It has to be read before the rebuild; a file that has gone leaves the slot
        // showing empty.
        const bool had = !slotShowsEmpty(i) && menu->getCurrentPath(current);
        menu->rebuild(true);
        if (!had || !menu->selectByPath(current))
            showEmpty(i);
    }
}

void WaveformBundlePresetsPane::suggestedArchivePath(SimpleString& out)
{
    const SimpleString& last = rememberedArchivePath();
    // A remembered path shorter than two characters counts as none.
    if (last.length() >= 2) {
        out.assign(last.text());
        return;
    }
    out.assign("");
    if (engine_)
        engine_->getBundleArchiveFolder(out);
    // The parents are made first so that the folder itself can then be created inside them.
    makeParentFolders(out.text(), 3);
    makeFolder(out.text());
    appendPathComponent(out, "Unnamed");
}

void WaveformBundlePresetsPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (!control)
        return;
    if (control == clearButton_) {
        clearEngineWaveforms(0);
        emptyDisplay();
        notifyShape();
        // Returns before the general call at the end, so for Clear the owner hears of the shape
        // value and not of the button.
        return;
    }
    if (control == archiveButton_) {
        SimpleString start;
        suggestedArchivePath(start);
        SimpleString chosen;
        FileChooser chooser(getFrame());
        if (chooser.chooseSaveFile(chosen, kArchiveExtension, &start, "Save bundle archive ", 0)) {
            saveBundleArchive(chosen.text());
            // The path is kept whether or not the archive could be written, so the next attempt
            // proposes the same place.
            rememberedArchivePath().assign(chosen.text());
        }
    }
    for (int i = 0; i < kSlots; ++i) {
        if (control == knobs_[i]) {
            notifyShape();
            break;
        }
        // The sender may be the chooser or the menu inside it, and both mean the same slot.
        if (control == choosers_[i] || control == choosers_[i]->getMenu()) {
            // The bundle ends before a slot set to nothing.
            if (slotMenu(i)->getSelectedIndex() == 0) {
                // Setting slot 4 to empty clears the engine's names from place 4 on and shows
                // slots 5 to 15 as empty. Slot 4 itself already shows the empty entry.
                clearEngineWaveforms(i);
                for (int k = i + 1; k < kSlots; ++k)
                    showEmpty(k);
            }
            break;
        }
    }
    if (owner_)
        owner_->valueChanged(context, control);
}

void WaveformBundlePresetsPane::setParameter(std::int32_t index, float value)
{
    if (index == base_) {
        if (isContentShown()) {
            // The slots are emptied for any value of this parameter and filled again just for the
            // bundle type, so another type shows no waveforms.
            emptyDisplay();
            if (parameterValueToIndex(value) == kBundleTypeStep)
                refreshSlots();
        }
    } else if (index >= base_ + 62 && index < base_ + 62 + kSlots) {
        // Compared before the base class gets the new value, while the knob can still tell the old
        // one. A move from 0.5 to 0.5005 is too small to count.
        if (std::fabs(knobs_[index - base_ - 62]->getValue() - value) >= 0.001f)
            notifyShape();
    }
    TwoPagePane::setParameter(index, value);
}

bool WaveformBundlePresetsPane::writeBundleList(const char* path, const StringList& names)
{
    if (!path)
        return false;
    SimpleString text;
    {
        // The document writes into text, so the inner scope ends its life before text is read for
        // the file.
        XmlDocument document(&text);
        XmlElement writer;
        document.beginWriting(writer);
        writer.openTag("WaveformBundle");
        char key[24];
        for (int k = 0; k < names.count(); ++k) {
            // The line break puts each attribute on a line of its own. XML treats it as white
            // space between attributes, so readBundleNames finds the plain key wf0.
            std::snprintf(key, sizeof key, "\nwf%d", k);
            writer.writeAttribute(key, names.textAt(k));
        }
        writer.endAttributes();
        writer.closeTag("WaveformBundle");
        document.close();
    }
    FileWriter out(path);
    FILE* file = out.open("wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.text(), 1, text.length(), file) == std::size_t(text.length());
    // close comes first in the expression so that the file is closed even after a short write. A
    // failure of either one gives false.
    return out.close() && written;
}

int WaveformBundlePresetsPane::saveBundleArchive(const char* path)
{
    if (!engine_ || !path || !*path)
        return 0;
    std::unique_ptr<SimpleString> folder(parentFolder(path));
    std::unique_ptr<SimpleString> bare(pathWithoutExtension(path));
    if (!folder || !bare || bare->isEmpty())
        return 0;
    // The files are gathered in a folder of their own that nothing else uses, named as
    // the archive is to be named; a folder of that name beside the archive stays as it is.
    SimpleString scratch;
    temporaryPath(scratch, "BundleArchive.XXXXXX");
    // mkdtemp replaces the X characters in place, so it needs a writable copy of the path that
    // ends in them.
    std::string scratchText(scratch.text());
    if (!mkdtemp(scratchText.data())) {
        notice("Archiving failed: unable to pack. cannot make a work folder");
        return 0;
    }
    SimpleString work(scratchText.c_str());
    appendPathComponent(work, bare->text());
    makeFolder(work.text());

    StringList names;
    SimpleString failure;
    // Ends at the first empty slot or the first failure. Names are added in slot order, so name k
    // becomes attribute wf<k> in the list.
    for (int i = 0; i < kSlots && failure.isEmpty(); ++i) {
        SimpleString source;
        if (slotShowsEmpty(i) || !slotMenu(i)->getCurrentPath(source))
            break;
        // The archive is flat: a waveform from a subfolder is stored and listed under its file
        // name alone.
        const std::string name = bundleLastComponent(source.text());
        SimpleString target(work.text());
        appendPathComponent(target, name.c_str());
        int written = 0;
        // A knob at 0.5 writes the frames the engine holds, while one at 0 copies the file from
        // disk. A shaped slot without a loaded waveform leaves written at 0 and ends the archive
        // with a failure.
        if (knobs_[i]->getValue() >= kShapedKnob) {
            TableWaveform* waveform = engine_->getLoadedWaveform(voice_, i);
            FileWriter writer(target.text());
            written = waveform ? waveform->writeFrames(writer) : 0;
        } else {
            written = copyFile(source.text(), target.text(), 1);
        }
        if (!written)
            failure.appendFormat("cannot write %s", name.c_str());
        names.addCString(name.c_str());
    }
    if (failure.isEmpty()) {
        SimpleString list(work.text());
        SimpleString listName(kBundleListName);
        listName.append(".");
        listName.append(kBundleListExtension);
        appendPathComponent(list, listName.text());
        if (!writeBundleList(list.text(), names))
            failure.assign("cannot write the waveform list");
    }
    // Starts as a failure, because packFolder answers 0 for success. A problem while gathering
    // skips the packing and reaches the same notice below.
    int packed = 1;
    SimpleString messages;
    if (failure.isEmpty()) {
        setArrowCursor();
        packed = packFolder(work.text(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 3, folder->text(), 0,
                            &messages, 1);
        restoreArrowCursor();
        failure.assign(messages.text());
    }
    if (packed != 0) {
        SimpleString text("Archiving failed: unable to pack. ");
        text.append(failure);
        notice(text.text());
        logMessage("Bundle archive %s not written; its files stay in %s", path, work.text());
    } else {
        // Removes the whole temporary folder, including the work folder inside it.
        deleteFolder(scratchText.c_str(), 0);
    }
    rescanSlots();
    // Turns packFolder's 0 for success into this method's 1, which savePreset tests.
    return packed == 0 ? 1 : 0;
}
