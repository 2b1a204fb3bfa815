#pragma once
// Two panes the part editor builds once per part: the name bar row over every page
// ("Patch", the name steppers, the hidden rename field and the row's controls) and
// the background that both layers' Edit pages draw under their controls. Main
// thread only.
#include "PagePanes.h"

#include <cstdint>

class NameBarPane;
class TextEditField;
struct PartPaneRequest;

class PartNameBarPane : public TwoPagePane {
public:
    // Tags of the name steppers: the part editor steps the part's patch with them.
    static constexpr std::int32_t kStepUpTag = 364;
    static constexpr std::int32_t kStepDownTag = 365;
    // The bar's picture and its stepper pictures.
    static constexpr std::int32_t kBarPictureId = 49400;
    static constexpr std::int32_t kUpperStepperId = 49401;
    static constexpr std::int32_t kLowerStepperId = 49402;
    static constexpr const char* kTitle = "Patch";
    static constexpr const char* kNamePlaceholder = "new Part name";

    // x, y: the part editor's origin; P the part's first parameter.
    PartNameBarPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P);
    ~PartNameBarPane() override;
    const char* getTypeName() const override { return "PartNameBarPane"; }

    // The patch name shown in the bar ("default" shows the title).
    void setName(const char* name);
    // The open query: whether the content page (the bar and its controls) is shown.
    bool isOpen() const { return isContentShown(); }

    NameBarPane* nameBar() const { return bar_; }
    TextEditField* nameField() const { return field_; }
    // The field opens over the view (a patch name the user clicked) with the name, and
    // takes the keys; hidden, it lies off-screen and deaf to the mouse again.
    void openNameField(kit::View* over, const char* name);
    void hideNameField();

private:
    NameBarPane* bar_ = nullptr;
    TextEditField* field_ = nullptr;
};

// The part's "Vorl" and "Main" pages, built (by their own kinds' makers, the Main page
// only when the Vorl page was made) and owned by this tab pane, which deletes the Main
// page first; the part editor shows them as its own pages.
class PartMainTabPane : public TabPane {
public:
    explicit PartMainTabPane(const PartPaneRequest& request);
    ~PartMainTabPane() override;
    const char* getTypeName() const override { return "PartMainTabPane"; }

    // Both pages built.
    bool isComplete() const { return vorl_ && settings_; }
    GOPane* vorlPane() const { return vorl_; }
    GOPane* settingsPane() const { return settings_; }

private:
    GOPane* vorl_ = nullptr;
    GOPane* settings_ = nullptr;
};

class LayerBackgroundPane : public TwoPagePane {
public:
    // The picture the layer edit panes draw behind their pages.
    static constexpr std::int32_t kBackgroundId = 6330;

    LayerBackgroundPane(std::int32_t x, std::int32_t y, GOControlListener* owner, std::int32_t P);
    const char* getTypeName() const override { return "LayerBackgroundPane"; }
};

// The makers of PartPaneKind::PartNameBar and PartPaneKind::LayerBackground.
GOPane* makePartNameBarPane(const PartPaneRequest& request);
GOPane* makeLayerBackgroundPane(const PartPaneRequest& request);
// The maker of PartPaneKind::Arpeggiator: the main window's arpeggiator page for the
// part's arpeggiator; none without one.
GOPane* makePartArpeggiatorPane(const PartPaneRequest& request);
