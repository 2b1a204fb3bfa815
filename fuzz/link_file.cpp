// Link files: reading one and following it.
#include "FileReader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = brastel::fuzz::inputFile(data, size, ".wav");
    SimpleString target, stored;
    readLinkFile(path, target, &stored);
    SimpleString followed;
    followLinkFiles(path, followed);
    return 0;
}
