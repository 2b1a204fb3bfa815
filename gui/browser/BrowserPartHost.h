#pragma once
// What the concrete browsers of a part ask of the part editor that holds them. The
// part editor lives above the browser library, so it reaches the browsers' requests
// only through these operations; each has a neutral answer for a browser held by no
// part editor.
#include <cstdint>

class BrowserPane;
class ThinRule;

class BrowserPartHost {
public:
    virtual ~BrowserPartHost() = default;
    // The thinning pane's rule while its switch is on; false: the default rule.
    virtual bool thinningRule(ThinRule& out)
    {
        (void)out;
        return false;
    }
    // After tags were written into the loaded patch.
    virtual void refreshCurrentPage() {}
    // Loads the item chosen in the sound-source browser (getSelectedItem) into its slot.
    virtual void loadSoundSource(BrowserPane* browser, std::int32_t slot)
    {
        (void)browser;
        (void)slot;
    }
    // The part editor's layout kind: 0 the standard window, 1 the tag editor above the
    // list display toggles.
    virtual std::int32_t layoutKind() { return 0; }
};
