// The size a host asks for before it makes the editor's window: with a magnification
// stored in the preferences, the magnified size, before the first open and at every
// later request.
#include "ProductEditorSupport.h"

#include "PreferenceStore.h"

namespace {

TEST(ProductEditorSize, TheHostIsToldTheMagnifiedSizeBeforeTheFirstOpenAndAfter)
{
    kittest::KitScope scope;
    kit::setMainDisplayHeightProvider(producteditor::tallDisplay);
    const struct {
        const char* stored;
        int width;
        int height;
    } cases[] = {
        {"1.30", 1508, 870},  // 670 x 1.3 in single precision is just under 871
        {"1.00", 1160, 670},
        {"0.75", 870, 502},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(writePreferenceString("General", "Scale", c.stored, true));
        VstHost host;
        ASSERT_TRUE(host.start(producteditor::productEntry));
        auto asked = [&] {
            VstEditorRect* rect = nullptr;
            EXPECT_EQ(host.dispatch(kPluginEditorGetRect, 0, 0, &rect), 1);
            return rect ? std::make_pair(rect->right - rect->left, rect->bottom - rect->top) : std::make_pair(0, 0);
        };
        EXPECT_EQ(asked(), std::make_pair(c.width, c.height));
        EXPECT_EQ(asked(), std::make_pair(c.width, c.height));
        ASSERT_EQ(host.dispatch(kPluginEditorOpen, 0, 0, nullptr), 1);
        EXPECT_EQ(asked(), std::make_pair(c.width, c.height));
        host.dispatch(kPluginEditorClose);
        EXPECT_EQ(asked(), std::make_pair(c.width, c.height));
        host.unload();
    }
    writePreferenceString("General", "Scale", "1.00", true);
    kit::setMainDisplayHeightProvider(nullptr);
}

} // namespace
