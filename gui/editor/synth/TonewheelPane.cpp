/*
 * Builds the controls of an organ's tonewheel section, saves and loads its presets through the
 * engine, and fills a grid of drawbar icons from a text file. Control changes are not handled here
 * but passed to the owner, and after a preset load the pane uses the same path to ask for its
 * parameters to be read again. The registration file lies in the preset menu's root folder, so the
 * menu and the icons must exist before it is loaded. Its reader and writer share one lock across
 * all panes of the process.
 */
#include "TonewheelPane.h"

#include "BitmapButtons.h"
#include "EditorBitmaps.h"
#include "EngineObservers.h"
#include "ImageControl.h"
#include "IntArray.h"
#include "LabelledComposites.h"
#include "OrganSettings.h"
#include "DiagnosticsLog.h"
#include "PathTexts.h"
#include "PluginEditorBase.h"
#include "RhEngine.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "ToolkitResources.h"
#include "UndoManager.h"
#include "XmlDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// One file for every pane of the process: a pane reading it never meets another
// writing it half-way.
std::mutex& drawbarPresetsMutex()
{
    // Made at the first call, which the language guards against two threads, so no order of static
    // set-up matters.
    static std::mutex mutex;
    return mutex;
}

const kit::Color kTonewheelPanelGrey(0x46, 0x49, 0x56, 0xff);
const kit::Color kTonewheelBlack(0, 0, 0, 0xff);
const kit::Color kTonewheelIconColour(0xc8, 0xc8, 0xc8, 0xff);

// The organ block bound to a first engine index: its keyed parameters as attributes of
// the preset's root, which the preset writer itself ends.
class OrganPresetBlock : public XmlSerializable {
public:
    int serializeXml(XmlElement& element, int first, int writing, RhEngine* engine) override
    {
        // Names and base index are set before the loop that uses them. The writing flag is only
        // passed through, so saving and loading visit the same parameters in the same order.
        organ_.defineNames();
        organ_.setBaseIndex(first);
        for (int i = 0; i < OrganSettings::kParameterCount; ++i)
            organ_.serializeParameter(element, engine, i, writing);
        return 1;
    }

private:
    OrganSettings organ_;
};

class TonewheelStandardRandom : public RegistrationRandom {
public:
    std::int32_t next() override { return std::rand(); }
};

int tonewheelClampedBar(int value) { return std::clamp(value, 0, 8); }

} // namespace

// Returns how many lines were taken, also counting empty or short ones. Bars a line does not give
// keep the values the caller put in out, and loadDrawbarPresets relies on this for its defaults.
// The text "888 0000 00" sets three bars to 8 and six to 0.
int parseDrawbarRegistrations(const char* text, std::size_t size, DrawbarRegistration* out, int count)
{
    if (!text || !out)
        return 0;
    std::size_t at = 0;
    int line = 0;
    while (line < count && at < size) {
        // The line's first 63 characters; the rest of a longer line is skipped.
        std::size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        const std::size_t usable = std::min<std::size_t>(end - at, 63);
        std::size_t p = at;
        const std::size_t stop = at + usable;
        for (int bar = 0; bar < 9; ++bar) {
            while (p < stop && text[p] == ' ')
                ++p;
            // A carriage return ends the bars, so files with either kind of line end read alike.
            if (p >= stop || text[p] == '\r' || text[p] == '\0')
                break;
            // One character is one bar. The unsigned cast keeps bytes above 127 from turning
            // negative, and the clamp takes in the rest: '9' and 'A' become 8, '-' becomes 0.
            out[line].bars[bar] = tonewheelClampedBar(static_cast<unsigned char>(text[p]) - '0');
            ++p;
        }
        ++line;
        // Steps over the line end. A last line without one leaves at equal to size, which ends the
        // loop.
        at = end < size ? end + 1 : end;
    }
    return line;
}

TonewheelPane::TonewheelPane(std::int32_t x, std::int32_t y, std::int32_t paneId, GOControlListener* owner,
                             RhEngine* engine, std::int32_t presetBase, std::int32_t kept, kit::Bitmap* background,
                             kit::Bitmap* powerBitmap, RegistrationRandom* random)
    : GOPane(owner, paneId), engine_(engine), presetBase_(presetBase), kept_(kept), random_(random)
{
    // The parameter controls below carry P plus a fixed offset as their tag, so a changed offset
    // ties a control to another parameter.
    const std::int32_t P = paneId;
    if (background) {
        setBackground(background, x, y);
    } else {
        struct Panel {
            int dx, dy, w, h;
        };
        static const Panel kPanels[5] = {
            {0, 0, 800, 400}, {7, 8, 116, 384}, {517, 78, 123, 314}, {659, -45, 135, 437}, {152, 337, 333, 58}};
        // Stand in for the background picture: a black ground and four grey panels. They take no
        // mouse, so that presses go to the controls.
        for (int i = 0; i < 5; ++i) {
            const Panel& p = kPanels[i];
            auto* panel = new TextLabel(x + p.dx, y + p.dy, p.w, p.h, nullptr, 0, -1, 0);
            panel->setBackColor(i == 0 ? kTonewheelBlack : kTonewheelPanelGrey);
            panel->setMouseEnabled(false);
            panels_[i] = panel;
            addView(panel);
        }
    }

    power_ = new ToggleButton(x + 329, y + 91, this, P + 26, powerBitmap ? powerBitmap : getBitmap(-1));
    addControl(power_);
    auto* title = new FittedTextLabel(x + 359, y + 88, "TONEWHEEL", kit::kWhite, 160, 22);
    title->setHoriAlign(1);
    title->setFont(boldFont14);
    title->setMouseEnabled(false);
    addView(title);

    // The factory tonewheel presets and the user's beside them.
    SimpleString folder;
    if (engine_)
        engine_->getDataFolder(folder);
    for (const char* part : {"Settings Library", "Presets", "Factory", "Tonewheel"})
        appendPathComponent(folder, part);
    presetMenu_ = new ProtectedPresetMenu(x + 138, y + 91, this, this, folder, SimpleString(kPresetExtension), true,
                                          true, true, "Tonewheel", true, kPresetTag, 40);
    presetMenu_->setViewSize(kit::Rect(x + 138, y + 91, x + 138 + 170, y + 91 + 25), true);
    presetMenu_->setMouseableArea(presetMenu_->getViewSize());
    // Clears just the bit that hides the menu's text and keeps the other style bits.
    presetMenu_->setStyle(presetMenu_->getStyle() & ~kit::kNoTextStyle);
    presetMenu_->setFontColor(kit::kWhite);
    addControl(presetMenu_);

    KnobArguments velocityKnob;
    velocityKnob.film = getBitmap(5022);
    addControl(new LabelledKnob(x + 200, y + 337, this, P + 179, velocityKnob, 120, 30, "Velocity Sensitivity", 0));

    // Kept in a member, like the vibrato switch, because loadPresetFile sets both and sends them
    // on by hand.
    leslieOn_ = new LabelledToggleButton(x + 56, y + 344, this, P + 45, getBitmap(6040), 100, 30, "Leslie", 0);
    leslieOn_->caption->setFont(boldFont11);
    addControl(leslieOn_);
    KnobArguments smallKnob;
    smallKnob.film = getBitmap(6015);
    static const char* const kLeslieTexts[7] = {"Mix",       "Bass Speed", "Balance", "Treble Speed",
                                                "Crossover", "Depth",      "Reverb"};
    // The order of the texts is the order of the tags: offsets 251 to 257, placed 40 pixels apart
    // from y + 60 to y + 300. Moving a text in the list puts it on another parameter.
    for (int i = 0; i < 7; ++i)
        addControl(new LabelledKnob(x + 53, y + 60 + 40 * i, this, P + 251 + i, smallKnob, 120, 30, kLeslieTexts[i],
                                    -7));
    addControl(new LabelledToggleButton(x + 323, y + 354, this, P + 57, getBitmap(6040), 100, 30, "Foldback", 0));
    vibratoOn_ = new LabelledToggleButton(x + 569, y + 341, this, P + 46, getBitmap(6040), 100, 30, "Vibrato", 0);
    vibratoOn_->caption->setFont(boldFont11);
    addControl(vibratoOn_);
    addControl(new LabelledKnob(x + 572, y + 200, this, P + 234, smallKnob, 120, 30, "Vibrato Mix", -7));
    addControl(new LabelledKnob(x + 572, y + 240, this, P + 236, smallKnob, 120, 30, "Vibrato Depth", -7));
    addControl(new LabelledKnob(x + 572, y + 280, this, P + 235, smallKnob, 120, 30, "Vibrato Speed", -7));
    // Made like its neighbours but never shown: the organ has no such setting to edit.
    vibratoComplexity_ = new LabelledKnob(x + 572, y + 320, this, P + 238, smallKnob, 120, 30, "Vibrato Complexity",
                                          -7);

    SliderArguments handle;
    handle.handle = getBitmap(6087);
    static const char* const kFootages[9] = {"16", "5 1/3", "8", "4", "2 2/3", "2", "1 3/5", "1 1/3", "1"};
    // The nine bars take offsets 32 to 40. The two pedal bars after them sit at indices 9 and 10
    // with offsets 42 and 43, so 41 is left out and the index alone does not give the tag.
    for (int j = 0; j < 9; ++j) {
        drawbars_[j] = new LabelledVertSlider(x + 140 + 30 * j, y + 93, this, P + 32 + j, handle, 30, 14, kFootages[j], 0);
        addControl(drawbars_[j]);
    }
    drawbars_[9] = new LabelledVertSlider(x + 447, y + 93, this, P + 42, handle, 100, 14, ".         Pedals", 0);
    addControl(drawbars_[9]);
    drawbars_[10] = new LabelledVertSlider(x + 477, y + 93, this, P + 43, handle, 100, 14, "", 0);
    addControl(drawbars_[10]);

    auto* percussion =
        new LabelledToggleButton(x + 717, y + 350, this, P + 48, getBitmap(6040), 100, 30, "Percussion", -5);
    percussion->caption->setFont(boldFont11);
    addControl(percussion);
    struct Choice {
        int dy;
        int offset;
        const char* caption;
        const char* first;
        const char* second;
    };
    // The offsets are listed because they do not run on: 49, 50 and 51 are followed by 59.
    static const Choice kChoices[4] = {{-20, 49, "P. Volume", "Normal", "Soft"},
                                       {45, 50, "P. Decay", "Slow", "Fast"},
                                       {110, 51, "P. Harmonic", "2nd", "3rd"},
                                       {175, 59, "P. Legato", "All notes", "Only 1st"}};
    for (int c = 0; c < 4; ++c) {
        StringList entries;
        entries.addCString(kChoices[c].first);
        entries.addCString(kChoices[c].second);
        percussionChoices_[c] = new LabelledTextChoice(x + 688, y + kChoices[c].dy, 100, 30, this, P + kChoices[c].offset,
                                                       -1, &entries, false, getBitmap(6040), 0, kit::kWhite,
                                                       kit::kWhite, 0, boldFont12, boldFont12, 0, 150, 20,
                                                       kChoices[c].caption, 0);
        addControl(percussionChoices_[c]);
    }
    addControl(new LabelledToggleButton(x + 717, y + 240, this, P + 60, getBitmap(6040), 100, 30, "Damp drawbars", -5));
    addControl(new LabelledToggleButton(x + 717, y + 305, this, P + 58, getBitmap(6040), 100, 30, "Mute 9th drawbar", -5));

    // Off-view holders of four values the pane keeps in step without showing them.
    for (std::int32_t offset : {233, 232, 250, 249}) {
        auto* holder = new WhiteTextLabel(-99, -99, this, 30, 30);
        holder->setTag(P + offset);
        holder->setVisible(false);
        addControl(holder);
    }

    for (int k = 0; k < kIconCount; ++k) {
        // Eleven icons to a row: icon 13 is in column 2 of row 1, at x + 198 and y + 309.
        icons_[k] = new DrawbarPresetButton(x + 148 + 25 * (k % 11), y + 284 + 25 * (k / 11), kTonewheelIconColour, this);
        addControl(icons_[k]);
    }
    // Comes last, since it takes the folder from the preset menu and writes into the icons.
    loadDrawbarPresets();
}

TonewheelPane::~TonewheelPane()
{
    deleteOwnedViews();
    // It was never added to the pane, so deleteOwnedViews does not reach it and its reference is
    // dropped here.
    if (vibratoComplexity_)
        vibratoComplexity_->forget();
}

void TonewheelPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    if (owner_)
        owner_->valueChanged(context, control);
}

void TonewheelPane::notifySubPanes(std::int32_t code)
{
    // The menu goes back to its prompt whatever the code is, before the sub-panes hear of it.
    if (presetMenu_)
        presetMenu_->resetToPrompt();
    GOPane::notifySubPanes(code);
}

bool TonewheelPane::savePresetFile(const char* path)
{
    if (!engine_ || !path)
        return false;
    OrganPresetBlock block;
    // Saving uses the same index and root name as loadPresetFile. The two must stay equal, or
    // saved files no longer load.
    return engine_->saveXmlPresetFile(&block, presetBase_ + kOrganOffset, path, kPresetRoot) != 0;
}

void TonewheelPane::loadPresetFile(const char* path, std::int32_t tag)
{
    if (!engine_)
        return;
    UndoManager* undo = engine_->getUndoManager();
    // True only if this call is the one to suspend undo. When undo is already suspended, no step
    // is recorded and the resume below is left to whoever suspended it.
    const bool suspended = undo && !undo->isSuspended();
    if (suspended) {
        // Recorded before anything changes. The suspension that follows keeps the load's own
        // parameter changes from adding steps, so one undo takes back the whole preset.
        undo->recordStep(tag == kPresetTag ? "Tonewheel Preset" : "Tonewheel", engine_, engine_->getPartNumber(), -1,
                         0, 0);
        undo->suspend(kUndoToken);
    }
    if (tag == kPresetTag && path) {
        updateParameterIndex(true);
        OrganPresetBlock block;
        // A preset read is no patch load: the engine's load flags stay as they were.
        const std::uint32_t flags = engine_->getLoadFlags();
        const int read = engine_->loadXmlPresetFile(&block, presetBase_ + kOrganOffset, path, kPresetRoot);
        engine_->setLoadFlags(flags);
        // A failed read is only logged. The lines below still run and then show the values the
        // engine has at that point.
        if (!read)
            logMessage("Tonewheel preset %s not read: no \"%s\" document", path, kPresetRoot);
        // The two switches are set from the engine and sent to the owner one by one, ahead of the
        // general refresh.
        vibratoOn_->setValue(engine_->getParameter(presetBase_ + kVibratoOffset));
        valueChanged(nullptr, vibratoOn_);
        leslieOn_->setValue(engine_->getParameter(presetBase_ + kLeslieOffset));
        valueChanged(nullptr, leslieOn_);
        // Set only while the request is under way, so code called from within it can tell a preset
        // load from other refreshes.
        loading_ = 1;
        sendOrganRefresh();
        loading_ = 0;
    }
    // Uses the token given to suspend, and only if this call did suspend.
    if (suspended)
        undo->resume(kUndoToken);
}

void TonewheelPane::sendOrganRefresh()
{
    // The editor reads the listed parameters back at its next update, after this call
    // has returned: the list outlives every pane (one process-wide union of the organ
    // tags of all panes, filled on the main thread).
    static IntArray organTags;
    // addUnique keeps the list from growing with each load. As the panes share it, a request can
    // also name the tags of other panes.
    for (int k = 0; k < OrganSettings::kParameterCount; ++k)
        organTags.addUnique(paneId_ + kOrganOffset + k);
    // The request is a local and ends with this call; only the list it points to lives on.
    HiddenControl request(kRefreshTag, 0.0f);
    request.setAttributePointer(kRefreshAttribute, this);
    request.setAttributePointer(PluginEditorBase::kParameterListAttribute, &organTags);
    valueChanged(nullptr, &request);
}

bool TonewheelPane::savePreset(const SimpleString& path, std::int32_t)
{
    // A failed write is reported to the user's side here, while savePresetFile itself only returns
    // false.
    if (savePresetFile(path.text()))
        return true;
    reportPresetNotWritten(path.text());
    return false;
}

void TonewheelPane::loadPreset(const SimpleString& path, std::int32_t kind)
{
    loadPresetFile(path.text(), kind);
}

void TonewheelPane::registrationFilePath(SimpleString& out) const
{
    // Reader and writer both take their path from here, so they meet in the same file. Without a
    // menu the folder is empty.
    out.assign(presetMenu_ ? presetMenu_->getRootFolder().text() : "");
    appendPathComponent(out, kRegistrationFile);
}

void TonewheelPane::loadDrawbarPresets()
{
    std::lock_guard<std::mutex> guard(drawbarPresetsMutex());
    TonewheelStandardRandom standard;
    // The standard source is declared outside the choice, so the reference stays valid to the end
    // of the method.
    RegistrationRandom& random = random_ ? *random_ : standard;
    DrawbarRegistration registrations[kIconCount];
    // Every bar gets a random value first, and the file then overwrites what it holds. A missing
    // file or a short line so leaves random bars. A draw of 1073741824 gives 4.5, cut to 4; the
    // largest, 2147483647, gives 9 and is clamped to 8.
    for (DrawbarRegistration& r : registrations)
        for (std::int32_t& bar : r.bars)
            bar = tonewheelClampedBar(int(double(random.next()) * 9.0 / 2147483647.0));

    SimpleString path;
    registrationFilePath(path);
    if (FILE* file = std::fopen(path.text(), "rb")) {
        // Only the first 63 characters of each of the first 22 lines count: a line
        // of any length, or a file of any size, is read through without being kept.
        std::string text;
        int lines = 0;
        int column = 0;
        int c = 0;
        // The line count is tested first, so nothing is read after the last line needed. c is an
        // int because EOF must differ from every byte.
        while (lines < kIconCount && (c = std::fgetc(file)) != EOF) {
            // Line ends are kept even after a line that was cut, or the parser would give the
            // following lines to the wrong icons.
            if (c == '\n') {
                text.push_back('\n');
                ++lines;
                column = 0;
            } else if (column < 63) {
                text.push_back(char(c));
                ++column;
            }
        }
        std::fclose(file);
        parseDrawbarRegistrations(text.data(), text.size(), registrations, kIconCount);
    }
    for (int k = 0; k < kIconCount; ++k) {
        for (int bar = 0; bar < 9; ++bar)
            icons_[k]->setSetting(bar, registrations[k].bars[bar]);
        // The icons are marked for redraw after all nine bars are set.
        icons_[k]->setDirty(true);
    }
}

bool TonewheelPane::saveDrawbarPresets()
{
    std::lock_guard<std::mutex> guard(drawbarPresetsMutex());
    SimpleString folder(presetMenu_ ? presetMenu_->getRootFolder().text() : "");
    // A folder name under five characters is not taken as a real place, and the call fails before
    // any file is opened.
    if (folder.length() < 5)
        return false;
    SimpleString path;
    registrationFilePath(path);
    FILE* file = std::fopen(path.text(), "w");
    if (!file)
        return false;
    bool ok = true;
    for (int k = 0; k < kIconCount; ++k) {
        int b[9];
        // The clamp to 0 to 8 also keeps each bar to one digit, which the parser needs as it reads
        // one character per bar.
        for (int bar = 0; bar < 9; ++bar)
            b[bar] = tonewheelClampedBar(icons_[k]->getSetting(bar));
        // The write stands before ok in the test, so the remaining lines are still written after
        // one has failed. The spaces are for readers; the parser skips them.
        ok = std::fprintf(file, "%d%d%d %d%d%d%d %d%d\n", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]) > 0 &&
             ok;
    }
    // fclose comes first so that it runs even when a line failed. Buffered text may reach the disk
    // only here, so its result counts as well.
    return std::fclose(file) == 0 && ok;
}
