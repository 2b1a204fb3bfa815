#pragma once
// IndexStreamWriter: the steps of writing an index file as a stream, on an
// element handle that XmlDocument::beginWriting gave a target:
//   beginIndex, then per item beginEntry, endAttributes, writeAttr..., endEntry;
//   endIndex.
class XmlElement;

class IndexStreamWriter {
public:
    explicit IndexStreamWriter(XmlElement& element) : element(element) {}

    void beginIndex();                                // INDEX with VERSION 2
    void beginEntry(const char* name, const char* path); // ENTRY with NAME and PATH
    void endAttributes();
    // ATTR with NAME and VALUE, and SCORE when score is not 0.
    void writeAttr(const char* name, const char* value, int score);
    void endEntry();
    void endIndex();

private:
    XmlElement& element;
};
