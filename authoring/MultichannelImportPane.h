#pragma once
// The sound designer's front end to the conversions: a tab pane whose pages
// convert one EXS file, a folder of separate or multichannel EXS files, or a
// batch of them into the factory library, pack a finished library folder,
// convert a patch library, or import raw audio files into the current part.
// The menu choices and the last source folder survive in the preference
// store. Main thread only; a conversion blocks the editor while it runs.
#include "ImportMenus.h"
#include "PagePanes.h"
#include "PopupMenu.h"
#include "SimpleString.h"

#include <cstdint>
#include <vector>

class DadudOzuduv;
class MasterPane;
class SampleDatabase;
class StringList;
class StyledTextLabel;
class TextLabel;

class MultichannelImportPane : public TabPane, public PopupMenuOwner {
public:
    // The pages, in tab order.
    enum Page : std::int32_t { kBasicPage = 0, kSeparatePage, kMultichannelPage, kPackingPage, kRawImportPage };
    // The buttons, by what they start.
    enum Button : std::int32_t {
        kStartImport = 0,
        kOrigBatch,
        kSepBatch,
        kRawImport,
        kPackFolder,
        kConvertPatches,
        kUnpack,
        kButtonCount
    };

    // master (may be null in a pane without an engine: notices are then
    // dropped and the library database is opened per conversion) and host
    // (the window that knows the current part editor; may be null) are not
    // owned; third is kept and not used. With showPacking the Packing page
    // also offers "Pack folder", its "Compress" toggle and the unpack button.
    MultichannelImportPane(std::int32_t x, std::int32_t y, GOControlListener* owner, DadudOzuduv* master,
                           MasterPane* host, void* third, bool showPacking);
    ~MultichannelImportPane() override;
    const char* getTypeName() const override { return "MultichannelImportPane"; }

    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    void showPage(std::int32_t index, bool force) override;
    void menuMouseDown(PopupMenu* menu, std::int32_t zero, std::int32_t phase, const kit::Point& where) override;

    // Phase 0 of one of the sublayer menus: its items again, from the
    // instrument index's sublayer tags (or "DI", "Mic", "Amp" without any).
    void fillSublayerMenu(PopupMenu* menu, std::int32_t phase);
    // A file (filtered by extension) or a folder, starting in the conversion
    // folder, which then follows the choice and is stored; false when cancelled.
    bool chooseSource(bool folder, const char* title, const char* extension);
    // The chosen sublayer tags, in menu order.
    void collectSublayerTags(StringList& out);
    // The channel assignments of a multichannel import, from the channel
    // menus' chosen texts (all unused: an empty list).
    void collectChannelAssignments(StringList& out);
    // The batch conversions, as the command-line tool runs them: the number
    // committed, -1 when nothing ran.
    int convertFolderBatch(const SimpleString& folder);
    int convertExsBatch(const SimpleString& folder);

    PopupMenu* channelMenu(int i) const { return channelMenus_[size_t(i)]; }
    PopupMenu* sublayerMenu(int j) const { return sublayerMenus_[size_t(j)]; }
    StyledTextLabel* button(Button b) const { return buttons_[size_t(b)]; }
    StyledTextLabel* compressToggle() const { return compress_; }
    const SimpleString& chosenPath() const { return chosenPath_; }
    const SimpleString& conversionFolder() const;
    void* third() const { return third_; }

private:
    // A label sized to its text, on the page given (null: the pane itself).
    TextLabel* addLabel(GOPane* page, double x, double y, const char* text);
    StyledTextLabel* addButton(GOPane* page, Button which, double x, double y, double width, double height,
                               const char* text);
    void place(GOPane* page, kit::Control* control);
    void startImport();
    void importRawAudio();
    void packChosenFolder();
    void unpackArchive();
    SampleDatabase* database() const;
    void dataFolder(SimpleString& out) const;

    DadudOzuduv* master_;
    MasterPane* host_;
    void* third_;
    SimpleString chosenPath_;
    // Without a master engine the conversion folder is the pane's own.
    SimpleString ownConversionFolder_;
    std::vector<GOPane*> pageViews_;
    std::vector<PopupMenu*> channelMenus_;
    std::vector<TextLabel*> channelLabels_;
    std::vector<PopupMenu*> sublayerMenus_;
    std::vector<TextLabel*> sublayerLabels_;
    std::vector<StyledTextLabel*> buttons_;
    StyledTextLabel* compress_ = nullptr;
    // Every control made, with the pane it sits on, to take down in order.
    std::vector<std::pair<GOPane*, kit::Control*>> made_;
};
