#include "SampleLibrary.h"

#include "PathTexts.h"
#include "SampledInstrument.h"
#include "XmlDocument.h"

#include <memory>

SampleLibrary::SampleLibrary(const char* libraryPath, int readOnlyFlag) : path(""), readOnly(readOnlyFlag)
{
    folder.assign("");
    if (libraryPath)
        setPath(libraryPath);
}

SampleLibrary::~SampleLibrary() = default;

int SampleLibrary::writeXml(XmlElement& element)
{
    element.openTag(className());
    element.writeIntAttribute("Version", 4);
    element.endAttributes();
    element.closeTag(className());
    return 1;
}

int SampleLibrary::readXml(XmlElement& element)
{
    version = element.intAttribute("Version", -1);
    return 1;
}

void SampleLibrary::setPath(const char* libraryPath)
{
    path.assign(libraryPath ? libraryPath : "");
    std::unique_ptr<SimpleString> last(lastPathComponent(path.text()));
    setName(last ? last->text() : "");
}

int SampleLibrary::addSampledInstrument(SampledInstrument* instrument)
{
    if (!instrument)
        return 0;
    if (instrument->folder.length() <= 1) {
        SimpleString classFolder(path);
        appendPathComponent(classFolder, "SampledInstruments");
        instrument->folder.copyFrom(classFolder);
    }
    modified = 1;
    return sampledInstruments.addObject(instrument, 1);
}

SampledInstrument* SampleLibrary::findSampledInstrument(const char* instrumentName) const
{
    return static_cast<SampledInstrument*>(sampledInstruments.findByName(instrumentName));
}

SampledInstrument* SampleLibrary::getSampledInstrument(int index) const
{
    return sampledInstruments.at<SampledInstrument>(index);
}
