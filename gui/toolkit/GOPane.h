#pragma once
// The base of every pane of the editor: a container that owns the views put into it,
// keeps the controls that show parameters and its registered child panes (not owned),
// draws up to two background bitmaps, and routes parameter values to the controls
// whose tag is the parameter index.
//
// Routing: before the first index rebuild a value reaches every registered control
// with the tag by a linear scan. After it the controls are sorted by tag and found by
// bisection, and two tag ranges (split at paneId - 300) covering the pane and its
// registered children let a value skip every pane whose subtree shows no such tag.
#include "Container.h"
#include "GOControlListener.h"
#include "PointerArray.h"

#include <atomic>
#include <cstdint>

class IntArray;
class PaneController;
class SimpleString;

namespace kit {
class Bitmap;
}

class GOPane : public GOControlListener, public kit::Container {
public:
    // Every pane's container is this rectangle until a background or a move says otherwise.
    static const kit::Rect kPaneRect;
    // A tag that marks "no tag" when the ranges are built.
    static constexpr std::int32_t kNoTag = 2147483647;
    // The coordinate of moveContent that leaves that coordinate unchanged.
    static constexpr double kUnchanged = -9876;
    // The tag of the refresh request and the attribute carrying the asking pane.
    static constexpr std::int32_t kRefreshTag = -12;
    static constexpr std::int32_t kRefreshAttribute = -12;
    // State codes passed down the pane tree.
    enum StateCode : std::int32_t { kEditorClosing = 3, kEditorOpening = 4 };

    GOPane(GOControlListener* owner, std::int32_t paneId);
    // Unlinks the container's views without releasing them and forgets the owned views
    // without deleting them; subclasses that own their views call deleteOwnedViews first.
    ~GOPane() override;

    // ---- the listener calls: most go up to the owner ----
    void valueChanged(kit::DrawContext* context, kit::Control* control) override;
    std::int32_t controlModifierClicked(kit::DrawContext* context, kit::Control* control,
                                        std::int32_t buttons) override;
    void controlBeginEdit(kit::DrawContext* context, kit::Control* control) override;
    void controlEndEdit(kit::DrawContext* context, kit::Control* control) override;
    void controlDoubleClicked(kit::Control* control, std::int32_t buttons) override;
    void controlContextMenu(kit::DrawContext* context, kit::View* target, std::int32_t itemIndex,
                            const kit::Point& clickPosition) override;
    // Passed up with the extra-popup flag always false.
    void showControlHint(kit::Control* control, bool keepShown, const char* text, bool extraPopup) override;
    void addIdleClient(IdleClient* client) override;
    void removeIdleClient(IdleClient* client) override;

    // ---- the pane's own operations ----
    // Deletes the owned views in order (up to the first null entry) and empties the list.
    virtual void deleteOwnedViews();
    // Asks the editor to send again every parameter the pane shows: a control with tag
    // -12 carrying this pane in attribute -12 climbs the owner chain.
    virtual void requestParameterRefresh();
    // The pane owning the view (searching the child containers too); null while this
    // pane is not in a frame.
    virtual GOPane* findOwnerPane(kit::View* view);
    // The hot object of the first pane (children first) whose hot spot holds the point.
    virtual void* findHotSpotAt(double x, double y, GOPane** paneOut);
    virtual void setHotSpot(void* object, const kit::Rect& rect);
    virtual void* getHotSpot(kit::Rect* rectOut);
    // Passes a state code down the child containers (see StateCode).
    virtual void notifySubPanes(std::int32_t code);
    virtual void addControl(kit::Control* control);
    virtual void addView(kit::View* view);
    virtual void addSubPane(GOPane* pane);
    virtual void addSubPaneAt(GOPane* pane);
    virtual void removeOwnedView(kit::View* view, bool reindex);
    virtual void removeSubPane(GOPane* pane, bool unregister);
    virtual void replaceView(kit::View* oldView, kit::View* newView);
    void setMouseEnabled(bool enabled) override;
    virtual void setParameter(std::int32_t index, float value);
    virtual void highlightParameter(std::int32_t tag, std::int32_t previousTag);
    virtual void setParameterHighlight(std::int32_t tag, std::int32_t state);
    virtual void clearHighlights();
    virtual void copyValuesFrom(GOPane* other);
    // Adds each tag of 0 or more of the registered controls that the list lacks. Always true.
    virtual bool collectParameterTags(IntArray& tags, bool recursive, bool onlyIfAttached);
    virtual void setRootPane(bool root);
    virtual void frameSizeChanged();
    virtual void setSubPanesActive(bool active);
    // Stores the bitmap and moves the pane's left and top to x, y (and, with a bitmap,
    // its right and bottom to the bitmap's size).
    virtual void setBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y);
    // A pane's background needs its position: this form only writes a console line.
    virtual void setBackground(kit::Bitmap* bitmap);
    virtual kit::Bitmap* getBackground() const;
    virtual std::int32_t statusText(SimpleString& text, std::int32_t flag);
    virtual std::intptr_t extraQuery(std::int32_t query, void* data);
    // Moves the content (owned views and child containers) by x, y, or with absolute so
    // that its bounds start at x, y; -9876 leaves a coordinate unchanged. With moveSelf
    // the pane and its backgrounds move too.
    virtual void moveContent(double x, double y, bool absolute, bool moveSelf);
    virtual void getContentBounds(kit::Rect& out);
    // Sorts the controls by tag; with full also rebuilds the ranges from the controls and
    // the registered children. Out arguments may be null.
    virtual void rebuildParameterIndex(std::int32_t* range1Low, std::int32_t* range1High, bool full,
                                       std::int32_t* range2Low, std::int32_t* range2High);
    virtual void updateParameterIndex(bool full);
    void drawBackgroundRect(kit::DrawContext* context, const kit::Rect& updateRect) override;
    // The window's panel colour where the first background draws, in its place: a page
    // over which a full-size view (a browser) lays its own views shows no line of its
    // picture behind them.
    void fillBackgroundPlace(kit::DrawContext* context) const;
    virtual void registerControl(kit::Control* control);
    virtual void registerSubPane(GOPane* pane);
    virtual void moveBy(double dx, double dy);
    // Work of the pane at every editor idle; 0 here.
    virtual std::int32_t idle();

    // ---- plain operations ----
    void setController(PaneController* controller);
    PaneController* getController() const { return controller_; }
    static void moveView(kit::View* view, double x, double y, bool relative);
    static void setViewVisible(kit::View* view, bool visible);
    // Whether the view is in a frame with it and every container above it visible.
    static bool isShownInFrame(const kit::View* view);
    void setOwnedViewsVisible(bool visible);
    void markAllDirty();
    // The i-th child container, or null.
    GOPane* subPaneAt(int index) const;
    void setSecondBackground(kit::Bitmap* bitmap, std::int32_t x, std::int32_t y);

    const char* getTypeName() const override { return "GOPane"; }
    bool isTypeOf(const char* typeName) const override;

    // ---- state, for the panes built on this one and for tests ----
    std::int32_t getPaneId() const { return paneId_; }
    GOControlListener* getOwner() const { return owner_; }
    void setOwner(GOControlListener* owner) { owner_ = owner; }
    bool isRootPane() const { return rootPane_; }
    bool isSorted() const { return sorted_ != 0; }
    std::int32_t getFirstTagged() const { return firstTagged_; }
    void getRanges(std::int32_t& low1, std::int32_t& high1, std::int32_t& low2, std::int32_t& high2) const;
    int ownedViewCount() const { return ownedViews_.count(); }
    kit::View* ownedViewAt(int i) const { return static_cast<kit::View*>(ownedViews_.at(i)); }
    int controlCount() const { return controls_.count(); }
    kit::Control* controlAt(int i) const { return static_cast<kit::Control*>(controls_.at(i)); }
    int subPaneCount() const { return subPanes_.count(); }
    GOPane* registeredSubPane(int i) const { return static_cast<GOPane*>(subPanes_.at(i)); }
    // True while the index is being rebuilt or searched.
    bool isBusy() const { return busy_.load(std::memory_order_acquire) != 0; }
    // Takes the busy flag: false at once when another holder has it.
    bool tryAcquireBusy();
    void releaseBusy();

protected:
    // Waits (in steps of a millisecond) until the busy flag can be taken.
    void acquireBusy();
    // The child views that are containers (every container placed into a pane is a pane).
    template <class Fn>
    void forEachChildPane(Fn fn);
    bool inRanges(std::int32_t tag) const;
    // The position of the first sorted control with the tag, or -1.
    int findSorted(std::int32_t tag) const;
    kit::Frame* controllerFrame() const;
    // Registers the child, puts it on top of the container (or behind everything) and
    // hands it the controller and its frame.
    void placeSubPane(GOPane* pane, bool behind);

    std::int32_t paneId_;
    GOControlListener* owner_;
    PointerArray ownedViews_;
    bool rootPane_ = false;
    kit::Bitmap* firstBackground_ = nullptr;
    std::int32_t backgroundX_ = 0;
    std::int32_t backgroundY_ = 0;
    kit::Bitmap* secondBackground_ = nullptr;
    std::int32_t secondX_ = 0;
    std::int32_t secondY_ = 0;
    PointerArray controls_;
    PointerArray subPanes_;
    kit::Rect hotRect_;
    void* hotObject_ = nullptr;
    std::int32_t sorted_ = 0;
    std::int32_t firstTagged_ = -1;
    std::int32_t range1Low_ = kNoTag;
    std::int32_t range1High_ = 0;
    std::int32_t range2Low_ = kNoTag;
    std::int32_t range2High_ = 0;
    PaneController* controller_ = nullptr;
    std::atomic<std::int32_t> busy_{0};
};

template <class Fn>
void GOPane::forEachChildPane(Fn fn)
{
    // A copy: a child may take itself out of the container while it is visited.
    const std::vector<kit::View*> children = getChildren();
    for (kit::View* child : children)
        if (child->notify(this, kit::kMsgCheckIfViewContainer) == 1)
            if (GOPane* pane = dynamic_cast<GOPane*>(child))
                fn(pane);
}
