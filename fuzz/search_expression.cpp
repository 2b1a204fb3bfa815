// Search expressions of the browser's search field.
#include "FuzzSupport.h"
#include "SearchExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = brastel::fuzz::inputText(data, size);
    SearchExpressionNode root;
    SimpleString error;
    parseSearchExpression(&root, text.c_str(), error);
    return 0;
}
