#pragma once
// What the product tests of the "Custom" page share: the page's maker installed for a
// test's life, a skinned library with a patch made by scripts, and the page opened in
// the product's editor by clicks (ProductCustomPageTest.cpp).
#include "CustomControlPane.h"
#include "PartEditorInstalled.h"
#include "PartPaneFactory.h"
#include "ProductEditorSupport.h"
#include "SoundDesignerMode.h"

#include <gtest/gtest.h>

#include <string>

class CustomControl;
class CustomControlPane;

namespace productcustompage {

// The custom pages' maker in the part editor's factory while the object lives; the
// sound designer's switch is off again after it.
struct CustomPagesInstalled {
    CustomPagesInstalled() : previous(registeredPartPaneMaker(PartPaneKind::CustomControls))
    {
        installCustomControlPages();
    }
    ~CustomPagesInstalled()
    {
        registerPartPaneMaker(PartPaneKind::CustomControls, previous);
        setSoundDesignerMode(false);
    }
    PartPaneMakerFunction previous;
};

// A product session with the page's makers, its library and patch, and its pane.
class ProductCustomPageFixture : public ::testing::Test {
protected:
    PartEditorInstalled installed;
    CustomPagesInstalled custom;
    std::string library;
    std::string patch;
    producteditor::Session s;
    CustomControlPane* pane = nullptr;
};

// Part 0 loads the patch (none: the factory multi's stays) and its "Custom" page opens.
CustomControlPane* openCustomPage(producteditor::Session& s, const std::string& patch, const char* library);
// With the editor open: the strip of `part`, then its "Custom" tab, as a musician clicks.
CustomControlPane* showCustomPageOfPart(producteditor::Session& s, int part);
// A click at the middle of a view where the musician sees it, then one idle tick.
void clickShown(producteditor::Session& s, kit::View* view);
// A click on the pane's tab that reads `text`; false (and a failure) without one.
bool clickTab(producteditor::Session& s, CustomControlPane* pane, const std::string& text);
// A press and release with the edit modifier (and `extra`) 10 pixels into control i's
// view of the pane, then one idle tick: the designer's selecting press.
void pressControlForEdit(producteditor::Session& s, CustomControlPane* pane, int i, std::int32_t extra = 0);
// A copy of part 0's custom control i as the master holds it.
CustomControl partControl(producteditor::Session& s, int i);
// Part 0 saves its patch to `saved`; xmllint finds it well formed and check_layout.py
// finds the controls `expected` lists (INDEX:KIND:X:Y:WIDTH:PAGE:LAYER ...).
void expectSavedLayout(producteditor::Session& s, const std::string& saved, const std::string& expected);
std::string makeSkinnedLibrary(const std::string& library, const char* libraryName, const std::string& skinArguments,
                               const char* patchName, const std::string& controls);

} // namespace productcustompage
