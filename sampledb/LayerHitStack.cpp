/*
 * Keeps the velocity layers of one stack, finds the layer for a velocity and moves the layers to
 * and from XML. Reading, copying and gap filling all append through addHitVelocity, so the list is
 * in order of arrival, not sorted by velocity. Searches therefore look at the layers one by one.
 */
#include "LayerHitStack.h"

#include "HitVelocity.h"
#include "XmlDocument.h"

#include <cstring>

LayerHitStack::LayerHitStack(const char* stackName) : SampleDbObject(stackName) {}

LayerHitStack::~LayerHitStack() = default;

HitVelocity* LayerHitStack::getHitVelocity(int index) const
{
    return velocityLayers.at<HitVelocity>(index);
}

void LayerHitStack::addHitVelocity(HitVelocity* layer)
{
    velocityLayers.addObject(layer, 0);
}

int LayerHitStack::writeXml(XmlElement& element)
{
    return writeXmlWithBase(element, nullptr);
}

int LayerHitStack::writeXmlWithBase(XmlElement& element, const char* baseFolder)
{
    element.openTag(className());
    element.writeFloatAttribute("Level", level);
    element.endAttributes();
    for (int i = 0; i < getHitVelocityCount(); ++i)
        getHitVelocity(i)->writeXmlWithBase(element, baseFolder);
    element.closeTag(className());
    return 1;
}

int LayerHitStack::readXml(XmlElement& element)
{
    element.getFloatAttribute("Level", level);
    XmlElement child;
    while (element.nextChild(child)) {
        if (std::strcmp(child.name.text(), "HitVelocity") != 0)
            continue;
        HitVelocity* layer = new HitVelocity();
        layer->readXml(child);
        // Added to the layers already held; reading does not clear the stack first.
        addHitVelocity(layer);
    }
    return 1;
}

int LayerHitStack::countHitVelocities(int* outWaveforms, int velocity) const
{
    int layers = 0;
    int waveforms = 0;
    for (int i = 0; i < getHitVelocityCount(); ++i) {
        HitVelocity* layer = getHitVelocity(i);
        if (velocity >= 0 && !layer->covers(velocity))
            continue;
        ++layers;
        waveforms += layer->getWaveformCount();
    }
    // The count of waveforms is optional; a null pointer skips it.
    if (outWaveforms)
        *outWaveforms = waveforms;
    return layers;
}

HitVelocity* LayerHitStack::findHitVelocity(int velocity) const
{
    for (int i = 0; i < getHitVelocityCount(); ++i) {
        HitVelocity* layer = getHitVelocity(i);
        // Where ranges overlap, the layer added first wins.
        if (layer->covers(velocity))
            return layer;
    }
    return nullptr;
}

HitVelocity* LayerHitStack::findOrAddHitVelocity(int velocity)
{
    if (HitVelocity* found = findHitVelocity(velocity))
        return found;
    // Both bounds lie just outside the gap. With layers 1..40 and 90..127, velocity 60 gives low
    // 40 and high 90, hence a new layer 41..89.
    int low = 0;
    int high = 128;
    for (int i = 0; i < getHitVelocityCount(); ++i) {
        HitVelocity* layer = getHitVelocity(i);
        if (layer->maximum < velocity && layer->maximum > low)
            low = layer->maximum;
        if (layer->minimum > velocity && layer->minimum < high)
            high = layer->minimum;
    }
    // For example velocity 0 with a layer starting at 1: low is 0 and high is 1, which leaves no
    // room between them.
    if (low + 1 > high - 1)
        return nullptr;
    HitVelocity* layer = new HitVelocity();
    layer->minimum = low + 1;
    layer->maximum = high - 1;
    addHitVelocity(layer);
    return layer;
}

void LayerHitStack::copyFrom(const LayerHitStack& other)
{
    level = other.level;
    // Copies are appended, so layers already in this stack remain.
    for (int i = 0; i < other.getHitVelocityCount(); ++i) {
        HitVelocity* copy = new HitVelocity();
        copy->copyFrom(*other.getHitVelocity(i));
        addHitVelocity(copy);
    }
}
