// The part's velocity curve as attributes of an element (a patch's, or the
// root of a ".velcrv" preset file), the preset files themselves and the path
// of the user's default curve.
#include "SynthEngine.h"

#include "EffectPresetFiles.h"
#include "PathTexts.h"
#include "PresetText.h"
#include "SimpleString.h"
#include "XmlDocument.h"

#include <memory>

namespace {

constexpr int kCurveNameParameter = 2513;
constexpr int kCurveFirstParameter = 2514;
// The order matters: key i belongs to parameter kCurveFirstParameter + i, so "vcx" is 2514 and
// "vcb" is 2517.
constexpr const char* kCurveKeys[] = {"vcx", "vcy", "vcg", "vcb"};
constexpr const char kCurveRoot[] = "VelocityCurve";

} // namespace

void SynthEngine::exchangeVelocityCurve(XmlElement& xml, int writing, int withName)
{
    for (int i = 0; i < 4; ++i)
        serializeFloatParameter(xml, kCurveKeys[i], kCurveFirstParameter + i, writing, nullptr, 1, 0.5f);
    if (writing) {
        const SimpleString* name = parameterText(kCurveNameParameter);
        // Without a name the attribute is still written, but empty, and the reading branch below
        // leaves the current name alone when it finds an empty one.
        if (!withName)
            xml.writeAttribute("VCname", "");
        else if (name != nullptr && !name->isEmpty())
            xml.writeAttribute("VCname", name->text());
        return;
    }
    SimpleString name(SimpleString::reserve256);
    serializeTextAttribute(xml, "VCname", &name, 0, nullptr, -1);
    if (!name.isEmpty())
        setParameterText(kCurveNameParameter, name.text());
}

int SynthEngine::saveVelocityCurveFile(const char* path, int which)
{
    SimpleString text;
    // The attributes must be written before endAttributes closes the element's start. If the text
    // was not completed, nothing is saved and the answer is 0.
    const bool whole = writePresetText(text, kCurveRoot, [&](XmlElement& root) {
        exchangeVelocityCurve(root, 1, which);
        root.endAttributes();
    });
    return whole ? savePresetText(path, text) : 0;
}

int SynthEngine::loadVelocityCurveFile(const char* path)
{
    // A file that does not yield the expected root is refused before any parameter changes.
    PresetDocument document(path, kCurveRoot);
    if (!document.found())
        return 0;
    // The path without its extension is set as the name first, so that a name stored in the file,
    // read by the exchange below, replaces it. In the other order the stored name would be lost.
    if (parameterText(kCurveNameParameter) != nullptr) {
        std::unique_ptr<SimpleString> name(pathWithoutExtension(path));
        setParameterText(kCurveNameParameter, name ? name->text() : "");
    }
    exchangeVelocityCurve(document.element, 0, 1);
    return 1;
}

// Builds the path alone, without checking that the file exists. The extension is joined to the
// last component, giving "User default.velcrv".
void RhEngine::getUserVelocityCurvePath(SimpleString& path)
{
    getDataFolder(path);
    for (const char* component : {"Settings Library", "Presets", "User", "Velocity Curve", "User default"})
        appendPathComponent(path, component);
    path.append(".velcrv");
}
