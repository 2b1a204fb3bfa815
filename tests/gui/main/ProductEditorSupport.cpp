// The pictures of this program's windows: the module's bundle holds them, and the
// bitmap cache looks its folder up once per process, so every test of the program
// gets them from there, whichever test asks first.
#include "BitmapCache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BundlePicturesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string module = BRASTEL_MODULE;
        const std::string resources = module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources";
        setResourceBundleIdentifier(resources.c_str());
        BitmapCache::getBitmap(BitmapCache::kFallbackId);
    }
};

::testing::Environment* const picturesEnvironment =
    ::testing::AddGlobalTestEnvironment(new BundlePicturesEnvironment);

} // namespace
