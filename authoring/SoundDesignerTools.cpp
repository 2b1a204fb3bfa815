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
#include "PartEditorInterface.h"
#include "PaneCover.h"
#include "PathTexts.h"
#include "RenameAttributePane.h"
#include "RhLayeredSynth.h"
#include "SampleDatabaseWithSpigots.h"
#include "SimpleString.h"
#include "SoundDesignerMenu.h"
#include "VexoProduct.h"
#include "ZoneEditorPane.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Parameter bases of the panes that follow a layer's sound source.
constexpr std::int32_t kAuthoringParameterBase = 30000;
// The panes open below the top strip's page switches, whose command menu and
// switches stay whole and reachable.
constexpr std::int32_t kAuthoringTop = 70;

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

// Where the pane draws inside the window: its views inside its frame, those of a page it
// shows later too (a pane's own panes may reach far past the window, and a view parked
// outside it draws nothing).
void addFace(const kit::View* v, const kit::Rect& clip, kit::Rect& face, bool& any)
{
    if (auto* group = dynamic_cast<const kit::Container*>(v)) {
        for (const kit::View* child : group->getChildren())
            addFace(child, clip, face, any);
        return;
    }
    kit::Rect r = v->frameRect();
    if (!r.intersects(clip))
        return;
    r = kit::Rect(std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
                  std::min(r.bottom, clip.bottom));
    face = any ? kit::Rect(std::min(face.left, r.left), std::min(face.top, r.top), std::max(face.right, r.right),
                           std::max(face.bottom, r.bottom))
               : r;
    any = true;
}

kit::Rect faceOf(const GOPane* pane, const kit::Rect& window)
{
    const kit::Rect frame = pane->frameRect();
    const kit::Rect clip(std::max(frame.left, window.left), std::max(frame.top, window.top),
                         std::min(frame.right, window.right), std::min(frame.bottom, window.bottom));
    kit::Rect face(0, 0, 0, 0);
    bool any = false;
    for (const kit::View* v : pane->getChildren())
        addFace(v, clip, face, any);
    return face;
}

// The window's controls the shown pane covers, hidden while it shows. The covered views
// of a part's page that is not shown now stay unseen in it until it shows.
class AuthoringCover : public PaneCover {
public:
    MasterPane* window = nullptr;

protected:
    kit::View* shownIn() override
    {
        gCurrentFrame = window ? window->getFrame() : nullptr;
        return authoringPaneShown() ? gAuthoringFrame : nullptr;
    }
    const kit::View* pane() const override { return gAuthoringPane; }
    void liveRoots(std::vector<const kit::View*>& out) override
    {
        if (!gAuthoringFrame || gAuthoringFrame != gCurrentFrame)
            return;
        out.push_back(gAuthoringFrame);
        for (int part = 0; window && part < MasterPane::kMaxParts; ++part)
            out.push_back(window->getPartPane(part));
    }
};
AuthoringCover gCover;

void closeAuthoringPane()
{
    if (authoringPaneShown()) {
        gCover.end();
        gAuthoringFrame->removeView(gAuthoringPane, true);
    } else {
        // A pane that went with its frame leaves the window with it: nothing to show
        // again, and that window's idle is no more.
        gCover.drop(gAuthoringFrame && gAuthoringFrame == gCurrentFrame);
    }
    gCover.window = nullptr;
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
    gCurrentFrame = frame;
    // A pane's frame starts far larger than the window: it ends where its face ends and
    // takes the clicks on its face only, so that the top strip above it stays reachable.
    // Its views keep their places (its corner stays).
    const kit::Rect face = faceOf(pane, frame->frameRect());
    const kit::Rect own = pane->getViewSize();
    if (own.right > face.right || own.bottom > face.bottom) {
        pane->setViewSize(kit::Rect(own.left, own.top, std::max(own.left, face.right), std::max(own.top, face.bottom)),
                          true);
        pane->setMouseableArea(face);
    }
    gCover.window = &window;
    gCover.begin(&window, face);
    pane->markAllDirty();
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

// A pane made at the window's corner moved down as a whole below the top strip: its
// frame and the area where it takes clicks become its face, and its views keep their
// places on it (made at the lower corner, they would lie that much lower again, past its
// frame).
void moveBelowTopStrip(MasterPane& window, GOPane* pane)
{
    kit::Frame* frame = window.getFrame();
    if (!frame)
        return;
    const kit::Rect face = faceOf(pane, frame->frameRect());
    const kit::Rect r(0, kAuthoringTop, face.right, kAuthoringTop + face.bottom);
    pane->setViewSize(r, true);
    pane->setMouseableArea(r);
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
    auto* pane = new ZoneEditorPane(0, 0, engine, SampleDatabaseWithSpigots::getInstance(), nullptr, &window,
                                    kAuthoringParameterBase, 0, layer, 0);
    moveBelowTopStrip(window, pane);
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
    auto* pane = new ArticulationEditorPane(0, 0, engine, SampleDatabaseWithSpigots::getInstance(),
                                            SampleDatabaseWithSpigots::getInstance()->getInstrumentIndex(), &window,
                                            kAuthoringParameterBase, 0, layer);
    // Its content page is its face.
    pane->showContent();
    moveBelowTopStrip(window, pane);
    showAuthoringPane(window, pane);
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
