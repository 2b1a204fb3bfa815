// brastel-editor-shots: a host that opens the module's editor the way a host does
// (effEditOpen on a window of its own, on the X server of $DISPLAY), reaches the
// main window's pages by clicks made with xdotool and takes one picture of each
// with ImageMagick's `import` from the server, named after what it shows.
//
//   brastel-editor-shots MODULE OUTPUT-FOLDER            the pictures
//   brastel-editor-shots --bench MODULE                  the editor's first open, timed
//                                                        (milliseconds)
#include "VstHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1160;
constexpr int kHeight = 670;
constexpr int kFrames = 512;

// Where the pages are reached: the page strip's states (eight parts of 33, then
// Multi and System of 67) from x 514, y 45; the multi strip's four states of 67 from
// x 553, y 144; the top strip's browse button; the information page's "More"; part 1's
// own tabs and switches (below).
struct Click {
    int x;
    int y;
    // A double click with the Option (Alt) key held: the sound designer's gesture that
    // opens a control's properties.
    bool optionDouble = false;
    // A plain double click (a file selector's folder opened).
    bool twice = false;
};
struct Page {
    const char* file;
    // The clicks from the page before it.
    std::vector<Click> clicks;
    // Taken while a C major chord plays on part 1.
    bool chord = false;
    // The last click opens a panel (a question or a file selector), which waits for its
    // answer inside the host's call: the picture is taken while it waits, then Escape
    // closes it.
    bool panel = false;
    // Typed after the clicks (into the field the last click opened), then Return.
    const char* typed = nullptr;
    // The plug-in loaded anew before the clicks, as a host's next session loads it, and
    // its editor opened: every pane is built anew (a browser takes the sound designer's
    // switch, a stored setting, as it is built).
    bool reload = false;
    // With a panel: the clicks that answer it after its picture (in place of Escape),
    // and the picture of the page its answer leads to.
    std::vector<Click> answer;
    const char* answered = nullptr;
};

const std::vector<Page>& pages()
{
    static const std::vector<Page> list = {
        {"01-information-page-with-library-list", {}},
        {"02-page-11-picture-after-more", {{419, 110}}},
        {"03-multi-mixer-part-strips-and-meters", {{811, 55}, {586, 154}}},
        {"03b-multi-mixer-while-a-chord-plays", {}, true},
        {"04-multi-effects-aux-and-master-racks", {{653, 154}}},
        {"04b-multi-effects-type-menu-open", {{460, 283}}},
        {"04c-multi-effects-delay-types", {{434, 428}}},
        {"04d-multi-effects-slot-with-radio-delay", {{612, 500}}},
        {"05-multi-live-part-rows", {{720, 154}}},
        {"06-multi-stack-split-bars", {{787, 154}}},
        {"07-system-page-settings", {{878, 55}}},
        {"08-multi-browser-page", {{552, 29}}},
        {"09-part-1-editor-first-page", {{530, 55}}},
        {"10-part-1-effects-racks", {{770, 127}}},
        // Part 1's pages: its tabs (Custom, Main, A, B, Effects, Arp of 60 from x 500,
        // y 117), the effects strip's racks (four of 60 from x 570, y 171), the Main
        // page's velocity button, and on a layer's Edit page the click areas of its
        // envelope, filter, modulation and synth sections, each page's way back, and the
        // synth strip's sections (five of 68 from x 544, y 196).
        {"11-part-1-effects-aux-rack", {{600, 181}}},
        {"12-part-1-effects-layer-a-rack", {{660, 181}}},
        {"13-part-1-effects-layer-b-rack", {{720, 181}}},
        {"13b-part-1-effects-common-rack", {{780, 181}}},
        {"14-part-1-arpeggiator", {{830, 127}}},
        {"15-part-1-custom-controls", {{530, 127}}},
        {"16-part-1-main-settings", {{590, 127}}},
        {"17-part-1-velocity-curves", {{1104, 214}}},
        {"18-layer-a-edit", {{650, 127}, {650, 127}}},
        {"19-layer-a-envelopes", {{1013, 360}}},
        {"20-layer-a-filter", {{764, 179}, {1000, 189}}},
        {"21-layer-a-modulation-matrix", {{789, 189}, {542, 189}}},
        {"22-layer-a-synth-main", {{813, 177}, {763, 184}}},
        {"23-layer-a-synth-fm", {{646, 206}}},
        {"24-layer-a-synth-ring", {{714, 206}}},
        {"25-layer-a-synth-wave-shaper", {{782, 206}}},
        {"26-layer-a-synth-harmonics", {{850, 206}}},
        {"27-layer-b-edit", {{710, 127}, {710, 127}}},
        {"28-layer-b-envelopes", {{1013, 360}}},
        {"29-layer-b-filter", {{764, 179}, {1000, 189}}},
        {"30-layer-b-modulation-matrix", {{789, 189}, {542, 189}}},
        {"31-layer-b-synth-main", {{813, 177}, {763, 184}}},
        {"32-layer-b-synth-fm", {{646, 206}}},
        {"33-layer-b-synth-ring", {{714, 206}}},
        {"34-layer-b-synth-wave-shaper", {{782, 206}}},
        {"35-layer-b-synth-harmonics", {{850, 206}}},
        // Part 8's pages, reached as part 1's from its state of the page strip.
        {"36-part-8-editor-first-page", {{761, 55}}},
        {"37-part-8-custom-controls", {{530, 127}}},
        {"38-part-8-main-settings", {{590, 127}}},
        {"39-part-8-velocity-curves", {{1104, 214}}},
        {"40-part-8-effects-aux-rack", {{770, 127}, {600, 181}}},
        {"41-part-8-effects-layer-a-rack", {{660, 181}}},
        {"42-part-8-effects-layer-b-rack", {{720, 181}}},
        {"43-part-8-effects-common-rack", {{780, 181}}},
        {"44-part-8-arpeggiator", {{830, 127}}},
        {"45-part-8-layer-a-edit", {{650, 127}, {650, 127}}},
        {"46-part-8-layer-a-envelopes", {{1013, 360}}},
        {"47-part-8-layer-a-filter", {{764, 179}, {1000, 189}}},
        {"48-part-8-layer-a-modulation-matrix", {{789, 189}, {542, 189}}},
        {"49-part-8-layer-a-synth-main", {{813, 177}, {763, 184}}},
        {"50-part-8-layer-a-synth-fm", {{646, 206}}},
        {"51-part-8-layer-a-synth-ring", {{714, 206}}},
        {"52-part-8-layer-a-synth-wave-shaper", {{782, 206}}},
        {"53-part-8-layer-a-synth-harmonics", {{850, 206}}},
        {"54-part-8-layer-b-edit", {{710, 127}, {710, 127}}},
        {"55-part-8-layer-b-envelopes", {{1013, 360}}},
        {"56-part-8-layer-b-filter", {{764, 179}, {1000, 189}}},
        {"57-part-8-layer-b-modulation-matrix", {{789, 189}, {542, 189}}},
        {"58-part-8-layer-b-synth-main", {{813, 177}, {763, 184}}},
        {"58b-part-8-layer-b-synth-fm", {{646, 206}}},
        {"58c-part-8-layer-b-synth-ring", {{714, 206}}},
        {"58d-part-8-layer-b-synth-wave-shaper", {{782, 206}}},
        {"59-part-8-layer-b-synth-harmonics", {{850, 206}}},
        // The part's patch browser: the compact column's first patch chosen, then the
        // full browser its "Expand" button opens, and "Back" to the part page.
        {"60-part-1-compact-browser-patch-chosen", {{530, 55}, {530, 127}, {70, 385}}},
        {"61-part-1-full-patch-browser", {{42, 52}}},
        {"62-part-1-page-after-back", {{24, 48}}},
        {"63-part-1-layer-a-page", {{649, 127}}},
        // The chosen patch's information over the full patch browser the column's
        // "Expand" opens, its "Close", and "Back" to the part page.
        {"80-part-1-full-browser-again", {{42, 52}}},
        {"81-item-information", {{592, 97}}},
        {"82-item-information-closed", {{690, 103}}},
        // The chosen patch's tags in the editor its "Edit Tags" opens over the window
        // below the top strip: the second row's attribute chosen, a value of it ticked in
        // the values in use (its third line: the first is ticked, the second parts the
        // groups), the grid of values by its toggle, then the rows again and
        // "Close" back to the browser.
        {"90-tag-editor", {{792, 99}}},
        {"91-tag-editor-second-attribute", {{137, 261}}},
        {"92-tag-editor-value-ticked", {{1000, 236}}},
        {"93-tag-editor-value-grid", {{985, 550}}},
        {"94-tag-editor-closed", {{985, 550}, {890, 641}}},
        {"83-part-1-page-after-back-again", {{24, 48}}},
        // The full browser again: each row's rating as five stars (a click on them rates
        // a patch of the musician's own). Its "Projects" menu (its list opens below it):
        // "Create Project" opens the name field over the menu, a name typed there makes
        // the project, and "Show Projects" turns the second column into the projects.
        {"85-part-1-full-browser-rating-stars", {{42, 52}}},
        {"86-projects-create-project-name-field", {{290, 97}, {260, 114}}},
        {"87-projects-project-created", {{275, 101}}, false, false, "Stage Set"},
        {"88-projects-show-projects", {{290, 97}, {260, 132}}},
        {"89-part-1-page-after-back-from-projects", {{24, 48}}},
        // The Multi page's browser column lists the factory multis; a click on one asks
        // before it replaces the parts (Escape keeps them).
        {"84-multi-page-factory-multi-load-question", {{811, 55}, {100, 437}}, false, true},
        // The command menu's "Clear Multi" and, with "Clear Multi" now its current entry
        // (its list opens with that entry over the menu), "Save Multi".
        {"64-clear-multi-question", {{342, 38}, {329, 168}}, false, true},
        // The save dialog answered as a person answers it: the User multis' category
        // folder opened by a double click on it, then "Save": the multi save pane over
        // the window, which its "Close" closes.
        {"65-save-multi-dialog", {{342, 38}, {329, 135}}, false, true, nullptr, false,
         {{406, 231, false, true}, {755, 491}}, "65b-save-multi-pane"},
        {"65c-save-multi-pane-closed", {{890, 641}}},
        // The width toggle: the narrow window shows the content 270 to the left.
        {"66-narrow-window", {{283, 31}}},
        {"67-full-width-again", {{13, 31}}},
        // The sound designer's switch on the System page (its menu's list opens with
        // "OFF" over the menu, "ON" below), then part 1's Custom page with the panel.
        {"68-system-sound-designer-on", {{878, 55}, {823, 513}, {823, 531}}},
        {"69-part-1-custom-designer-panel", {{530, 55}, {530, 127}}},
        // The panel's "Create New Control" makes the kind its Kind menu shows (a knob),
        // then the control list's "Down" shows its second page of rows.
        {"70-part-1-custom-designer-knob-created", {{83, 68}}},
        {"71-part-1-custom-designer-list-second-page", {{242, 202}}},
        // The knob made above (at 709, 330, 30 wide) double-clicked with Option: the
        // properties panel over the page's upper part.
        {"71b-part-1-custom-designer-knob-properties", {{724, 345, true}}},
        // The panel's "X" closes it; the System page's switch off again (its list opens
        // with "ON" over the menu, "OFF" above); part 1's Custom page then shows the knob
        // as a musician meets it.
        {"71c-part-1-custom-page-with-a-knob", {{1144, 179}, {878, 55}, {823, 513}, {823, 495}, {530, 55}, {530, 127}}},
        // Part 2's Custom page: the factory multi gives its patch no custom control.
        {"71d-part-2-custom-page-without-controls", {{563, 55}, {530, 127}}},
        // The command menu's "Import Audio Files..." (its list opens at the window's top):
        // the chooser in the window, before the designer's switch adds its submenu to
        // the list.
        {"75-import-audio-chooser", {{342, 38}, {329, 423}}, false, true},
        // The authoring panes, each chosen in the command menu's "Sound Designer" submenu
        // and replacing the one before; the submenu is there with the System page's
        // switch on again (as for 68). The command menu's list shows the submenu's entry
        // at 355, 549; the submenu opens there with its first entry at 549, and later with
        // the entry chosen last at 531, so that the next entry is at 549 each time.
        {"72-authoring-multichannel-import", {{878, 55}, {823, 513}, {823, 531}, {342, 38}, {355, 549}, {560, 549}}},
        {"73-authoring-zone-editor", {{342, 38}, {355, 549}, {560, 549}}},
        {"74-authoring-articulation-editor", {{342, 38}, {355, 549}, {560, 549}}},
        // Part 8's layer A sound-source browser, last: shown before the import above, it
        // kept the import's file chooser from opening. The articulation editor chosen
        // again goes, the System page's switch off again (as for 71c), then the part's
        // page, the layer's tab (again, for its Edit page), the source switch's "Sample",
        // the source's picture, and the factory bells chosen.
        {"76-articulation-editor-closed", {{342, 38}, {355, 549}, {560, 531}}},
        {"77-part-8-layer-a-edit-sample-source", {{878, 55}, {823, 513}, {823, 495}, {761, 55}, {649, 127}, {649, 127}, {685, 211}}},
        {"78-part-8-layer-a-sound-source-browser", {{703, 265}}},
        {"79-part-8-sound-source-browser-tone-bells-chosen", {{780, 447}}},
        // The sound-source browser's "Back" (the page's top left corner): the layer's Edit
        // page it was opened from.
        {"95-part-8-layer-a-edit-after-sound-source-back", {{24, 82}}},
        // Part 1's full patch browser again, and a patch the bundle ships rated by a click
        // on its row's fourth star ("Fat Saw Lead", the second row).
        {"96-part-1-full-browser-shipped-patches", {{530, 55}, {42, 52}}},
        {"97-part-1-shipped-patch-rated-four-stars", {{1103, 429}}},
        // Part 1's shipped patch (chosen in its compact browser above) saved as the
        // musician's own, before the designer's switch changes the command list (the
        // command menu's list opens with the entry chosen last over its place, which the
        // pages above rely on): part 1's page, where the top strip shows the command menu,
        // its list, "Save Patch As" (19 entries above "Sound Designer"), the save pane over
        // the window, a name typed over the pane's name, then "Save". The full browser's
        // "Back" first: it covers the top strip and its command menu.
        {"97b-save-patch-as-command-list", {{24, 48}, {530, 55}, {342, 38}}},
        {"97c-save-patch-as-pane", {{329, 207}}},
        {"97d-save-patch-as-name-typed", {{576, 99}}, false, false, " Copy"},
        {"97e-save-patch-as-saved", {{1070, 631}}},
        // The sound designer's switch on again, then, in the plug-in loaded anew, part 3's
        // layer A sound-source browser as the designer meets it.
        {"98-system-sound-designer-on-again", {{878, 55}, {823, 513}, {823, 531}}},
        {"99-part-3-layer-a-edit-sample-source", {{596, 55}, {649, 127}, {649, 127}, {685, 211}}, false, false,
         nullptr, true},
        {"99b-part-3-sound-source-browser-designer-mode", {{703, 265}}},
        // The Multi page's browser column as the designer meets it: its tools row over
        // the column (the page's tab in the top strip above the sound-source browser).
        {"99c-multi-browser-column-designer-mode", {{811, 55}}},
    };
    return list;
}

struct Block {
    float channels[16][kFrames] = {};
    float* outputs[16];
    Block()
    {
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
    }
};

struct Session {
    Display* display = nullptr;
    Window parent = 0;
    Window child = 0;
    VstHost host;
    Block block;

    bool open(const char* module)
    {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "editor-shots: no X server at $DISPLAY\n");
            return false;
        }
        const int screen = DefaultScreen(display);
        parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0,
                                     WhitePixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, parent);
        XSync(display, False);
        if (!host.load(module)) {
            std::fprintf(stderr, "editor-shots: %s\n", host.error().c_str());
            return false;
        }
        host.startPlaying(44100.0f, kFrames);
        return true;
    }

    // One block of audio and the idle calls a host makes beside it.
    void tick()
    {
        host.processReplacing(nullptr, block.outputs, kFrames);
        host.dispatch(kPluginIdle);
        host.dispatch(kPluginEditorIdle);
    }

    bool openEditor()
    {
        if (host.dispatch(kPluginEditorOpen, 0, 0, reinterpret_cast<void*>(parent)) != 1)
            return false;
        Window root = 0, up = 0, *list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &up, &list, &count) || count != 1) {
            if (list)
                XFree(list);
            return false;
        }
        child = list[0];
        XFree(list);
        return true;
    }

    // The editor's window as the server holds it, packed 0xRRGGBB (its width changes
    // with the width toggle).
    std::vector<unsigned> screen()
    {
        std::vector<unsigned> out;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, child, &a))
            return out;
        XImage* image = XGetImage(display, child, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return out;
        out.resize(size_t(a.width) * a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                out[size_t(y) * a.width + x] = unsigned(XGetPixel(image, x, y)) & 0xffffffu;
        XDestroyImage(image);
        return out;
    }

    // Host calls on this thread until `steps`, on a thread of their own, are done: a
    // panel waits for its answer inside one of these calls.
    template <typename Steps>
    bool whileTicking(Steps steps)
    {
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread musician([&] {
            ok = steps();
            done.store(true);
        });
        while (!done.load()) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
        musician.join();
        return ok;
    }

    // Idle calls until two pictures of the server's window a few calls apart agree.
    void settle()
    {
        std::vector<unsigned> last;
        for (int round = 0; round < 100; ++round) {
            for (int i = 0; i < 4; ++i) {
                tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
            XSync(display, False);
            std::vector<unsigned> now = screen();
            if (!now.empty() && now == last)
                return;
            last.swap(now);
        }
    }

    bool click(const Click& at)
    {
        const std::string command = "xdotool mousemove --window " + std::to_string(child) + " " +
                                    std::to_string(at.x) + " " + std::to_string(at.y) +
                                    (at.optionDouble ? " keydown alt click --repeat 2 --delay 80 1 keyup alt"
                                     : at.twice      ? " click --repeat 2 --delay 80 1"
                                                     : " click 1");
        return std::system(command.c_str()) == 0;
    }

    bool type(const char* text)
    {
        const std::string command = "xdotool type --window " + std::to_string(child) + " '" + text + "'";
        return std::system(command.c_str()) == 0;
    }

    void close()
    {
        if (child)
            host.dispatch(kPluginEditorClose);
        host.unload();
        if (display) {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }
};

// Whether a panel stands in the middle of the window: the lit frame of a panel of
// one of the window's two widths (a question 420, a file selector 460) across its
// middle row. Reads the server through a connection of its own (another thread).
bool panelShows(Window window)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool shows = false;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, window, &a)) {
        if (XImage* image = XGetImage(d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
            for (int width : {420, 460}) {
                const int left = (a.width - width) / 2;
                shows = shows || ((XGetPixel(image, left, a.height / 2) & 0xffffffu) == 0xF0B43Cu &&
                                  (XGetPixel(image, left + width - 1, a.height / 2) & 0xffffffu) == 0xF0B43Cu);
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(d);
    return shows;
}

// Waits up to `seconds` for a panel in the window.
bool waitForPanel(Window window, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        if (panelShows(window))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The picture of the window (ImageMagick's import); false when it failed.
bool takePicture(Window window, const std::string& path)
{
    const std::string command = "import -window " + std::to_string(window) + " '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "editor-shots: import failed for %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

bool pressKey(Window window, const char* key)
{
    const std::string command = "xdotool key --window " + std::to_string(window) + " " + key;
    return std::system(command.c_str()) == 0;
}

// The editor's window before the open request returned: the parent's only child.
Window childOf(Window parent)
{
    Display* d = XOpenDisplay(nullptr);
    Window found = 0, root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    if (d && XQueryTree(d, parent, &root, &up, &list, &count) && count == 1)
        found = list[0];
    if (list)
        XFree(list);
    if (d)
        XCloseDisplay(d);
    return found;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int shoot(const char* module, const std::string& folder)
{
    mkdir(folder.c_str(), 0755);
    Session s;
    if (!s.open(module))
        return 1;
    for (int i = 0; i < 10; ++i)
        s.tick();
    // The first open tells of what the installation lacks in a notice that waits,
    // inside the open request, for its OK: pictured, then answered with Return.
    int failed = 0;
    std::thread notice([&] {
        Window window = 0;
        for (int i = 0; i < 200 && !window; ++i) {
            window = childOf(s.parent);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (window && waitForPanel(window, 20)) {
            if (!takePicture(window, folder + "/00-first-open-notice.png"))
                ++failed;
            pressKey(window, "Return");
        }
    });
    const bool opened = s.openEditor();
    notice.join();
    if (!opened) {
        std::fprintf(stderr, "editor-shots: the editor did not open\n");
        s.close();
        return 1;
    }
    for (const Page& page : pages()) {
        if (page.reload) {
            s.host.dispatch(kPluginEditorClose);
            s.child = 0;
            // The editor's window gone from the host's before the new one comes.
            for (int i = 0; i < 500 && childOf(s.parent); ++i) {
                s.tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
            s.host.unload();
            bool again = s.host.load(module);
            if (again) {
                s.host.startPlaying(44100.0f, kFrames);
                for (int i = 0; i < 10; ++i)
                    s.tick();
                // A notice the open shows waits inside the open request for its OK.
                std::thread answer([&] {
                    Window window = 0;
                    for (int i = 0; i < 200 && !window; ++i) {
                        window = childOf(s.parent);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    if (window && waitForPanel(window, 3))
                        pressKey(window, "Return");
                });
                again = s.openEditor();
                answer.join();
            }
            if (!again) {
                std::fprintf(stderr, "editor-shots: the plug-in did not open again for %s\n", page.file);
                ++failed;
                break;
            }
            s.settle();
        }
        if (page.panel) {
            for (size_t i = 0; i + 1 < page.clicks.size(); ++i) {
                if (!s.click(page.clicks[i]))
                    ++failed;
                s.settle();
            }
            const Click last = page.clicks.back();
            const std::string path = folder + "/" + page.file + ".png";
            const bool shown = s.whileTicking([&] {
                if (!s.click(last) || !waitForPanel(s.child, 30))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const bool taken = takePicture(s.child, path);
                if (page.answer.empty())
                    return pressKey(s.child, "Escape") && taken;
                bool answered = taken;
                for (const Click& c : page.answer) {
                    answered = s.click(c) && answered;
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }
                // The panel gone: its answer returned to the call it waited in.
                for (int i = 0; i < 100 && panelShows(s.child); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return answered && !panelShows(s.child);
            });
            if (!shown) {
                std::fprintf(stderr, "editor-shots: no panel for %s\n", page.file);
                ++failed;
            }
            s.settle();
            if (page.answered && shown && !takePicture(s.child, folder + "/" + page.answered + ".png"))
                ++failed;
            continue;
        }
        for (const Click& c : page.clicks) {
            if (!s.click(c)) {
                std::fprintf(stderr, "editor-shots: xdotool failed on the way to %s\n", page.file);
                ++failed;
            }
            s.settle();
        }
        if (page.typed) {
            if (!s.type(page.typed) || !pressKey(s.child, "Return")) {
                std::fprintf(stderr, "editor-shots: xdotool failed typing on the way to %s\n", page.file);
                ++failed;
            }
            s.settle();
        }
        if (page.chord) {
            for (int note : {60, 64, 67})
                s.host.sendMidi(0x90, note, 110);
            for (int i = 0; i < 40; ++i) {
                s.tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } else {
            s.settle();
        }
        const std::string path = folder + "/" + page.file + ".png";
        const std::string command = "import -window " + std::to_string(s.child) + " '" + path + "'";
        const int taken = std::system(command.c_str());
        if (page.chord) {
            for (int note : {60, 64, 67})
                s.host.sendMidi(0x80, note, 0);
            for (int i = 0; i < 200; ++i)
                s.tick();
        }
        if (taken != 0) {
            std::fprintf(stderr, "editor-shots: import failed for %s\n", path.c_str());
            ++failed;
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    s.close();
    return failed ? 1 : 0;
}

// The CPU time of the calling thread, in milliseconds.
double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// effEditOpen to the first frame on the server, in a process of its own (the first
// open of the editor in the process): the window's pixels polled until the top
// strip's are no longer the black of a new window. Prints the milliseconds of the
// wall clock and of this thread's CPU time (the polling's own reads included).
int bench(const char* module)
{
    // What is timed is the open itself: the first open's notice is answered as in a
    // process without a window instead of waiting in the window for its OK.
    setenv("BRASTEL_PANELS_ON_STDERR", "1", 1);
    Session s;
    if (!s.open(module))
        return 1;
    for (int i = 0; i < 10; ++i)
        s.tick();
    const double cpuStart = threadMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    if (!s.openEditor()) {
        s.close();
        return 1;
    }
    double first = -1, cpu = -1;
    for (int round = 0; round < 20000 && first < 0; ++round) {
        XSync(s.display, False);
        XImage* image = XGetImage(s.display, s.child, 0, 0, kWidth, 80, AllPlanes, ZPixmap);
        bool drawn = false;
        if (image) {
            for (int y = 0; y < 80 && !drawn; y += 4)
                for (int x = 0; x < kWidth && !drawn; x += 4)
                    drawn = (XGetPixel(image, x, y) & 0xffffffu) != 0;
            XDestroyImage(image);
        }
        if (drawn) {
            first = millisecondsSince(start);
            cpu = threadMilliseconds() - cpuStart;
        }
        else
            s.host.dispatch(kPluginEditorIdle);
    }
    s.close();
    if (first < 0)
        return 1;
    std::printf("%.1f %.1f\n", first, cpu);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--bench") == 0)
        return bench(argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: brastel-editor-shots MODULE OUTPUT-FOLDER\n"
                             "       brastel-editor-shots --bench MODULE\n");
        return 2;
    }
    return shoot(argv[1], argv[2]);
}
