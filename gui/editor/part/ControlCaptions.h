#pragma once
// Captions for the controls of a part's pages that their pane places without one: each
// gets a caption in the art style's caption font, its name the parameter's display name
// as the engine names it (or a name the caller gives for a control without a parameter),
// put beside the control where the page leaves room: below it, above it, right or left
// of it, inside the control's pane. A control already named (its own text, a text drawn
// on it, a caption of its pane beside it) keeps what names it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {
class Control;
class View;
} // namespace kit

class ControlCaptioner {
public:
    // The name of a control, empty for none.
    using Namer = std::function<std::string(const kit::Control*)>;
    // Whether a pane is left alone (a browser, which names its own views).
    using Skip = std::function<bool(const kit::View*)>;

    // Captions go inside the part's own area (window units): below the window's top strip
    // (areaTop) and right of the window's browser column (areaLeft).
    ControlCaptioner(Namer namer, Skip skip, double areaTop, double areaLeft = 0)
        : namer_(std::move(namer)), skip_(std::move(skip)), areaTop_(areaTop), areaLeft_(areaLeft)
    {
    }

    // Captions the shown controls under `root` that nothing names yet (a caption placed
    // before names its control from then on); answers how many captions it added. The
    // panes do not delete the views they are given: the captions go to `placed`, for the
    // caller to take out and release.
    int captionShown(kit::View* root, std::vector<kit::View*>& placed);

private:
    Namer namer_;
    Skip skip_;
    double areaTop_;
    double areaLeft_;
};

// Whether a control is one a musician clicks: taking the mouse, of some size, not a pane.
bool isClickableControl(const kit::View* v);

// A number for the clickable controls shown under root, each by its place in memory and
// the parameter it is tied to, the browsers' own views left out (they name their own):
// it changes when a control comes into view or leaves it, or is tied to another
// parameter. The part editor asks for it at every idle call: it allocates nothing.
std::uint64_t shownControlsSignature(const kit::View* root);
