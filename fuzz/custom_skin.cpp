// Skin files of a sound library's custom control pages: the text is parsed as a
// skin file is, and a root named "CustomGraphics" is read into a skin record, which
// must then hold only channel bytes, size classes 0 to 5 and its twelve style slots
// untouched. The first line also serves as a library name and the second as a patch
// folder for the folder derivation, whose answer must be a path the patch folder
// leads to.
#include "CustomGraphicsFolder.h"
#include "CustomSkin.h"
#include "FuzzSupport.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void checkSkin(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    SimpleString text(input.c_str());
    XmlDocument document(&text);
    XmlElement handle;
    static CustomSkin skin;
    skin.reset();
    if (document.load(handle)) {
        XmlElement root;
        if (handle.nextChild(root) && std::strcmp(root.name.text(), "CustomGraphics") == 0)
            skin.readElement(root);
    }
    for (const kit::Color& c : skin.colours)
        checkSkin(c.alpha == 255);
    for (int f = 0; f < CustomSkin::kFontCount; ++f)
        checkSkin(skin.sizeClasses[f] >= 0 && skin.sizeClasses[f] <= 5);
    for (int f = 0; f < CustomSkin::kFamilyCount; ++f)
        for (int s = 0; s < CustomSkin::kStyleCount; ++s)
            checkSkin(skin.styles[f][s] == nullptr);
    checkSkin(skin.hiRes == 0 || skin.hiRes == 1);

    const std::size_t first = input.find('\n');
    if (first != std::string::npos) {
        const std::string library = input.substr(0, first);
        const std::size_t second = input.find('\n', first + 1);
        const std::string path = input.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                        : second - first - 1);
        SimpleString folder;
        customGraphicsFolderFromPatchPath(library.c_str(), path.c_str(), folder);
        checkSkin(folder.isEmpty() || folder.endsWith("Custom Graphics"));
    }
    return 0;
}
