/*
 * Lays out a tabbed pane for imports and packing and turns its button clicks into work. A click
 * reaches valueChanged, which finds the button, has a source chosen where one is needed, and hands
 * over to ConversionDriver, the packing functions or a part editor. The sublayer menus and the
 * start button sit on the pane itself, so showPage must show or hide them as pages change.
 * Controls are added through place, whose list the destructor walks backwards to take them down.
 */
#include "MultichannelImportPane.h"

#include "Alerts.h"
#include "ConversionDriver.h"
#include "DadudOzuduv.h"
#include "FontsByName.h"
#include "Frame.h"
#include "LibraryPacking.h"
#include "MasterPane.h"
#include "PartEditor.h"
#include "PreferenceStore.h"
#include "SampleDatabaseWithSpigots.h"
#include "StringList.h"
#include "StyledLabels.h"
#include "TextLabel.h"
#include "ToolkitConversionDialogs.h"
#include "ToolkitResources.h"
#include "VexoProduct.h"

#include <cstdio>
#include <cstring>

namespace {

const kit::Color kImportTabColour(40, 40, 40, 255);
const kit::Color kImportChosenTabColour(110, 110, 110, 255);
const kit::Color kImportBoxColour(30, 30, 30, 255);
const kit::Color kImportButtonBack(70, 70, 70, 255);
const kit::Color kImportButtonOn(200, 200, 200, 255);

// The constructor gives title p to page p, so this order must follow that of the page views.
const char* const kImportPageTitles[] = {"Basic Import (no RRs)", "Separate Audio Import", "Multichannel Import",
                                         "Packing", "Raw WAV/AIF import"};

// The library the patch-library conversion rewrites, and the extension its
// patches get.
const char kConvertedPatchLibrary[] = "Lumiver Library";
const char kConvertedPatchExtension[] = "prt_lmv";

// A backdrop for other controls: it ignores the mouse, so that it does not take clicks meant for
// them.
TextLabel* makeImportBox(double x, double y, double width, double height)
{
    auto* box = new TextLabel(x, y, width, height, nullptr, 0.0f, -1, 1);
    box->setBackColor(kImportBoxColour);
    box->setFrameColor(kit::kBlack);
    box->setMouseEnabled(false);
    return box;
}

// The text each menu shows, in menu order.
void selectedImportMenuTexts(const std::vector<PopupMenu*>& menus, StringList& out)
{
    for (PopupMenu* menu : menus) {
        SimpleString text;
        menu->getSelectedText(text);
        out.addCString(text.text());
    }
}

} // namespace

// Builds all the controls once: the backdrop, the pages, then what lies on them and on the pane
// itself. Later page changes only alter what is visible.
MultichannelImportPane::MultichannelImportPane(std::int32_t x, std::int32_t y, GOControlListener* owner,
                                               DadudOzuduv* master, MasterPane* host, void* third, bool showPacking)
    : TabPane(5, x, y, 160, 28, 0, 0, owner, -1, 0, 0, false, kImportTabColour, kImportChosenTabColour, boldFont12,
              false, false, -1, 0),
      master_(master),
      host_(host),
      third_(third),
      buttons_(size_t(kButtonCount), nullptr)
{
    // Pages go above the pane's own controls, which sit outside every page's
    // controls, so that both take their clicks.
    insertBehind_ = 0;
    setViewSize(kit::Rect(x, y, x + 800, y + 500));
    place(nullptr, makeImportBox(x, y, 800, 500));

    for (int p = 0; p < 4; ++p) {
        auto* page = new GOPane(this, -1);
        pageViews_.push_back(page);
    }
    // The raw import's page: its button only.
    pageViews_.push_back(new GOPane(this, -1));
    // Pages are added in the order of pageViews_, so one index serves for the tab, its title and
    // its view.
    for (size_t p = 0; p < pageViews_.size(); ++p)
        addPage(pageViews_[p], kImportPageTitles[p]);

    // Multichannel page: the channel menus, each on its own item unless one was stored.
    GOPane* multichannel = pageViews_[kMultichannelPage];
    place(multichannel, makeImportBox(x + 370, y + 60, 350, 280));
    FittedTextLabel* title = new FittedTextLabel(x + 380, y + 70, " MULTI CHANNEL INPUT MAPPING", kit::kWhite);
    place(multichannel, title);
    StringList channelItems;
    importChannelMenuItems(channelItems);
    char text[32];
    // The rows are 30 apart from y + 90, so the eighth menu starts at y + 300, inside the box that
    // ends at y + 340.
    for (int i = 0; i < kImportChannelMenus; ++i) {
        std::snprintf(text, sizeof text, "Channel %d", i + 1);
        channelLabels_.push_back(addLabel(multichannel, x + 390, y + 93 + 30 * i, text));
        auto* menu = new PopupMenu(x + 490, y + 90 + 30 * i, this, -1, false, false, 0, 200);
        resizeControl(menu, 200, 25);
        for (int k = 0; k < channelItems.count(); ++k)
            menu->addEntry(channelItems.textAt(k));
        // The entries must be in place before one is selected. With nothing stored, the third menu
        // (i = 2) shows item 2, "Sublayer 2 L (or mono)".
        menu->selectIndex(importChannelMenuChoice(i));
        place(multichannel, menu);
        channelMenus_.push_back(menu);
    }

    // Separate and Multichannel: the sublayer tags, on the pane and shown with those pages.
    sublayerLabels_.push_back(addLabel(nullptr, x + 70, y + 70, "SUB-LAYER TAGS"));
    for (int j = 0; j < kImportSublayerMenus; ++j) {
        std::snprintf(text, sizeof text, "Sublayer %d", j + 1);
        sublayerLabels_.push_back(addLabel(nullptr, x + 90, y + 90 + 30 * j, text));
        auto* menu = new PopupMenu(x + 200, y + 90 + 30 * j, this, -1, false, false, 0, 120);
        resizeControl(menu, 120, 25);
        // Without an index the list holds "(not used)", "DI", "Mic" and "Amp". Only the first is
        // used, so that the menu has an item to select before fillSublayerMenu puts in the real
        // list.
        StringList items;
        importSublayerMenuItems(nullptr, items);
        menu->addEntry(items.textAt(0));  // "(not used)"; filled when opened
        menu->selectIndex(0);
        menu->setOwnerData(this);
        place(nullptr, menu);
        sublayerMenus_.push_back(menu);
    }

    // A null page puts this button on the pane itself, since three pages share it; the batch
    // buttons below belong to one page each.
    addButton(nullptr, kStartImport, x + 300, y + 400, 200, 30, "Click to start import");
    addButton(pageViews_[kBasicPage], kOrigBatch, x + 300, y + 440, 200, 30, "Click to start Orig BATCH import");
    addButton(pageViews_[kSeparatePage], kSepBatch, x + 285, y + 440, 230, 30,
              "Click to start Sing/Sep BATCH import");
    addButton(pageViews_[kRawImportPage], kRawImport, x + 300, y + 440, 250, 30,
              "Click to import AIF/WAV file or folder");
    GOPane* packing = pageViews_[kPackingPage];
    addButton(packing, kConvertPatches, x + 310, y + 320, 430, 15,
              "Convert Lumiver patch library from Halvora format to Lumiver format");
    // Without packing, the slots of kPackFolder and kUnpack stay null, so valueChanged can never
    // match them. The patch conversion button above is there in either case.
    if (showPacking) {
        addButton(packing, kPackFolder, x + 280, y + 220, 200, 30, "Pack folder");
        addLabel(packing, x + 310, y + 142, "Compress Audio");
        // This control has no slot in buttons_, so changing it starts nothing; packChosenFolder
        // reads its value when packing begins.
        compress_ = new StyledTextLabel(x + 410, y + 140, 100, 20, this, 0.0f, -1, true, false, false, kit::kBlack,
                                        kit::kWhite, kit::kBlack, kit::kWhite, kImportButtonOn, kImportButtonBack,
                                        false, 1);
        compress_->setDefaultColors();
        compress_->setText("Compress");
        place(packing, compress_);
        // An archive packed here is unpacked by the software's developers; the
        // button says so rather than leave the sound designer guessing.
        addButton(packing, kUnpack, x + 280, y + 260, 200, 30, "Unpack DB archive");
    }

    // Comes last because showPage sets the visibility of the shared labels, menus and start
    // button, which must exist by then.
    showPage(kSeparatePage, false);
}

// Stores the menu choices, then takes down the controls, then the pages. The order matters: the
// choices are read from the menus, and removing a control calls into the page that holds it.
MultichannelImportPane::~MultichannelImportPane()
{
    int channelChoices[kImportChannelMenus];
    int sublayerChoices[kImportSublayerMenus];
    for (int i = 0; i < kImportChannelMenus; ++i)
        channelChoices[i] = channelMenus_[size_t(i)]->getSelectedIndex();
    for (int j = 0; j < kImportSublayerMenus; ++j)
        sublayerChoices[j] = sublayerMenus_[size_t(j)]->getSelectedIndex();
    storeImportMenuChoices(channelChoices, kImportChannelMenus, sublayerChoices, kImportSublayerMenus);

    // A null page in an entry stands for the pane itself, as in place. Each control leaves its
    // pane before it is forgotten, the last one added going first.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        GOPane* pane = it->first ? it->first : this;
        pane->removeOwnedView(it->second, false);
        it->second->forget();
    }
    made_.clear();
    // The pages can go now that none of the controls recorded in made_ is on them.
    for (GOPane* page : pageViews_) {
        GOPane::removeSubPane(page, true);
        page->forget();
    }
    pageViews_.clear();
    pages_.clear();
}

// Adds the control to the page, or to the pane when page is null, and records the pair for the
// destructor. A control added in another way would be missed by the destructor's loop.
void MultichannelImportPane::place(GOPane* page, kit::Control* control)
{
    (page ? page : static_cast<GOPane*>(this))->addControl(control);
    made_.emplace_back(page, control);
}

TextLabel* MultichannelImportPane::addLabel(GOPane* page, double x, double y, const char* text)
{
    auto* label = new FittedTextLabel(x, y, text, kit::kWhite);
    label->setText(text);
    label->setMouseEnabled(false);
    place(page, label);
    return label;
}

// The slot in buttons_ is how valueChanged recognises the button, so each Button value can serve
// one control only; a second one would replace the first.
StyledTextLabel* MultichannelImportPane::addButton(GOPane* page, Button which, double x, double y, double width,
                                                   double height, const char* text)
{
    auto* button = new StyledTextLabel(x, y, width, height, this, 0.0f, -1, false, false, false, kit::kBlack,
                                       kit::kWhite, kit::kBlack, kit::kWhite, kImportButtonOn, kImportButtonBack,
                                       false, 1);
    button->setDefaultColors();
    button->setText(text);
    place(page, button);
    buttons_[size_t(which)] = button;
    return button;
}

void MultichannelImportPane::showPage(std::int32_t index, bool force)
{
    TabPane::showPage(index, force);
    // Read back after the base call rather than taken from index, so that the shared controls
    // follow the page the base really shows.
    const std::int32_t page = getCurrentPage();
    const bool sublayers = page == kSeparatePage || page == kMultichannelPage;
    for (TextLabel* label : sublayerLabels_)
        label->setVisible(sublayers);
    for (PopupMenu* menu : sublayerMenus_)
        menu->setVisible(sublayers);
    // The slot is null until addButton has filled it, hence the test.
    if (StyledTextLabel* start = buttons_[kStartImport])
        start->setVisible(page == kBasicPage || page == kSeparatePage || page == kMultichannelPage);
    invalid();
}

// Makes the same choice between the master's text and the pane's own as chooseSource does when it
// writes, so a chooser opens at the folder picked last.
const SimpleString& MultichannelImportPane::conversionFolder() const
{
    return master_ ? master_->dcefText() : ownConversionFolder_;
}

// Null without a master; fillSublayerMenu and packChosenFolder test for that before they ask for
// the instrument index.
SampleDatabase* MultichannelImportPane::database() const
{
    return master_ ? master_->sampleDatabase() : nullptr;
}

void MultichannelImportPane::dataFolder(SimpleString& out) const
{
    VexoProduct::getProductDataFolder(out);
}

void MultichannelImportPane::menuMouseDown(PopupMenu* menu, std::int32_t, std::int32_t phase, const kit::Point&)
{
    fillSublayerMenu(menu, phase);
}

// Rebuilds the items of a sublayer menu when it is pressed, so that tags added to the index since
// the last time are offered. Other phases and the channel menus, whose items are fixed, are left
// alone.
void MultichannelImportPane::fillSublayerMenu(PopupMenu* menu, std::int32_t phase)
{
    if (phase != 0)
        return;
    bool ours = false;
    for (PopupMenu* sublayer : sublayerMenus_)
        ours = ours || sublayer == menu;
    if (!ours)
        return;
    SampleDatabase* db = database();
    StringList items;
    // Without a database the menu offers "(not used)" and the three default tags.
    importSublayerMenuItems(db ? db->getInstrumentIndex() : nullptr, items);
    menu->removeAllEntry();
    for (int k = 0; k < items.count(); ++k)
        menu->addEntry(items.textAt(k));
}

// Runs the chooser and, when something was picked, puts the path in chosenPath_ and remembers its
// folder. When the chooser returns nothing, both stay as they were and the caller must not start.
bool MultichannelImportPane::chooseSource(bool folder, const char* title, const char* extension)
{
    FileChooser chooser(getFrame());
    const SimpleString start(conversionFolder().text());
    SimpleString chosen;
    if (!chooser.run(chosen, extension, folder ? 1 : 0, &start, title, nullptr, nullptr))
        return false;
    chosenPath_.assign(&chosen);
    SimpleString newFolder(chosen.text());
    // For a file the folder is what stands before the last slash: "/a/b/c.exs" has it at offset 4,
    // which leaves "/a/b". A chosen folder is kept whole.
    const char* slash = folder ? nullptr : std::strrchr(chosen.text(), '/');
    if (slash) {
        newFolder.assign("");
        newFolder.appendN(chosen.text(), int(slash - chosen.text()));
    }
    if (master_)
        master_->dcefText().assign(&newFolder);
    else
        ownConversionFolder_.assign(&newFolder);
    // Stored in the preferences as well, whether the master or the pane holds the text.
    PreferenceStore::setValue(SimpleString("RhEngine"), SimpleString("DCEF"), newFolder, true);
    return true;
}

// Unused menus drop out and the rest close up: "(not used)", "DI", "(not used)", "Mic" give DI as
// the first sublayer and Mic as the second.
void MultichannelImportPane::collectSublayerTags(StringList& out)
{
    StringList chosen;
    selectedImportMenuTexts(sublayerMenus_, chosen);
    importChosenTexts(chosen, out);
}

// Unlike the sublayer tags, the channels keep their places, since the position in the list says
// which channel is meant.
void MultichannelImportPane::collectChannelAssignments(StringList& out)
{
    StringList chosen;
    selectedImportMenuTexts(channelMenus_, chosen);
    importChannelAssignments(chosen, out);
}

// Hands the tags of the sublayer menus over with the folder, whereas convertExsBatch passes only
// the folder.
int MultichannelImportPane::convertFolderBatch(const SimpleString& folder)
{
    StringList tags;
    collectSublayerTags(tags);
    ToolkitConversionDialogs dialogs(master_, getFrame());
    ConversionDriver driver(dialogs, database());
    return driver.convertFolderBatch(folder, &tags);
}

int MultichannelImportPane::convertExsBatch(const SimpleString& folder)
{
    ToolkitConversionDialogs dialogs(master_, getFrame());
    ConversionDriver driver(dialogs, database());
    return driver.convertExsBatch(folder);
}

// The current page decides the kind of conversion and whether a file or a folder is asked for. The
// driver starts only after chooseSource has set chosenPath_.
void MultichannelImportPane::startImport()
{
    StringList tags;
    collectSublayerTags(tags);
    ToolkitConversionDialogs dialogs(master_, getFrame());
    ConversionDriver driver(dialogs, database());
    switch (getCurrentPage()) {
    case kBasicPage:
        if (chooseSource(false, "Basic import:  Select single EXS file", "exs"))
            driver.startConversion(chosenPath_, ConversionKind::ExsFile, false, nullptr, nullptr);
        break;
    case kSeparatePage:
        if (chooseSource(true, "Single/Separate import: select folder containing EXS files", nullptr))
            driver.startConversion(chosenPath_, ConversionKind::SeparateExsFolder, false, &tags, nullptr);
        break;
    // The only page that passes channel assignments; they are read from the menus after a folder
    // has been chosen.
    case kMultichannelPage:
        if (chooseSource(true, "Multichannel import: select folder containing EXS files", nullptr)) {
            StringList assignments;
            collectChannelAssignments(assignments);
            driver.startConversion(chosenPath_, ConversionKind::MultichannelExsFolder, false, &tags, &assignments);
        }
        break;
    // Reached on the packing and raw import pages, where showPage hides the start button.
    default:
        break;
    }
}

void MultichannelImportPane::importRawAudio()
{
    if (!host_)
        return;
    // Both start at -1, so a host that reports no part leads to part 0. Only the part is used
    // afterwards.
    int part = -1;
    int layer = -1;
    host_->getCurrentPartAndLayer(&part, &layer);
    if (part < 0)
        part = 0;
    // The cast gives null when the part's pane is not a PartEditor, and the click then does
    // nothing.
    if (auto* editor = dynamic_cast<PartEditor*>(host_->getPartPane(part)))
        editor->importAudioFiles(0, 0);
}

// Chooses the folder and collects the three tag indexes; the question and the packing itself are
// left to packLibraryFolder.
void MultichannelImportPane::packChosenFolder()
{
    SimpleString start;
    dataFolder(start);
    SimpleString folder;
    FileChooser chooser(getFrame());
    if (!chooser.run(folder, nullptr, 1, &start, "Select folder", nullptr, nullptr))
        return;
    // Put back before the packing starts, so the button does not stay lit throughout. After a
    // cancelled chooser, valueChanged does it.
    buttons_[kPackFolder]->setValue(0.0f);
    PackTagIndexes indexes;
    indexes.patches = DadudOzuduv::patchIndex();
    indexes.multis = DadudOzuduv::multiIndex();
    // Without a database the instruments index stays null, and folders under "/Soundsources/" are
    // packed without a tag check.
    if (SampleDatabase* db = database())
        indexes.instruments = db->getInstrumentIndex();
    ToolkitConversionDialogs dialogs(master_, getFrame());
    // A value above 0.01 counts as on, the same limit valueChanged uses for the buttons.
    packLibraryFolder(folder.text(), compress_ && compress_->getValue() > 0.01f, dialogs, indexes);
}

// The chosen archive is only named in the question; a confirmed question ends in a notice and the
// file is not opened.
void MultichannelImportPane::unpackArchive()
{
    SimpleString start;
    dataFolder(start);
    SimpleString archive;
    FileChooser chooser(getFrame());
    if (!chooser.run(archive, "db", 0, &start, "Select DB file to unpack", nullptr, nullptr))
        return;
    buttons_[kUnpack]->setValue(0.0f);
    SimpleString question;
    question.appendFormat("Unpack DB archive %s? ", archive.text());
    QuestionBox box(0);  // OK and Cancel
    if (box.askCautionWithString(question) != 1)
        return;
    AlertReporter reporter;
    reporter.showAlert("Notice", "Contact software dev");
}

void MultichannelImportPane::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    int which = -1;
    // The test for a null control keeps it from matching a slot that was never filled.
    for (int b = 0; b < kButtonCount; ++b)
        if (control && control == buttons_[size_t(b)])
            which = b;
    // A button acts when it goes on; setting it back tells no one.
    if (which >= 0 && control->getValue() > 0.01f) {
        // Used by the patch conversion alone; the other actions make their own dialogs where they
        // need them.
        ToolkitConversionDialogs dialogs(master_, getFrame());
        switch (which) {
        case kStartImport:
            startImport();
            break;
        case kOrigBatch:
            if (chooseSource(true, "Select FOLDER containing Ostrel EXS files", nullptr))
                convertExsBatch(chosenPath_);
            break;
        case kSepBatch:
            if (chooseSource(true, "Select FOLDER containing mulitple Single/Sep folders", nullptr))
                convertFolderBatch(chosenPath_);
            break;
        case kRawImport:
            importRawAudio();
            break;
        case kPackFolder:
            packChosenFolder();
            break;
        case kConvertPatches:
            convertPatchLibrary(kConvertedPatchLibrary, kConvertedPatchExtension, dialogs);
            break;
        case kUnpack:
            unpackArchive();
            break;
        default:
            break;
        }
        // Back to off once the action is over, so that the next click is again a change to on.
        if (StyledTextLabel* button = buttons_[size_t(which)])
            button->setValue(0.0f);
    }
    // The base is told of each change, whether or not one of the pane's own buttons matched, and
    // only after the action has run.
    TabPane::valueChanged(context, control);
}
