/*
 * Copies a fixed table into records at construction and hands them out read-only by index.
 */
#include "ProductList.h"

namespace {

struct ProductRow {
    const char* name;
    int dataFolderKind;
    const char* displayName;
};

// A row beyond kCount does not compile; a missing one would be zero-filled and pass a null name to
// assign.
const ProductRow kProducts[ProductList::kCount] = {
    {"TolvaneQDX", 0, "Tolvane QDX"}, {"Halvora", 1, "Halvora"}, {"Brastel", 1, "Brastel"},
    {"Lumiver", 1, "Lumiver"},        {"Varnet", 1, "Varnet"},   {"Zelvane", 0, "qqq"},
};

} // namespace

ProductList::ProductList()
    : records(new ProductRecord[kCount])
{
    for (int i = 0; i < kCount; ++i) {
        records[i].name.assign(kProducts[i].name);
        records[i].dataFolderKind = kProducts[i].dataFolderKind;
        records[i].displayName.assign(kProducts[i].displayName);
    }
}

ProductList::~ProductList() = default;

const ProductRecord* ProductList::at(int index) const
{
    // The pointer stays valid as long as the list lives.
    return index >= 0 && index < kCount ? &records[index] : nullptr;
}
