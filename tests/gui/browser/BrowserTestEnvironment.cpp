// The bitmap cache of this binary reads the pictures the build draws from the manifest,
// for every test, whichever asks first.
#include "BitmapCache.h"
#include "KitTestSupport.h"

#include <gtest/gtest.h>

namespace browserenvironment {

class BuiltPictures : public ::testing::Environment {
public:
    void SetUp() override { setResourceBundleIdentifier(kittest::builtResources().c_str()); }
};

::testing::Environment* const builtPictures = ::testing::AddGlobalTestEnvironment(new BuiltPictures);

} // namespace browserenvironment
