#pragma once
// The product's identity as the foundation asks for it: the master engine
// answers it (its product class registers itself at start-up); until then a
// default answers with the product's own name and short form.
class SimpleString;

class ProductInfoProvider {
public:
    virtual ~ProductInfoProvider() = default;
    // Appends to each text that is given: the product's name, its version text,
    // its three-letter short form and its data folder inside the shared data
    // folder; sets flag to 0.
    virtual void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortForm,
                                SimpleString* libraryFolder, int* flag) = 0;
};

// Makes provider answer from now on; null brings the default back. The
// provider must outlive its registration.
void registerProductInfoProvider(ProductInfoProvider* provider);

// The registered provider, or the default one.
ProductInfoProvider& productInfoProvider();
