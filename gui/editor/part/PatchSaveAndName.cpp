// The part's current patch as a file: saving it in place after one question, or
// through the save pane, and showing its name wherever the editor shows it.
#include "Alerts.h"
#include "AttributeList.h"
#include "BrowserPane.h"
#include "DiskQueries.h"
#include "Index.h"
#include "LibraryItemRef.h"
#include "PartEditor.h"
#include "PartEditorPaneFaces.h"
#include "PartLevelPanes.h"
#include "PartSettingsPane.h"
#include "PatchImageView.h"
#include "PathTexts.h"
#include "PolyLineViews.h"
#include "SaveItemPane.h"
#include "SenderControls.h"
#include "SimpleString.h"
#include "StringList.h"
#include "TextLabel.h"
#include "VexoEngine.h"
#include "VexoProduct.h"

#include <cstring>
#include <strings.h>

namespace {

// The frame the window restores before the save pane opens over it.
constexpr std::int32_t kFullFrameWidth = 1160;
constexpr std::int32_t kFullFrameHeight = 670;

void userPatchFolder(SimpleString& out)
{
    VexoProduct::getProductDataFolder(out);
    for (const char* level : {"Settings Library", "Patches", "User"})
        appendPathComponent(out, level);
}

// Names a musician never overwrites: the empty and default patches.
bool isPlaceholderPatchName(const char* name)
{
    if (!name || !*name)
        return true;
    for (const char* reserved : {"user", "empty", "default"})
        if (strcasecmp(name, reserved) == 0)
            return true;
    return false;
}

// The name bar among the pane's views (the pane itself when it is one).
NameBarPane* findNameBar(kit::View* view)
{
    if (auto* bar = dynamic_cast<NameBarPane*>(view))
        return bar;
    if (auto* container = dynamic_cast<kit::Container*>(view))
        for (kit::View* child : container->getChildren())
            if (NameBarPane* bar = findNameBar(child))
                return bar;
    return nullptr;
}

} // namespace

void PartEditor::savePatch(int overwrite)
{
    auto* vexo = dynamic_cast<VexoEngine*>(engine_);
    if (!vexo)
        return;
    SimpleString patchFolder;
    vexo->getCurrentPatchFolder(patchFolder);
    SimpleString product;
    VexoProduct::getProductDataFolder(product);
    const bool inside = !product.isEmpty() && std::strncmp(patchFolder.text(), product.text(), product.length()) == 0;
    const bool writable = !patchFolder.isEmpty() && pathExists(patchFolder.text()) && !isPackedArchive(patchFolder.text());
    LibraryItemRef& patch = vexo->currentPatch();

    if (overwrite && inside && writable && !isPlaceholderPatchName(patch.name.text())) {
        QuestionBox question(1);
        if (question.askCaution("Overwrite current Patch?") != 1)
            return;
        if (vexo->savePatchFile(nullptr, nullptr, VexoEngine::kPatchPrefix, 1) != 1) {
            // Nothing was written: the index and the browser keep what they show.
            SimpleString message;
            message.appendFormat("The patch %s could not be written to %s.", patch.name.text(), patchFolder.text());
            AlertReporter().error(message);
            return;
        }
        LibraryItemRef saved;
        saved.copyFrom(&patch);
        vexo->writeBrowserAttributes(saved.attributes);
        if (Index* index = setup().patchIndex)
            index->replaceItem(saved);
        if (auto* browser = dynamic_cast<BrowserPane*>(patchBrowser_))
            browser->itemText(&patch, true);
        return;
    }

    SimpleString folder(patchFolder);
    if (!inside || !writable)
        userPatchFolder(folder);
    const int fullFrame = restoresFullFrame();
    if (fullFrame == 1) {
        MessageControl frame(kFullFrameWidth, kFullFrameHeight);
        if (GOControlListener* owner = getOwner())
            owner->valueChanged(nullptr, &frame);
    }
    auto* pane = dynamic_cast<SaveItemPane*>(savePane_);
    if (!pane)
        return;
    // To the front of the editor's panes.
    removeSubPane(pane, false);
    addSubPane(pane);
    AttributeList tags;
    SimpleString text;
    patch.attributes.toString(text, true);
    tags.fromString(text, true);
    // The folder offered names the library and category levels of the saved patch.
    SimpleString place(folder);
    appendPathComponent(place, patch.name.isEmpty() ? "Patch" : patch.name.text());
    AttributeList location;
    int pairs = SaveItemPane::readChosenPath(setup().patchIndex, place.text(), false, location);
    if (pairs <= 0) {
        // A patch folder the index does not list yet: its library is the folder
        // below the product's "Patches" folder.
        SimpleString patches(product);
        appendPathComponent(patches, "Settings Library");
        appendPathComponent(patches, "Patches");
        location.clear();
        pairs = SaveItemPane::locationTags(place.text(), pathDepth(patches.text()), location);
    }
    if (pairs > 0) {
        for (int i = 0; i < location.count(); ++i)
            tags.removeAll(location.nameAt(i));
        for (int i = 0; i < location.count(); ++i)
            tags.setAttribute(location.nameAt(i), location.valueAt(i), true);
    }
    // The folder offered names no category (the User library's own folder, where a
    // factory patch is saved): without one the pane would save under its category
    // label's placeholder, a folder that is not there. The patch keeps the category
    // (and sub-categories) of the place it came from when the folder offered has that
    // category's folder, else it takes the first category folder there (an install
    // makes one), so that Save writes at once.
    if (!tags.contains("Category")) {
        SimpleString own(patch.path);
        appendPathComponent(own, patch.name.isEmpty() ? "Patch" : patch.name.text());
        AttributeList origin;
        SimpleString kept(folder);
        bool keptLevels = SaveItemPane::readChosenPath(setup().patchIndex, own.text(), false, origin) > 1;
        for (int i = 0; keptLevels && i < origin.count(); ++i)
            if (std::strcmp(origin.nameAt(i), "Library") != 0)
                appendPathComponent(kept, origin.valueAt(i));
        keptLevels = keptLevels && isFolder(kept.text()) && !isPackedArchive(kept.text());
        if (keptLevels) {
            for (int i = 0; i < origin.count(); ++i)
                if (std::strcmp(origin.nameAt(i), "Library") != 0)
                    tags.setAttribute(origin.nameAt(i), origin.valueAt(i), true);
        } else {
            StringList categories;
            listFolder(folder.text(), categories, 1);
            if (categories.count() > 0)
                tags.setAttribute("Category", categories.textAt(0), true);
        }
    }
    pane->show(true, getController());
    pane->setItem(tags, patch.name.text(), true);
}

void PartEditor::showPatchName()
{
    auto* vexo = dynamic_cast<VexoEngine*>(engine_);
    if (!vexo)
        return;
    // The name and the patch record are read under the record's own lock, into
    // copies: the part's engine lock, which the render only tries, is not held
    // while the views are set (the picture decoding among them), or the part
    // would drop its buffers meanwhile.
    SimpleString name;
    vexo->getPatchName(name, 1);
    LibraryItemRef patch;
    patch.copyFrom(&vexo->currentPatch());
    // The part's own name bar keeps its bar while a browser page hides it, and
    // shows the name again when the page comes back.
    if (auto* own = dynamic_cast<PartNameBarPane*>(nameBar_))
        own->setName(name.text());
    else if (NameBarPane* bar = findNameBar(nameBar_))
        bar->setName(name.text());
    if (auto* main = dynamic_cast<PartSettingsPane*>(partSettings_)) {
        if (TextLabel* label = main->patchNameLabel())
            label->setText(name.text());
        if (TextLabel* label = main->patchSizeLabel()) {
            SimpleString size;
            BrowserPane::sizeText(patch.attributes, size);
            label->setText(size.text());
        }
        if (TextLabel* label = main->patchLibraryLabel()) {
            SimpleString library;
            library.appendFormat("%s Patch", patch.library.text());
            label->setText(library.text());
        }
        if (PatchImageView* picture = main->partPicture())
            picture->loadPatchImage(&patch, setup().patchIndex, 0, 0, nullptr);
    }
    if (auto* browser = dynamic_cast<BrowserPane*>(patchBrowser_))
        browser->itemText(&patch, false);
    if (CustomControlsFace* custom = customFace()) {
        // The name the custom page shows: its name bar's, or the label itself.
        kit::Control* shown = custom->patchNameControl();
        if (auto* bar = dynamic_cast<NameBarPane*>(shown ? shown->getParentView() : nullptr))
            bar->setName(name.text());
        else if (auto* label = dynamic_cast<TextLabel*>(shown))
            label->setText(name.text());
    }
}
