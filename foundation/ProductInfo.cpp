/*
 * Supplies the product's names and data folder through one atomic provider pointer, which a
 * registration may set at run time and which gives way to a built-in provider while it is null.
 */
#include "ProductInfo.h"

#include "SimpleString.h"
#include "WellKnownFolders.h"

#include <atomic>

namespace {

// Name "Brastel", short form "brs", the data folder
// <Application Support>/Quillmont/MORVA/Brastel (not created here).
class DefaultProductInfo : public ProductInfoProvider {
public:
    void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortForm,
                        SimpleString* libraryFolder, int* flag) override
    {
        // Texts are appended, not assigned, so what the caller already had stays in front.
        if (name)
            name->append("Brastel");
        (void)version; // the version text is the master's to give
        if (shortForm)
            shortForm->append("brs");
        if (libraryFolder) {
            SimpleString folder;
            applicationSupportPath(folder, "Quillmont", 0);
            folder.append("/MORVA/Brastel");
            libraryFolder->append(folder);
        }
        if (flag)
            *flag = 0;
    }
};

std::atomic<ProductInfoProvider*> registeredProductInfo{nullptr};

} // namespace

void registerProductInfoProvider(ProductInfoProvider* provider)
{
    registeredProductInfo.store(provider);
}

ProductInfoProvider& productInfoProvider()
{
    // Built on the first call, so asking works even during static initialization.
    static DefaultProductInfo fallback;
    ProductInfoProvider* provider = registeredProductInfo.load();
    return provider ? *provider : fallback;
}
