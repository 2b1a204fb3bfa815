// Path texts: the input's lines are paths (and names, and bases) handed to
// every path operation.
#include "FileReader.h"
#include "FuzzSupport.h"
#include "PathTexts.h"

#include <memory>
#include <string>
#include <vector>

// The first three lines of the input serve as path, other and name for one fixed series of calls.
// Results go unchecked; each call only has to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = brastel::fuzz::inputText(data, size);
    std::vector<std::string> lines;
    size_t start = 0;
    // At least one line is pushed, even for empty text, so the padding below can rely on
    // lines.back(). "a\nb" yields "a" and "b", then "b" again as the name; anything after a third
    // line is ignored.
    while (lines.size() < 3) {
        size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    while (lines.size() < 3)
        lines.push_back(lines.back());
    // These pointers stay good because the vector no longer changes from here on.
    const char* path = lines[0].c_str();
    const char* other = lines[1].c_str();
    const char* name = lines[2].c_str();

    // The temporary owner deletes the returned string at the end of its own statement.
    std::unique_ptr<SimpleString>(lastPathComponent(path));
    std::unique_ptr<SimpleString>(pathWithoutExtension(path));
    std::unique_ptr<SimpleString>(parentFolder(path));
    std::unique_ptr<SimpleString>(newPathByAppending(path, name));
    pathExtension(path);
    findLastPathSeparator(path, 1);
    isAbsolutePath(path);
    pathRelativeTo(path, other);

    SimpleString out;
    copyLastPathComponent(path, out);
    setPathByAppending(path, out, name);
    joinPath(path, out, SimpleString(name));
    pathAfterFolder(other, path, out, 0);
    pathAfterFolder(other, path, out, 1);
    resolveRelativePath(path, 1, other, out, 0);
    resolveRelativePath(path, 0, other, out, 1);
    SimpleString normalized(path);
    normalizePath(normalized);
    normalizePathSeparators(normalized);
    toBackslashSeparators(normalized);
    SimpleString messages;
    isValidFileName(name, &messages);
    removeDotDotComponents(path, out);
    compareStrings(path, other);
    return 0;
}
