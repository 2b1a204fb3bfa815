#pragma once
// The large modulation page of one layer, which the part editor shows in place of the
// patch browser: the routing pane in a new layout (its routing list hidden) with a
// smoothing slider and a source area that shows the settings of the routing's source -
// one of eight LFO pages, six envelope pages or eight bias pages - with a picture of
// the kind of source. The routing shown is chosen from outside (the part editor, the
// state codes); a click on the corner label takes the part editor back to the patch
// browser. Main thread only.
#include "ModRoutingPane.h"
#include "SimpleString.h"

#include <cstdint>

class BiasSourcePage;
class EnvelopeSourcePage;
class HorizSlider;
class ImageControl;
class LfoSourcePage;
class PageSwitchPane;
class StepEnvelopePane;
class ToggleButton;
class WhiteTextLabel;

class ModMatrixPane : public ModRoutingPane {
public:
    static constexpr int kLfoPages = 8;
    static constexpr int kEnvelopePages = 6;
    static constexpr int kBiasPages = 8;
    static constexpr int kSourcePages = 1 + kLfoPages + kEnvelopePages + kBiasPages;
    static constexpr std::int32_t kFirstLfoPage = 1;
    static constexpr std::int32_t kFirstEnvelopePage = 9;
    static constexpr std::int32_t kFirstBiasPage = 15;
    static constexpr std::int32_t kBackgroundId = 6352;
    static constexpr std::int32_t kMuteSwitchId = 43100;
    static constexpr std::int32_t kInvertSwitchId = 43101;
    static constexpr std::int32_t kLfo8SwitchId = 6383;
    // Part parameters: the eight-LFO switch, and the smoothing of a row (from its first).
    static constexpr std::int32_t kLfo8Parameter = 2503;
    static constexpr std::int32_t kSmoothingOffset = 5;

    // `aux` is handed to nobody: the envelope pages do not use it.
    ModMatrixPane(double x, double y, std::int32_t parameterBase, GOControlListener* owner, void* aux,
                  SynthEngine* engine, int layer, int eightLfos);
    ~ModMatrixPane() override;
    const char* getTypeName() const override { return "ModMatrixPane"; }

    void notifySubPanes(std::int32_t code) override;
    void setParameter(std::int32_t tag, float value) override;
    // The routing pane's live read-out, then each envelope page's check; 0.
    std::int32_t idle() override;
    // Shows the row whose first parameter (part-local) is p, with its source page.
    void selectRouting(std::int32_t p) override;
    // The picture and page of the source of row p; with reselect the row is shown first.
    void updateSourcePage(std::int32_t p, bool reselect);

    // The bitmap of the picture of a source's display name; -1 for none.
    static std::int32_t sourceIconId(const char* text);
    // The source page of a source's display name (0 when it has none).
    static std::int32_t sourcePageOf(const char* text);

    // The LFO preset menus follow the LFO selector's; the envelope pages' read and
    // write through the layer's envelope editor and follow its menus and the
    // envelope selector's. Any argument may be null.
    void linkPresets(GOPane* lfoSelector, PageSwitchPane* envelopeSelector, StepEnvelopePane* envelopeEditor);

    PageSwitchPane* sourcePages() const { return pages_; }
    ImageControl* sourceIcon() const { return icon_; }
    HorizSlider* smoothingSlider() const { return smoothing_; }
    WhiteTextLabel* cornerLabel() const { return corner_; }
    ToggleButton* lfo8Switch() const { return lfo8_; }
    const SimpleString& sourceTitle() const { return title_; }
    int followedRow() const { return followedRow_; }
    // Pages in the fixed order: LFO 0..7, envelope 0..5, bias 0..7 (null where absent).
    LfoSourcePage* lfoPage(int k) const { return k >= 0 && k < kLfoPages ? lfo_[k] : nullptr; }
    EnvelopeSourcePage* envelopePage(int a) const { return a >= 0 && a < kEnvelopePages ? env_[a] : nullptr; }
    BiasSourcePage* biasPage(int i) const { return i >= 0 && i < kBiasPages ? bias_[i] : nullptr; }
    bool eightLfos() const { return eightLfos_; }

private:
    SynthEngine* engine_;
    std::int32_t base_;
    bool eightLfos_;
    PageSwitchPane* pages_ = nullptr;
    GOPane* empty_[3] = {};  // page 0 and the slots of LFO pages 7 and 8
    LfoSourcePage* lfo_[kLfoPages] = {};
    EnvelopeSourcePage* env_[kEnvelopePages] = {};
    BiasSourcePage* bias_[kBiasPages] = {};
    ImageControl* icon_ = nullptr;
    HorizSlider* smoothing_ = nullptr;
    WhiteTextLabel* corner_ = nullptr;
    ToggleButton* lfo8_ = nullptr;
    bool lfo8Placed_ = false;
    SimpleString title_;
    int followedRow_ = -1;
};
