// The authoring tools opened from the main window's command menu.
#include "SoundDesignerTools.h"

#include "ArpTimeSignaturePane.h"
#include "ArticulationEditorPane.h"
#include "Combo.h"
#include "DadudOzuduv.h"
#include "Frame.h"
#include "GrooveBrowserPane.h"
#include "GrooveLibraryList.h"
#include "InputMapper.h"
#include "MasterPane.h"
#include "MultichannelImportPane.h"
#include "PathTexts.h"
#include "RenameAttributePane.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "SoundDesignerMenu.h"
#include "VexoProduct.h"
#include "ZoneEditorPane.h"

#include <memory>

namespace {

// Parameter bases of the panes that follow a layer's sound source.
constexpr std::int32_t kAuthoringParameterBase = 30000;
// The panes open below the top strip, whose command menu stays reachable.
constexpr std::int32_t kAuthoringTop = 60;

// The pane the submenu opened and the frame it went into. A frame that is not the
// window's any more (the editor closed) is never looked into: only compared.
kit::Frame* gAuthoringFrame = nullptr;
GOPane* gAuthoringPane = nullptr;
kit::Frame* gCurrentFrame = nullptr;

bool authoringPaneShown()
{
    return gAuthoringFrame && gAuthoringFrame == gCurrentFrame && gAuthoringPane &&
           gAuthoringFrame->isChild(gAuthoringPane);
}

void closeAuthoringPane()
{
    if (authoringPaneShown())
        gAuthoringFrame->removeView(gAuthoringPane, true);
    gAuthoringFrame = nullptr;
    gAuthoringPane = nullptr;
}

// Shows the pane over the window; the pane shown before goes.
void showAuthoringPane(MasterPane& window, GOPane* pane)
{
    closeAuthoringPane();
    kit::Frame* frame = window.getFrame();
    if (!frame || !pane) {
        if (pane)
            pane->forget();
        return;
    }
    frame->addView(pane);
    gAuthoringFrame = frame;
    gAuthoringPane = pane;
}

// True (and the pane closed) when the shown pane is of that type.
template <typename Pane> bool closeIfShown(MasterPane& window)
{
    gCurrentFrame = window.getFrame();
    if (authoringPaneShown() && dynamic_cast<Pane*>(gAuthoringPane)) {
        closeAuthoringPane();
        return true;
    }
    return false;
}

RhLayeredSynth* currentLayerEngine(MasterPane& window, int& layer)
{
    int part = -1;
    layer = 0;
    window.getCurrentPartAndLayer(&part, &layer);
    if (part < 0)
        part = 0;
    layer = layer == 1 ? 1 : 0;
    DadudOzuduv* master = window.engine();
    return master ? dynamic_cast<RhLayeredSynth*>(master->part(part)) : nullptr;
}

void openMultichannelImport(MasterPane& window)
{
    if (closeIfShown<MultichannelImportPane>(window))
        return;
    // The pane places its views inside its own frame from its given corner: made at the
    // window's corner and then moved down as a whole (made at the lower corner, its
    // views would lie that much lower again, past its frame).
    auto* pane = new MultichannelImportPane(0, 0, nullptr, window.engine(), &window, nullptr, true);
    kit::Rect r = pane->getViewSize();
    r.offset(0, kAuthoringTop);
    pane->setViewSize(r, true);
    pane->setMouseableArea(r);
    showAuthoringPane(window, pane);
}

void openZoneEditor(MasterPane& window)
{
    if (closeIfShown<ZoneEditorPane>(window))
        return;
    int layer = 0;
    RhLayeredSynth* engine = currentLayerEngine(window, layer);
    if (!engine)
        return;
    auto* pane = new ZoneEditorPane(0, kAuthoringTop, engine, SampleDatabaseWithSpigots::getInstance(), nullptr, &window,
                                    kAuthoringParameterBase, 0, layer, 0);
    showAuthoringPane(window, pane);
    pane->setParameter(pane->soundSourceTag(), 1.0f);
}

void openArticulationEditor(MasterPane& window)
{
    if (closeIfShown<ArticulationEditorPane>(window))
        return;
    int layer = 0;
    RhLayeredSynth* engine = currentLayerEngine(window, layer);
    if (!engine)
        return;
    auto* pane = new ArticulationEditorPane(0, kAuthoringTop, engine, SampleDatabaseWithSpigots::getInstance(),
                                            SampleDatabaseWithSpigots::getInstance()->getInstrumentIndex(), &window,
                                            kAuthoringParameterBase, 0, layer);
    showAuthoringPane(window, pane);
    pane->showContent();
    pane->setParameter(pane->sentinelTag(), 1.0f);
}

void openAttributeTools(MasterPane& window)
{
    if (closeIfShown<RenameAttributePane>(window))
        return;
    showAuthoringPane(window,
                      new RenameAttributePane(SampleDatabaseWithSpigots::getInstance()->getInstrumentIndex(), 0, kAuthoringTop,
                                              &window));
}

void openGrooveBrowser(MasterPane& window)
{
    if (closeIfShown<GrooveBrowserPane>(window))
        return;
    // The pane reads the groove libraries for as long as it lives.
    static std::unique_ptr<GrooveLibraryList> lists;
    if (!lists) {
        SimpleString root;
        VexoProduct::getProductDataFolder(root);
        appendPathComponent(root, "Grooves");
        lists = std::make_unique<GrooveLibraryList>(root.text());
    }
    showAuthoringPane(window, new GrooveBrowserPane(40, kAuthoringTop + 40, &window, 900, lists.get(), nullptr, nullptr, nullptr, 200,
                                                    300, 10, 0, nullptr, 0));
}

// The time signature the current part's arpeggiator plays its pattern in.
void openArpTimeSignature(MasterPane& window)
{
    if (closeIfShown<ArpTimeSignaturePane>(window))
        return;
    int part = -1;
    int layer = 0;
    window.getCurrentPartAndLayer(&part, &layer);
    if (part < 0)
        part = 0;
    DadudOzuduv* master = window.engine();
    auto* engine = master ? dynamic_cast<RhLayeredSynth*>(master->part(part)) : nullptr;
    if (!engine)
        return;
    showAuthoringPane(window, new ArpTimeSignaturePane(40, kAuthoringTop + 40, &window, engine, part));
}

// The stack's split mode chooses the build; a keyboard split takes the multi's name,
// which may carry the parts' octave shifts.
void buildComboOfMulti(MasterPane& window)
{
    DadudOzuduv* master = window.engine();
    if (!master)
        return;
    SimpleString report;
    int built = 0;
    if (master->inputMapper() && master->inputMapper()->getStackSplit() == InputMapper::kSplitNote) {
        SimpleString name(master->currentPatch().name.text());
        built = Combo::buildKeyboardSplit(master, &name, report);
    } else {
        built = Combo::build(master, nullptr, report);
    }
    if (built)
        report.append(report.isEmpty() ? "Combo stored" : "  Combo stored");
    master->postNotice(report.text(), built ? 0 : 1);
}

} // namespace

void installSoundDesignerTools()
{
    registerSoundDesignerEntry("Multichannel Import", openMultichannelImport);
    registerSoundDesignerEntry("Zone Editor", openZoneEditor);
    registerSoundDesignerEntry("Articulation Editor", openArticulationEditor);
    registerSoundDesignerEntry("Attribute Tools", openAttributeTools);
    registerSoundDesignerEntry("Groove Browser", openGrooveBrowser);
    registerSoundDesignerEntry("Arp Time Signature", openArpTimeSignature);
    registerSoundDesignerEntry("Build Combo from Multi", buildComboOfMulti);
}

namespace sound_designer_tools {
GOPane* openPane(kit::Frame* frame)
{
    gCurrentFrame = frame;
    return authoringPaneShown() ? gAuthoringPane : nullptr;
}
}
