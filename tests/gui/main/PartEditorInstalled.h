#pragma once
// The module's start-up registration of the part editor for one test, undone
// after it: the part-pane maker, every pane kind's maker and the makers of the
// System page, the Effects sub-page, the layers' thinning page and the browsers'
// thinning panel go back to what they were, so that a later test in the same
// process builds the window it expects.
#include "BrowserThinning.h"
#include "EffectsPageMaker.h"
#include "LayerSoundSourcePane.h"
#include "PartPaneFactory.h"
#include "ProductPartPane.h"
#include "SettingsPageMaker.h"

#include <array>

struct PartEditorInstalled {
    PartEditorInstalled()
        : previous(partPaneMaker()), previousSettings(settingsPageMaker()), previousEffects(effectsPageMaker()),
          previousThinning(thinningPageMaker()), previousBrowserThinning(browserThinningPanelMaker())
    {
        for (int k = 0; k < static_cast<int>(PartPaneKind::Count); ++k)
            previousKinds[k] = registeredPartPaneMaker(static_cast<PartPaneKind>(k));
        installPartEditor();
    }
    ~PartEditorInstalled()
    {
        setPartPaneMaker(previous);
        setSettingsPageMaker(previousSettings);
        setEffectsPageMaker(previousEffects);
        setThinningPageMaker(previousThinning);
        setBrowserThinningPanelMaker(previousBrowserThinning);
        for (int k = 0; k < static_cast<int>(PartPaneKind::Count); ++k)
            registerPartPaneMaker(static_cast<PartPaneKind>(k), previousKinds[k]);
    }
    PartEditorInstalled(const PartEditorInstalled&) = delete;
    PartEditorInstalled& operator=(const PartEditorInstalled&) = delete;

    PartPaneMaker previous;
    SettingsPageMaker previousSettings;
    EffectsPageMaker previousEffects;
    ThinningPageMaker previousThinning;
    BrowserThinningPanelMaker previousBrowserThinning;
    std::array<PartPaneMakerFunction, static_cast<int>(PartPaneKind::Count)> previousKinds{};
};
