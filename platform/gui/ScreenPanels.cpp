/*
 * Draws alert panels and file selectors as views inside a frame and waits for an answer while the
 * window keeps handling events. runScreenPanel and runScreenFileSelector take the same path: show
 * the view as modal, poll its answer through waitFor, read the result, close the view and put back
 * the earlier modal view. Mouse and key handlers set answer_, which starts as kModalPending; the
 * wait ends once it holds anything else. Each show function takes a reference that the matching
 * close function releases, so results must be read before closing. Drawing and hit testing compute
 * their rectangles from the same methods, which keeps them in step.
 */
#include "ScreenPanels.h"

#include "ArtStyle.h"
#include "DrawContext.h"
#include "Frame.h"
#include "ModalResponder.h"
#include "X11Host.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace kit {

namespace {

constexpr double kButtonWidth = 84;
constexpr double kButtonHeight = 22;
constexpr double kMargin = 12;
constexpr double kTitleHeight = 22;
constexpr double kLineHeight = 16;
constexpr double kRowHeight = 17;

FontDesc& panelFont()
{
    static FontDesc* font = new FontDesc(art::kFontFamily, 11);  // lives as long as the process
    return *font;
}

FontDesc& titleFont()
{
    static FontDesc* font = new FontDesc(art::kFontFamily, art::kTitleFontSize, FontDesc::kBold);
    return *font;
}

// Dividing by the context's scale gives a width that can be compared with layout rectangles. The
// call leaves `font` set on the context, so drawing in another font afterwards needs its own
// setFont.
double textWidth(DrawContext* context, FontDesc& font, const std::string& text)
{
    context->setFont(&font);
    return context->getStringWidth(text.c_str()) / context->getScale();
}

// The message in lines no wider than `width`: broken at blanks, and inside a word
// only when the word alone is wider, never inside a character.
std::vector<std::string> wrapText(DrawContext* context, const std::string& message, double width)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With `<=` an empty message still gives one empty line, and a message ending in a newline
    // gives an empty last line. The break below ends the loop at the last paragraph.
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        const std::string paragraph = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        std::size_t i = 0;
        while (i < paragraph.size()) {
            std::size_t next = paragraph.find(' ', i);
            const std::string word = paragraph.substr(i, next == std::string::npos ? std::string::npos : next - i);
            // The blank is put back before each further word, so double blanks inside a line
            // survive. At the start of a paragraph a blank yields an empty word and leaves `line`
            // empty, so leading blanks vanish.
            const std::string tried = line.empty() ? word : line + " " + word;
            if (textWidth(context, panelFont(), tried) <= width) {
                line = tried;
            } else if (!line.empty() && textWidth(context, panelFont(), word) <= width) {
                lines.push_back(line);
                line = word;
            } else {
                // A word wider than the line: as many whole characters as fit.
                if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                }
                std::string piece;
                for (std::size_t c = 0; c < word.size();) {
                    std::size_t n = 1;
                    // In UTF-8 the bytes after a character's first have the form 10xxxxxx;
                    // counting them into n keeps a two-byte letter in one piece.
                    while (c + n < word.size() && (static_cast<unsigned char>(word[c + n]) & 0xC0) == 0x80)
                        ++n;
                    const std::string more = piece + word.substr(c, n);
                    // An empty piece takes its first character even when that alone is too wide,
                    // so no empty line is pushed for it.
                    if (!piece.empty() && textWidth(context, panelFont(), more) > width) {
                        lines.push_back(piece);
                        piece = word.substr(c, n);
                    } else {
                        piece = more;
                    }
                    c += n;
                }
                // The rest of the split word stays open as the current line, so the next word can
                // still join it.
                line = piece;
            }
            i = next == std::string::npos ? paragraph.size() : next + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

void drawFrameBox(DrawContext* c, const Rect& r)
{
    c->setFillColor(art::kPanel);
    c->setFrameColor(art::kLit);
    c->setLineWidth(2);
    c->drawRect(r, DrawStyle::FilledAndStroked);
}

void drawTitle(DrawContext* c, const Rect& box, const std::string& title)
{
    // The inset of 2 matches the line width set in drawFrameBox. That box has to be drawn first,
    // because its fill would cover the title bar.
    Rect bar(box.left + 2, box.top + 2, box.right - 2, box.top + kTitleHeight);
    c->setFillColor(art::kEdge);
    c->drawRect(bar, DrawStyle::Filled);
    c->setFont(&titleFont());
    c->setFontColor(art::kTitle);
    bar.left += kMargin;
    c->drawString(title.c_str(), bar, TextAlign::Left);
}

// The default button swaps the fill and text shades to stand out; pressing changes only the
// outline colour.
void drawButton(DrawContext* c, const Rect& r, const std::string& name, bool isDefault, bool pressed)
{
    c->setLineWidth(1);
    c->setFillColor(isDefault ? art::kLit : art::kPanel);
    c->setFrameColor(pressed ? art::kLight : art::kEdge);
    c->drawRect(r, DrawStyle::FilledAndStroked);
    c->setFont(&panelFont());
    c->setFontColor(isDefault ? art::kEdge : art::kLight);
    c->drawString(name.c_str(), r, TextAlign::Center);
}

// A rectangle of the size, centred in the frame and kept inside it.
Rect centred(const Frame& frame, double width, double height)
{
    const Rect& f = frame.getViewSize();
    // At least 4 units stay free on each side: a width of 460 in a frame 400 wide becomes 392,
    // placed 4 from the left. Flooring keeps the corner on whole units.
    width = std::min(width, f.width() - 8);
    height = std::min(height, f.height() - 8);
    const double left = std::floor(f.left + (f.width() - width) / 2);
    const double top = std::floor(f.top + (f.height() - height) / 2);
    return Rect(left, top, left + width, top + height);
}

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string lowered(std::string text)
{
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return text;
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
    // examined counts as none.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joined(const std::string& folder, const std::string& name)
{
    // Without this case the root folder would give "//usr" instead of "/usr".
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string parentOf(const std::string& folder)
{
    // The search starts before the last character, so a trailing slash is not taken for the
    // separator. "/home/user" gives "/home", "/home" gives "/", and "/" gives an empty string,
    // which enter() reads as having no parent.
    const std::size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
    if (slash == std::string::npos || folder == "/")
        return std::string();
    return slash == 0 ? "/" : folder.substr(0, slash);
}

// Waits in the frame's window until the view has its answer; false when it could not
// wait there at all.
template <typename AnswerOf>
bool waitFor(Frame& frame, AnswerOf answered)
{
    // The predicate reads the answer anew on each call, so a handler running inside the wait ends
    // it just by setting answer_.
    return X11Host::runModal(&frame, [&] { return answered() != kModalPending; });
}

} // namespace

// ---- the panel ---------------------------------------------------------------------

class PanelView : public View {
public:
    PanelView(const Rect& r, std::string title, std::vector<std::string> lines, std::vector<std::string> buttons)
        : View(r), title_(std::move(title)), lines_(std::move(lines)), buttons_(std::move(buttons))
    {
        // An empty list would leave nothing to click, while Return would still answer 0; one
        // button keeps that number meaningful.
        if (buttons_.empty())
            buttons_.push_back("OK");
    }
    const char* getTypeName() const override { return "AlertPanel"; }
    // Accepts every point it is asked about, also those outside the buttons, so a click there is
    // handled by the panel's own mouse methods.
    bool hitTest(const Point&, std::int32_t) override { return true; }

    std::int32_t answer() const { return answer_; }
    std::size_t buttonCount() const { return buttons_.size(); }

    // Buttons right-aligned at the bottom, the default (first) rightmost.
    Rect buttonRect(std::size_t i) const
    {
        // Each further button moves left by its width and a gap of 8. With the panel's right edge
        // at 420, button 0 spans 324 to 408 and button 1 spans 232 to 316.
        const double right = size_.right - kMargin - double(i) * (kButtonWidth + 8);
        return Rect(right - kButtonWidth, size_.bottom - kMargin - kButtonHeight, right, size_.bottom - kMargin);
    }

    std::int32_t onMouseDown(Point& where, std::int32_t) override
    {
        // Pressing only marks the button. The answer waits for the release, so the user can still
        // back out by moving off the button.
        pressed_ = -1;
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (buttonRect(i).contains(where))
                pressed_ = std::int32_t(i);
        setDirty(true);
        return kMouseHandled;
    }

    std::int32_t onMouseUp(Point& where, std::int32_t) override
    {
        // The release counts only on the button that was pressed; sliding from one button to
        // another chooses neither.
        if (pressed_ >= 0 && buttonRect(std::size_t(pressed_)).contains(where))
            answer_ = pressed_;
        pressed_ = -1;
        setDirty(true);
        return kMouseHandled;
    }

    std::int32_t onKeyDown(KeyCode& key) override
    {
        if (key.virtualKey == kKeyReturn || key.virtualKey == kKeyEnter) {
            answer_ = 0;
            return 1;
        }
        if (key.virtualKey == kKeyEscape) {
            answer_ = kModalCancel;
            return 1;
        }
        return 1;  // the panel is modal: no key goes past it
    }
    std::int32_t onKeyUp(KeyCode&) override { return 1; }

    void draw(DrawContext* c) override
    {
        drawFrameBox(c, size_);
        drawTitle(c, size_, title_);
        c->setFont(&panelFont());
        c->setFontColor(art::kLight);
        // The text column starts here and is inset by kMargin on both sides. showPanel wraps the
        // message to that width and sizes the box by the same steps, so a change here must be made
        // there too.
        double y = size_.top + kTitleHeight + kMargin;
        for (const std::string& line : lines_) {
            c->drawString(line.c_str(), Rect(size_.left + kMargin, y, size_.right - kMargin, y + kLineHeight),
                          TextAlign::Left);
            y += kLineHeight;
        }
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            drawButton(c, buttonRect(i), buttons_[i], i == 0, std::int32_t(i) == pressed_);
        setDirty(false);
    }

private:
    std::string title_;
    std::vector<std::string> lines_;
    std::vector<std::string> buttons_;
    std::int32_t pressed_ = -1;
    std::int32_t answer_ = kModalPending;
};

PanelView* showPanel(Frame& frame, const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons)
{
    DrawContext* measure = frame.getBackingContext();
    // The same limit of 8 units as in centred(), so the width used for wrapping is the width the
    // panel gets. A box 420 wide leaves 396 for text.
    const double width = std::min(420.0, frame.getViewSize().width() - 8);
    const std::vector<std::string> lines = wrapText(measure, message, width - 2 * kMargin);
    // Two lines of text give 22 + 12 + 32 + 12 + 22 + 12 = 112.
    const double height = kTitleHeight + kMargin + double(lines.size()) * kLineHeight + kMargin + kButtonHeight + kMargin;
    auto* panel = new PanelView(centred(frame, width, height), title, lines, buttons);
    frame.addView(panel);
    panel->remember();  // the caller's reference, released by closePanel
    // Keys go to the panel, not to a text field that had them before.
    frame.setFocusView(nullptr);
    frame.setModalView(panel);
    panel->setDirty(true);
    return panel;
}

std::int32_t panelAnswer(const PanelView* panel) { return panel ? panel->answer() : kModalCancel; }

Rect panelButtonRect(const PanelView* panel, std::size_t button)
{
    // A missing panel or a button number past the end gives an empty rectangle, so callers need
    // not check first.
    return panel && button < panel->buttonCount() ? panel->buttonRect(button) : Rect();
}

Rect panelRect(const PanelView* panel) { return panel ? panel->frameRect() : Rect(); }

void closePanel(PanelView* panel)
{
    if (!panel)
        return;
    // A panel that has already left its frame skips this block and just gives up the reference
    // from showPanel. The modal view is cleared only while it is still this panel, so that another
    // view's modal state is left alone.
    if (Frame* frame = panel->getFrame()) {
        if (frame->getModalView() == panel)
            frame->setModalView(nullptr);
        frame->removeView(panel, true);
    }
    panel->forget();
}

bool runScreenPanel(Frame& frame, const std::string& title, const std::string& message,
                    const std::vector<std::string>& buttons, std::int32_t& answer)
{
    // Tested before anything is created, so a false return leaves the frame and `answer`
    // untouched.
    if (!X11Host::showsFrame(&frame))
        return false;
    // The modal view a menu's list may have left is given back afterwards.
    View* outerModal = frame.getModalView();
    // The reference keeps the earlier view valid during the wait, in which event handlers may
    // remove it from the frame.
    if (outerModal)
        outerModal->remember();
    PanelView* panel = showPanel(frame, title, message, buttons);
    waitFor(frame, [&] { return panel->answer(); });
    // The wait can end with no answer given; that is reported as a cancel, so callers never
    // receive kModalPending. It has to be read before closePanel gives up the reference.
    answer = panel->answer() == kModalPending ? kModalCancel : panel->answer();
    closePanel(panel);
    if (outerModal) {
        // The earlier view becomes modal again only if it is still in this frame and no other view
        // has become modal since.
        if (outerModal->getFrame() == &frame && frame.getModalView() == nullptr)
            frame.setModalView(outerModal);
        outerModal->forget();
    }
    return true;
}

// ---- the file selector ---------------------------------------------------------------

class FileSelectorView : public View {
public:
    FileSelectorView(const Rect& r, FileSelector& selector) : View(r), selector_(selector)
    {
        std::string folder = selector.getInitialDirectory();
        // A missing or stale initial folder falls back to the root, so the list starts from a
        // folder that exists.
        if (folder.empty() || !isFolder(folder))
            folder = "/";
        // A trailing slash is dropped so the folder line and the paths built later have one form;
        // the root keeps its slash.
        if (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        name_ = selector.getDefaultSaveName();
        // A proposed name is replaced as a whole by the first typed character or Backspace.
        // Picking a file in the list also ends that state.
        nameProposed_ = !name_.empty();
        enter(folder);
    }
    const char* getTypeName() const override { return "FileSelectorPanel"; }
    bool hitTest(const Point&, std::int32_t) override { return true; }

    std::int32_t answer() const { return answer_; }
    const std::vector<std::string>& paths() const { return paths_; }
    const std::string& folder() const { return folder_; }
    const std::vector<std::string>& entries() const { return entries_; }
    const std::string& name() const { return name_; }
    bool saving() const { return selector_.getStyle() == FileSelector::kSelectSaveFile; }

    Rect listRect() const
    {
        // Saving gives up one row and a gap of 8 for the name field. At a height of 360 the list
        // is 268 high and shows 15 rows, or 243 high and 14 rows when saving.
        const double bottom = size_.bottom - kMargin - kButtonHeight - 8 - (saving() ? kRowHeight + 8 : 0);
        return Rect(size_.left + kMargin, size_.top + kTitleHeight + kLineHeight + 12, size_.right - kMargin, bottom);
    }
    Rect nameRect() const
    {
        const double top = size_.bottom - kMargin - kButtonHeight - 8 - kRowHeight;
        return Rect(size_.left + kMargin + 48, top, size_.right - kMargin, top + kRowHeight);
    }
    Rect okRect() const
    {
        return Rect(size_.right - kMargin - kButtonWidth, size_.bottom - kMargin - kButtonHeight, size_.right - kMargin,
                    size_.bottom - kMargin);
    }
    Rect cancelRect() const
    {
        const Rect ok = okRect();
        return Rect(ok.left - 8 - kButtonWidth, ok.top, ok.left - 8, ok.bottom);
    }
    // At least one row, so that scrolling still works with a list squeezed to less than a row's
    // height.
    int visibleRows() const { return std::max(1, int(listRect().height() / kRowHeight)); }

    std::int32_t onMouseDown(Point& where, std::int32_t buttons) override
    {
        pressed_ = 0;
        if (okRect().contains(where))
            pressed_ = 1;
        else if (cancelRect().contains(where))
            pressed_ = 2;
        const Rect list = listRect();
        if (list.contains(where)) {
            // The pixel offset counts rows from the first one shown: with top_ at 5, a click 40
            // below the list's top gives 5 + 2 = 7. Clicks below the last entry keep the old
            // selection.
            const int row = top_ + int((where.y - list.top) / kRowHeight);
            if (row < int(entries_.size())) {
                selected_ = row;
                const std::string& entry = entries_[std::size_t(row)];
                // Only a file's name is copied to the name field; passing through folders keeps
                // what was typed.
                if (entry.back() != '/' && saving()) {
                    name_ = entry;
                    nameProposed_ = false;
                }
                if (buttons & kDoubleClick)
                    activate();
            }
        }
        setDirty(true);
        return kMouseHandled;
    }

    std::int32_t onMouseUp(Point& where, std::int32_t) override
    {
        if (pressed_ == 1 && okRect().contains(where))
            accept();
        else if (pressed_ == 2 && cancelRect().contains(where))
            answer_ = kModalCancel;
        pressed_ = 0;
        setDirty(true);
        return kMouseHandled;
    }

    bool onWheel(const Point&, float distance, std::int32_t) override
    {
        const int most = std::max(0, int(entries_.size()) - visibleRows());
        // A positive distance scrolls towards the start. The upper limit keeps the last page full:
        // 40 entries with 15 rows stop at 25.
        top_ = std::clamp(top_ - (distance > 0 ? 3 : -3), 0, most);
        setDirty(true);
        return true;
    }

    std::int32_t onKeyDown(KeyCode& key) override
    {
        switch (key.virtualKey) {
        case kKeyReturn:
        case kKeyEnter:
            accept();
            break;
        case kKeyEscape:
            answer_ = kModalCancel;
            break;
        case kKeyUp:
            // With nothing selected this passes -2, which select() clamps to the first entry; Down
            // arrives there too.
            select(selected_ - 1);
            break;
        case kKeyDown:
            select(selected_ + 1);
            break;
        case kKeyBack:
            if (saving()) {
                if (nameProposed_)
                    name_.clear();
                // A whole character, not one of its bytes.
                while (!name_.empty() && (static_cast<unsigned char>(name_.back()) & 0xC0) == 0x80)
                    name_.pop_back();
                if (!name_.empty())
                    name_.pop_back();
                nameProposed_ = false;
            }
            break;
        case kKeySpace:
            // Space gets its character here so that it goes through the same checks as other typed
            // characters.
            key.character = ' ';
            [[fallthrough]];
        default:
            // Control characters and key combinations with kCommand or kControl never reach the
            // name.
            if (saving() && key.character >= 32 && key.character != 127 && !(key.modifiers & (kCommand | kControl))) {
                // The proposed name is replaced by the first character typed.
                if (nameProposed_)
                    name_.clear();
                nameProposed_ = false;
                name_ += char(key.character);
            }
            break;
        }
        setDirty(true);
        return 1;  // modal: no key goes past it
    }
    std::int32_t onKeyUp(KeyCode&) override { return 1; }

    void draw(DrawContext* c) override
    {
        const char* fallback = saving() ? "Save" : "Open";
        drawFrameBox(c, size_);
        drawTitle(c, size_, selector_.getTitle().empty() ? std::string(fallback) : selector_.getTitle());
        c->setFont(&panelFont());
        c->setFontColor(art::kCaption);
        const Rect folderLine(size_.left + kMargin, size_.top + kTitleHeight + 6, size_.right - kMargin,
                              size_.top + kTitleHeight + 6 + kLineHeight);
        // The end of a long folder is the part that tells where one is.
        std::string shown = folder_;
        // Each pass drops the first four bytes, which from the second pass on are the dots and one
        // more character. "/home/user" becomes "...e/user", then ".../user". The inner loop moves
        // the cut past UTF-8 continuation bytes.
        while (shown.size() > 4 && textWidth(c, panelFont(), shown) > folderLine.width()) {
            std::size_t cut = 4;
            while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
                ++cut;
            shown = "..." + shown.substr(cut);
        }
        c->setFontColor(art::kCaption);
        c->drawString(shown.c_str(), folderLine, TextAlign::Left);
        const Rect list = listRect();
        c->setFillColor(art::kEdge);
        c->setFrameColor(art::kScale);
        c->setLineWidth(1);
        c->drawRect(list, DrawStyle::FilledAndStroked);
        const int rows = visibleRows();
        for (int i = 0; i < rows && top_ + i < int(entries_.size()); ++i) {
            const Rect row(list.left + 1, list.top + i * kRowHeight, list.right - 1, list.top + (i + 1) * kRowHeight);
            const bool current = top_ + i == selected_;
            if (current) {
                c->setFillColor(art::kLit);
                c->drawRect(row, DrawStyle::Filled);
            }
            c->setFontColor(current ? art::kEdge : art::kLight);
            Rect text = row;
            text.left += 6;
            c->drawString(entries_[std::size_t(top_ + i)].c_str(), text, TextAlign::Left);
        }
        if (saving()) {
            const Rect field = nameRect();
            c->setFontColor(art::kCaption);
            c->drawString("Name:", Rect(size_.left + kMargin, field.top, field.left - 4, field.bottom),
                          TextAlign::Left);
            c->setFillColor(art::kLight);
            c->setFrameColor(art::kLit);
            c->drawRect(field, DrawStyle::FilledAndStroked);
            c->setFontColor(art::kEdge);
            Rect text = field;
            text.left += 4;
            // The bar stands for the text cursor and is left out while the name is only proposed,
            // since typing then replaces it instead of adding to it.
            c->drawString((name_ + (nameProposed_ ? "" : "|")).c_str(), text, TextAlign::Left);
        }
        drawButton(c, okRect(), saving() ? "Save" : (selector_.getStyle() == FileSelector::kSelectDirectory ? "Choose" : "Open"),
                   true, pressed_ == 1);
        drawButton(c, cancelRect(), "Cancel", false, pressed_ == 2);
        setDirty(false);
    }

private:
    // Makes `folder` the one shown and rebuilds the list from disk. Selection and scroll position
    // are reset first, because the old row numbers mean nothing in the new list. A folder that
    // cannot be opened lists just "../", so the user can still go back.
    void enter(const std::string& folder)
    {
        folder_ = folder;
        entries_.clear();
        selected_ = -1;
        top_ = 0;
        if (!parentOf(folder_).empty())
            entries_.push_back("../");
        std::vector<std::string> folders, files;
        if (DIR* dir = opendir(folder_.c_str())) {
            while (dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                // Names starting with a dot are left out, which also covers "." and "..".
                if (name == "." || name == ".." || name[0] == '.')
                    continue;
                // The trailing slash marks a folder for the rest of the class: clicks, activate()
                // and accept() test it instead of asking the disk again.
                if (isFolder(joined(folder_, name)))
                    folders.push_back(name + "/");
                else if (passes(name))
                    files.push_back(name);
            }
            closedir(dir);
        }
        // Folders and files are sorted apart so that folders come first. The order is by bytes, so
        // capitals precede small letters.
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        entries_.insert(entries_.end(), folders.begin(), folders.end());
        // A folder selector that names extensions takes a file of them as well as a folder.
        if (selector_.getStyle() != FileSelector::kSelectDirectory || !selector_.getExtensions().empty())
            entries_.insert(entries_.end(), files.begin(), files.end());
    }

    // Compares name endings without regard to ASCII case: for the extension "wav", "Kick.WAV"
    // passes and "kickwav" does not, as the dot is part of the comparison. With no extensions
    // named, every file passes.
    bool passes(const std::string& name) const
    {
        const std::vector<std::string>& extensions = selector_.getExtensions();
        if (extensions.empty())
            return true;
        for (const std::string& e : extensions) {
            const std::string dotted = "." + lowered(e);
            const std::string low = lowered(name);
            if (low.size() > dotted.size() && low.compare(low.size() - dotted.size(), dotted.size(), dotted) == 0)
                return true;
        }
        return false;
    }

    void select(int row)
    {
        if (entries_.empty())
            return;
        // Clamping makes the arrow keys stop at both ends. The list then scrolls just far enough:
        // with 15 rows and top_ at 0, selecting row 15 moves top_ to 1.
        selected_ = std::clamp(row, 0, int(entries_.size()) - 1);
        if (selected_ < top_)
            top_ = selected_;
        if (selected_ >= top_ + visibleRows())
            top_ = selected_ - visibleRows() + 1;
    }

    // A double click or Return on an entry: a folder opens, a file is chosen.
    void activate()
    {
        if (selected_ < 0 || selected_ >= int(entries_.size()))
            return;
        const std::string entry = entries_[std::size_t(selected_)];
        // This test has to precede the one for a trailing slash, which "../" would also meet; the
        // folder would then grow to "/home/.." instead of becoming shorter.
        if (entry == "../") {
            enter(parentOf(folder_));
        } else if (entry.back() == '/') {
            enter(joined(folder_, entry.substr(0, entry.size() - 1)));
        } else {
            paths_ = {joined(folder_, entry)};
            answer_ = 0;
        }
    }

    void accept()
    {
        const bool onFolder = selected_ >= 0 && selected_ < int(entries_.size()) &&
                              entries_[std::size_t(selected_)].back() == '/';
        switch (selector_.getStyle()) {
        case FileSelector::kSelectSaveFile:
            // A usable name wins over a highlighted folder. Return opens that folder only when the
            // name is empty or contains a slash; a double click opens it either way.
            if (!name_.empty() && name_.find('/') == std::string::npos) {
                paths_ = {joined(folder_, name_)};
                answer_ = 0;
            } else if (onFolder) {
                activate();
            }
            break;
        case FileSelector::kSelectDirectory:
            // A highlighted file is taken as it is, and a highlighted folder is chosen, not
            // opened. With no selection, or with "../" highlighted, the choice is the folder being
            // shown.
            if (selected_ >= 0 && selected_ < int(entries_.size()) && !onFolder)
                activate();
            else if (onFolder && entries_[std::size_t(selected_)] != "../")
                paths_ = {joined(folder_, entries_[std::size_t(selected_)].substr(0, entries_[std::size_t(selected_)].size() - 1))};
            else
                paths_ = {folder_};
            answer_ = 0;
            break;
        case FileSelector::kSelectFile:
            // On a folder this changes the list and leaves the answer pending, so the selector
            // stays open; with no selection nothing happens.
            activate();
            break;
        }
    }

    // Held by reference and read on each draw and listing, so the selector must outlive the view.
    FileSelector& selector_;
    std::string folder_;
    std::vector<std::string> entries_;
    std::vector<std::string> paths_;
    std::string name_;
    bool nameProposed_ = false;
    int selected_ = -1;
    int top_ = 0;
    // 0 for neither button, 1 for the confirming button, 2 for Cancel.
    int pressed_ = 0;
    std::int32_t answer_ = kModalPending;
};

FileSelectorView* showFileSelector(Frame& frame, FileSelector& selector)
{
    auto* view = new FileSelectorView(centred(frame, 460, 360), selector);
    frame.addView(view);
    view->remember();
    frame.setFocusView(nullptr);
    frame.setModalView(view);
    view->setDirty(true);
    return view;
}

std::int32_t fileSelectorAnswer(const FileSelectorView* view) { return view ? view->answer() : kModalCancel; }

// Needs a live view. The result refers to the view's own list, so copy it before closeFileSelector
// if it is to be kept.
const std::vector<std::string>& fileSelectorPaths(const FileSelectorView* view) { return view->paths(); }

const std::string& fileSelectorFolder(const FileSelectorView* view) { return view->folder(); }

const std::vector<std::string>& fileSelectorEntries(const FileSelectorView* view) { return view->entries(); }

const std::string& fileSelectorName(const FileSelectorView* view) { return view->name(); }

Rect fileSelectorRect(const FileSelectorView* view) { return view ? view->frameRect() : Rect(); }

void closeFileSelector(FileSelectorView* view)
{
    if (!view)
        return;
    if (Frame* frame = view->getFrame()) {
        if (frame->getModalView() == view)
            frame->setModalView(nullptr);
        frame->removeView(view, true);
    }
    view->forget();
}

bool runScreenFileSelector(Frame& frame, FileSelector& selector, std::vector<std::string>& paths, bool& shown)
{
    shown = false;
    paths.clear();
    if (!X11Host::showsFrame(&frame))
        return false;
    // From here on a false return means that the user chose nothing, not that there was no window.
    shown = true;
    View* outerModal = frame.getModalView();
    if (outerModal)
        outerModal->remember();
    FileSelectorView* view = showFileSelector(frame, selector);
    waitFor(frame, [&] { return view->answer(); });
    // A wait that ended with the answer still pending counts as not chosen, and `paths` stays
    // empty.
    const bool chosen = view->answer() == 0 && !view->paths().empty();
    if (chosen)
        paths = view->paths();
    closeFileSelector(view);
    if (outerModal) {
        if (outerModal->getFrame() == &frame && frame.getModalView() == nullptr)
            frame.setModalView(outerModal);
        outerModal->forget();
    }
    return chosen;
}

} // namespace kit
