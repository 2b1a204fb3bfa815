#include "TagTextFiles.h"

#include "AttributeList.h"
#include "DiagnosticsLog.h"
#include "PathTexts.h"
#include "SimpleString.h"
#include "WellKnownFolders.h"

#include <cstring>
#include <memory>

SimpleString& lastMetadataFolder()
{
    static SimpleString folder("");
    return folder;
}

void tagClipboardPath(SimpleString& out)
{
    temporaryPath(out, "copyPasteMetadata.txt");
}

bool tagPairFitsTextFile(const char* name, const char* value)
{
    if (!name || !*name || !value)
        return false;
    if (std::strpbrk(name, ":\r\n"))
        return false;
    const char* lineBreak = std::strpbrk(value, "\r\n");
    return !lineBreak || !std::strchr(lineBreak, ':');
}

int writeTagTextFile(AttributeList& tags, const SimpleString& path)
{
    AttributeList fitting;
    for (int i = 0; i < tags.count(); ++i) {
        if (tagPairFitsTextFile(tags.nameAt(i), tags.valueAt(i)))
            fitting.setAttribute(tags.nameAt(i), tags.valueAt(i), true);
        else
            logMessage("Tag file %s: the tag \"%s\" is left out, its text would read back as another tag",
                       path.text(), tags.nameAt(i));
    }
    tags.sortByName();
    return fitting.writeTextFile(&path);
}

bool readTagTextFile(const SimpleString& path, AttributeList& tags)
{
    tags.clear();
    std::unique_ptr<SimpleString> folder(parentFolder(path.text()));
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path.text()));
    if (!folder || folder->isEmpty() || !name || name->isEmpty())
        return false;
    SimpleString text("");
    if (!AttributeList::readMetadataFile(*folder, text, name.get(), false))
        return false;
    tags.fromString(text, true);
    // A file's values are read as the attribute text holds them, so "^" and "~" stand
    // for ";" and "=" there. The reader leaves the line end of the file's last line
    // on the last value when the lines end in CR LF: a CR that no tag means.
    for (int i = 0; i < tags.count(); ++i) {
        SimpleString value(tags.valueAt(i));
        AttributeList::unescapeText(value);
        int length = value.length();
        while (length > 1 && (value.text()[length - 1] == '\r' || value.text()[length - 1] == '\n'))
            --length;
        if (length == value.length() && std::strcmp(value.text(), tags.valueAt(i)) == 0)
            continue;
        SimpleString name(tags.nameAt(i));
        SimpleString trimmed("");
        trimmed.appendN(value.text(), length);
        tags.setAt(i, &name, &trimmed);
    }
    return true;
}
