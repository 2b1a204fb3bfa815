#include "ToolkitTestSupport.h"

#include "BitmapCache.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace tktest {

bool makePicture(const std::string& arguments, const std::string& path)
{
    return brastel::test::runCommand("/usr/bin/convert " + arguments + " '" + path + "' 2>/dev/null") == 0;
}

namespace {

std::string& resourcesFolder()
{
    static std::string folder;
    return folder;
}

// Made before any test asks for a bitmap, so that the cache's one bundle lookup in
// this process finds this folder.
class CacheResourcesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string& folder = resourcesFolder();
        folder = brastel::test::makeTempDir("bundle");
        const struct {
            const char* arguments;
            const char* file;
        } pictures[] = {
            {"-size 110x15 xc:'rgb(10,20,30)'", "bmp02035.png"},
            {"-size 8x4 xc:'rgb(200,0,0)'", "bmp31999.png"},
            {"-size 6x6 xc:'rgb(0,200,0)'", "bmp31001.png"},
            {"-size 2x2 xc:'rgb(1,2,3)'", "bmp00777.png"},
            {"-size 3x3 xc:'rgb(250,250,250)'", "bmp00777.jpg"},
            {"-size 3x3 xc:'rgb(250,250,250)'", "bmp00888.jpg"},
            // four known colours side by side
            {"-size 2x2 xc:'rgb(255,0,0)' xc:'rgb(0,255,0)' xc:'rgb(0,0,255)' xc:'rgb(12,34,56)' "
             "+append -depth 8",
             "bmp00500.png"},
        };
        for (const auto& p : pictures)
            ASSERT_TRUE(makePicture(p.arguments, folder + "/" + p.file)) << p.file;
        setResourceBundleIdentifier(folder.c_str());
    }
};

::testing::Environment* const cacheEnvironment =
    ::testing::AddGlobalTestEnvironment(new CacheResourcesEnvironment);

} // namespace

const std::string& cacheResources()
{
    return resourcesFolder();
}

void RecordingListener::valueChanged(kit::DrawContext* context, kit::Control* control)
{
    calls.push_back(Call{"changed", control, long(reinterpret_cast<std::intptr_t>(context)),
                         control ? control->getValue() : 0.0f});
}

std::int32_t RecordingListener::controlModifierClicked(kit::DrawContext* context, kit::Control* control,
                                                       std::int32_t buttons)
{
    lastModifierButtons = buttons;
    calls.push_back(Call{"modifier", control, long(reinterpret_cast<std::intptr_t>(context)),
                         control ? control->getValue() : 0.0f});
    return modifierAnswer;
}

void RecordingListener::controlBeginEdit(kit::DrawContext*, kit::Control* control)
{
    calls.push_back(Call{"begin", control, 0, control ? control->getValue() : 0.0f});
}

void RecordingListener::controlEndEdit(kit::DrawContext*, kit::Control* control)
{
    calls.push_back(Call{"end", control, 0, control ? control->getValue() : 0.0f});
}

int RecordingListener::count(const std::string& what) const
{
    int n = 0;
    for (const Call& c : calls)
        n += c.what == what;
    return n;
}

} // namespace tktest
