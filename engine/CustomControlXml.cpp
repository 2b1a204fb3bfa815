// One custom control as the attributes of its "Custom%d" element.
#include "CustomControl.h"

#include "RhEngine.h"
#include "XmlDocument.h"

#include <algorithm>

namespace {

// The order in which the integer fields are written.
struct IntField {
    const char* key;
    // A pointer to member, so that one loop can write the fields of any control.
    int CustomControl::*field;
};

// The reading branch of serialize names these keys again one by one: a field added here also needs
// its line there, or it is written and never read back.
const IntField kWrittenFields[] = {
    {"Kind", &CustomControl::kind},          {"Page", &CustomControl::page},
    {"DLyr", &CustomControl::layer},         {"Polarity", &CustomControl::polarity},
    {"PrfTar", &CustomControl::preferredTarget}, {"PosX", &CustomControl::x},
    {"PosY", &CustomControl::y},             {"labOff", &CustomControl::labelOffset},
    {"disN", &CustomControl::displaySwitch}, {"width", &CustomControl::width},
    {"style", &CustomControl::style},        {"lsz", &CustomControl::labelSize},
};

} // namespace

int CustomControl::serialize(XmlElement& xml, int writing, int readPositions, int defaultLayer, RhEngine* engine)
{
    if (writing) {
        if (engine != nullptr)
            engine->serializeTextAttribute(xml, "Label", &label, 1, nullptr, -1);
        else
            xml.writeAttribute("Label", label.text());
        for (const IntField& f : kWrittenFields)
            xml.writeIntAttribute(f.key, this->*f.field);
        // The attributes have to be finished before the first child element is opened. The
        // control's own tag is neither opened nor closed here; that is left to the caller.
        xml.endAttributes();
        for (int i = 0; i < choiceTexts.count(); ++i) {
            xml.openTag("ENUMCHOICETEXT");
            xml.writeAttribute("TEXT", choiceTexts.textAt(i));
            xml.endAttributes();
            xml.closeTag("ENUMCHOICETEXT");
        }
        return 1;
    }

    // Everything but the routings and the marks starts afresh.
    if (readPositions) {
        x = 0;
        y = 0;
    }
    labelOffset = width = kind = page = layer = polarity = style = 0;
    displaySwitch = 1;
    labelSize = 2;
    preferredTarget = 0;
    label.assign("");
    choiceTexts.clear();

    // The label is the control's own data, read whatever the value flags say.
    xml.getAttribute("Label", label);
    kind = xml.intAttribute("Kind", 0);
    page = xml.intAttribute("Page", 0);
    layer = xml.intAttribute("DLyr", defaultLayer);
    polarity = xml.intAttribute("Polarity", 0);
    preferredTarget = xml.intAttribute("PrfTar", 0);
    // When positions are not read, x and y keep their present values through the reset above as
    // well as here.
    if (readPositions) {
        x = xml.intAttribute("PosX", 0);
        y = xml.intAttribute("PosY", 0);
    }
    labelOffset = xml.intAttribute("labOff", 0);
    displaySwitch = xml.intAttribute("disN", 1);
    width = xml.intAttribute("width", 1);
    style = xml.intAttribute("style", 0);
    // The default depends on the kind, so "Kind" has to be read first: a missing size gives 2 for
    // kind 5 and 1 for the others.
    labelSize = xml.intAttribute("lsz", kind == 5 ? 2 : 1);
    xml.getIntAttribute("markL", markLeft);
    xml.getIntAttribute("markR", markRight);

    // Sizes 0 .. 5; a control that drives targets always shows its label.
    labelSize = std::min(std::max(labelSize, 0), 5);
    // A stored 0 becomes 1 for a routable kind, while kind 5, which is not routable, keeps its 0.
    if (isRoutable() && labelSize < 1)
        labelSize = 1;

    XmlElement child;
    int n = 0;
    while (xml.nextChild(child)) {
        if (child.name.compare("ENUMCHOICETEXT") != 0)
            continue;
        const char* text = nullptr;
        // n advances only when a text is found, so a child without one leaves no gap. From the
        // ninth text on, setChoiceText refuses the index.
        if (child.getAttributeText("TEXT", &text))
            setChoiceText(n++, text);
    }
    return 1;
}
