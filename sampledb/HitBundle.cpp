/*
 * Stores one playable hit as XML in a short or a full form, and copies it with its stacks. The
 * short reader and writer run the full ones with full set to 0, so both forms share one attribute
 * order. Stacks stay in a list keyed by name, which addition and loading both rely on.
 */
#include "HitBundle.h"

#include "LayerHitStack.h"
#include "XmlDocument.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

HitBundle::HitBundle(const char* bundleName) : SampleDbObject(bundleName) {}

HitBundle::~HitBundle() = default;

LayerHitStack* HitBundle::getLayerHitStack(int index) const
{
    return stacks.at<LayerHitStack>(index);
}

int HitBundle::addLayerHitStack(LayerHitStack* stack)
{
    return stacks.addObject(stack, 1);
}

int HitBundle::writeXml(XmlElement& element)
{
    return writeXmlFull(element, 0, nullptr);
}

int HitBundle::readXml(XmlElement& element)
{
    return readXmlFull(element, 0, nullptr);
}

int HitBundle::writeXmlFull(XmlElement& element, int full, const char* baseFolder)
{
    element.openTag(className());
    if (full)
        element.writeAttribute("Name", name.text());
    element.writeIntAttribute("BundleKind", bundleKind);
    element.writeFloatAttribute("Level", level);
    element.endAttributes();
    if (full) {
        for (int i = 0; i < getLayerHitStackCount(); ++i)
            getLayerHitStack(i)->writeXmlWithBase(element, baseFolder);
    }
    element.closeTag(className());
    return 1;
}

int HitBundle::readXmlFull(XmlElement& element, int full, const char* baseFolder)
{
    (void)baseFolder; // paths are read as stored
    element.getFloatAttribute("Level", level);
    element.getIntAttribute("BundleKind", bundleKind);
    // The short form ends here, so the name and stacks already held stay as they are.
    if (!full)
        return 1;
    element.getAttribute("Name", name);
    XmlElement child;
    int position = 0;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "LayerHitStack") != 0)
            continue;
        // The element carries no name; the position keeps every stack apart.
        char stackName[16];
        // The position moves on only for LayerHitStack children: a stack, another element and a
        // stack give "0" and "1".
        std::snprintf(stackName, sizeof stackName, "%d", position++);
        LayerHitStack* stack = new LayerHitStack(stackName);
        stack->readXml(child);
        stacks.addObjectOrDelete(stack, 1);
    }
    return 1;
}

void HitBundle::copyFrom(const HitBundle& other)
{
    level = other.level;
    bundleKind = other.bundleKind;
    folder.copyFrom(other.folder);
    // The copies join stacks already held, and one with a name already in the list is refused and
    // deleted. The bundle keeps its own name.
    for (int i = 0; i < other.getLayerHitStackCount(); ++i) {
        const LayerHitStack* source = other.getLayerHitStack(i);
        LayerHitStack* copy = new LayerHitStack(source->name.text());
        copy->copyFrom(*source);
        stacks.addObjectOrDelete(copy, 1);
    }
}

void HitBundle::putMicBeforeDI()
{
    if (getLayerHitStackCount() != 2)
        return;
    // Only this exact order is swapped, so a second call changes nothing.
    if (strcasecmp(getLayerHitStack(0)->name.text(), "DI") == 0
        && strcasecmp(getLayerHitStack(1)->name.text(), "Mic") == 0)
        stacks.swap(0, 1);
}
