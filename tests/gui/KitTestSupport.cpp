/*
 * Reads the build folder from the running test's own path and points the kit's shared scale and
 * resource folder at it while a KitScope lives. The recording view turns the events it overrides
 * into text lines in one list, so a test can compare the order of clicks, wheel turns, keys and
 * drops together. The two ImageMagick readers run an outside program on a finished PNG and give
 * back an empty result when it fails.
 */
#include "KitTestSupport.h"

#include "DrawContext.h"
#include "TestSupport.h"

#include <cstdio>

namespace kittest {

std::string buildDir()
{
    std::string exe = brastel::test::ownExecutable();
    // Two cuts take off the file name and then its folder: /b/tests/run becomes /b/tests, then /b.
    // Without a slash the result is ".", which a second pass leaves as it is.
    for (int i = 0; i < 2; ++i) {
        const std::size_t slash = exe.rfind('/');
        exe = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    }
    return exe;
}

std::string builtResources()
{
    return buildDir() + "/resources";
}

// The initialisers save the old values before the body overwrites them. The settings are global,
// so nested scopes must end in reverse order.
KitScope::KitScope(float scale) : savedScale_(kit::guiScale), savedFolder_(kit::resourceFolder())
{
    kit::guiScale = scale;
    kit::setResourceFolder(builtResources());
}

KitScope::~KitScope()
{
    kit::guiScale = savedScale_;
    kit::setResourceFolder(savedFolder_);
}

void FillView::draw(kit::DrawContext* context)
{
    context->setFillColor(color);
    context->drawRect(size_, kit::DrawStyle::Filled);
    setDirty(false);
}

static std::string pointText(const char* what, const kit::Point& p, std::int32_t buttons)
{
    // snprintf cuts longer text to fit; with no buttons a press gives "down 20,15 0".
    char line[96];
    std::snprintf(line, sizeof line, "%s %g,%g %d", what, p.x, p.y, int(buttons));
    return line;
}

std::int32_t RecordingView::onMouseDown(kit::Point& where, std::int32_t buttons)
{
    events.push_back(pointText("down", where, buttons));
    lastWhere = where;
    lastButtons = buttons;
    return mouseDownAnswer;
}

std::int32_t RecordingView::onMouseUp(kit::Point& where, std::int32_t buttons)
{
    events.push_back(pointText("up", where, buttons));
    lastWhere = where;
    return kit::kMouseHandled;
}

std::int32_t RecordingView::onMouseMoved(kit::Point& where, std::int32_t buttons)
{
    events.push_back(pointText("moved", where, buttons));
    lastWhere = where;
    return kit::kMouseHandled;
}

bool RecordingView::onWheel(const kit::Point& where, float distance, std::int32_t buttons)
{
    char line[96];
    std::snprintf(line, sizeof line, "wheel %g,%g %g %d", where.x, where.y, double(distance), int(buttons));
    events.push_back(line);
    return true;
}

std::int32_t RecordingView::onKeyDown(kit::KeyCode& key)
{
    events.push_back("key " + std::to_string(key.character) + " " + std::to_string(key.virtualKey));
    return keyAnswer;
}

bool RecordingView::onDrop(const kit::DragItems& items, const kit::Point& where)
{
    droppedPaths = kit::dragItemPaths(items);
    events.push_back(pointText("drop", where, 0));
    return true;
}

std::string imageMagickPixel(const std::string& png, int x, int y)
{
    std::string out;
    // Channels come as 0 to 1; adding 0.5 before int rounds to nearest, so 0.5 gives 127.5 + 0.5 =
    // 128.
    const std::string command = "/usr/bin/convert '" + png + "' -format '%[fx:int(255*p{" + std::to_string(x) +
                                "," + std::to_string(y) + "}.r+0.5)],%[fx:int(255*p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}.g+0.5)],%[fx:int(255*p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}.b+0.5)],%[fx:int(255*p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}.a+0.5)]' info: 2>/dev/null";
    if (brastel::test::runCommand(command, &out) != 0)
        return std::string();
    return out;
}

} // namespace kittest

namespace kittest {

std::vector<unsigned char> imageMagickRgba(const std::string& png, int width, int height)
{
    std::string out;
    // Four bytes per pixel: a 2 x 3 image must give exactly 24, so a PNG of another pixel count
    // yields an empty vector.
    if (brastel::test::runCommand("/usr/bin/convert '" + png + "' -depth 8 rgba:-", &out) != 0 ||
        out.size() != std::size_t(width) * height * 4)
        return {};
    return std::vector<unsigned char>(out.begin(), out.end());
}

} // namespace kittest
