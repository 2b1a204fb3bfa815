// Text-level edits of item files and index files: the tag text of an item
// file is read and replaced, and the ATTR lines of a tag are renamed and
// dropped in an index file, all on the input as it stands.
#include "FuzzSupport.h"
#include "IndexTextEdits.h"
#include "SimpleString.h"
#include "StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* item = brastel::fuzz::inputFile(data, size, ".xml");
    SimpleString text;
    int start = 0;
    int end = 0;
    readAttribValueData(item, text, start, end);
    SimpleString replacement("Mood=Dark & \"deep\";Genre=<Pop>;");
    rewriteAttribValueData(item, replacement);

    const char* index = brastel::fuzz::inputFile(data, size, ".index");
    StringList values;
    values.addCString("Pads");
    values.addCString("R&B");
    SimpleString keys("Keys");
    rewriteIndexAttributeLines(index, SimpleString("Category"), values, &keys);
    rewriteIndexAttributeLines(index, SimpleString("Genre"), values, nullptr);
    return 0;
}
