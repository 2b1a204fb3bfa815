#pragma once
// ProductList: the maker's instruments, in the fixed order the update request
// and the library scans use. The name is also the plug-in bundle's file name
// and the name of the product's core library folder.
#include "SimpleString.h"

#include <memory>

struct ProductRecord {
    SimpleString name;
    int32_t dataFolderKind = 0;  // 1: the sample-engine data folder "MORVA"; 0: "KIVO"
    SimpleString displayName;
};

class ProductList {
public:
    static constexpr int kCount = 6;
    ProductList();
    ~ProductList();
    ProductList(const ProductList&) = delete;
    ProductList& operator=(const ProductList&) = delete;

    // The record of a row; null out of range.
    const ProductRecord* at(int index) const;
    int count() const { return kCount; }

private:
    std::unique_ptr<ProductRecord[]> records;
};
