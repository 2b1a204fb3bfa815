#pragma once
// A progress bar made of text labels that a pane adds to itself: a light grey track,
// a bar in the first theme colour whose width follows a percentage, the percentage
// ("%d%%") or a status text over the bar, and an optional title below it.
//
// A worker may set the percentage or the text while the editor thread draws: called
// from any thread but the one that built the display, the setters only store the new
// figure and text under the display's mutex; the editor thread moves them into the
// labels with applyPending (from its idle), so labels are only touched there. `BoundProgressDisplay`
// follows a progress value and status text owned by a loader, polled from the
// editor's idle, and redraws only when either changed.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class GOPane;
class SimpleString;
class TextLabel;

namespace kit {
struct Color;
}

class ProgressDisplay {
public:
    // Labels at x, y of width by height; the title (below the bar) only when it is a
    // non-empty text. A height below 20 draws the text in the 10-point font. Starts
    // at 0 percent.
    ProgressDisplay(double x, double y, const char* title, double width, double height, bool showText);
    // Leaves the labels alone: once added they belong to the pane (removeFromPane
    // takes them out and deletes them).
    virtual ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Adds the title (when present), track, bar and text, in this order, as controls.
    virtual void addToPane(GOPane* pane);
    // Removes and deletes the labels, then deletes the display itself.
    virtual void removeFromPane(GOPane* pane);
    // The bar follows p (kept within 0..100); the text shows p as given.
    virtual void setPercent(std::int32_t p);
    // With the text shown, the text shows the given words.
    virtual void setStatusText(const char* text);
    // setPercent with the fraction rounded to whole percents.
    void setFraction(float fraction);
    void setColors(const kit::Color& barColor, const kit::Color& trackColor);
    // Shows or hides the track, bar and text (the title stays).
    void setVisible(bool visible);
    std::int32_t getTag() const;
    // On the editor thread: puts a figure or text a worker stored into the labels.
    // True when there was one.
    bool applyPending();

    std::int32_t getPercent() const { return percent_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* trackLabel() const { return track_; }
    TextLabel* barLabel() const { return bar_; }
    TextLabel* textLabel() const { return text_; }

protected:
    std::int32_t percent_ = 0;
    TextLabel* title_ = nullptr;
    TextLabel* track_ = nullptr;
    TextLabel* bar_ = nullptr;
    TextLabel* text_ = nullptr;
    bool showText_;
    std::mutex mutex_;
    // What a setter stored and the labels do not show yet (guarded by mutex_).
    std::int32_t pendingPercent_ = 0;
    char pendingText_[128] = {};
    bool pendingBar_ = false;
    bool pendingTextSet_ = false;
    std::thread::id editorThread_;
};

class BoundProgressDisplay : public ProgressDisplay {
public:
    // progress: a fraction 0..1 owned elsewhere, which a loader's thread may write
    // while the editor polls; statusText (may be null) replaces the percentage while
    // it is set.
    BoundProgressDisplay(const std::atomic<float>* progress, double x, double y, const char* title, double width,
                         double height, bool showText, const SimpleString* statusText);

    void setPercent(std::int32_t p) override;
    // From the editor's idle: updates only when the progress or the status changed.
    void poll();

private:
    const SimpleString* statusText_;
    const std::atomic<float>* progress_;
    float lastShown_ = 0.0f;
    bool shownOnce_ = false;
};
