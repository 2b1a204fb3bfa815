/*
 * Exercises a LibraryItemRef record: copying, comparing, building and splitting paths, writing
 * tags to a text file, saving to XML and reading back, and copying between two threads. Records
 * are set up through fill, and their tags are compared as one text through attributeText, so the
 * order of the tags is checked as well. The XML tests write an element with saveRef or take a
 * literal one, and withFirstElement parses it and hands it to serializeXml or readIndexAttributes.
 * RecordingResolver stands in for the lookup that turns a library name into a folder.
 */
#include "LibraryItemRef.h"

#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Takes no lock itself, so fill a record before other threads can reach it.
void fill(LibraryItemRef& ref, const char* name, const char* library, const char* path, const char* tags)
{
    ref.setName(name);
    ref.library.assign(library);
    ref.path.assign(path);
    ref.attributes.fromString(tags, true);
}

std::string attributeText(const LibraryItemRef& ref)
{
    SimpleString out(nullptr, SimpleString::zeroed);
    ref.attributes.toString(out, true);
    return out.text();
}

// Parses an XML text and hands its first element to body.
template <typename Body>
void withFirstElement(const std::string& xml, Body body)
{
    // Declared before the document, which is given its address, so that the text is destroyed
    // after it.
    SimpleString text(xml.c_str(), SimpleString::zeroed);
    XmlDocument doc(&text);
    XmlElement top;
    // A fatal assertion leaves only this helper: on XML that does not parse, body is never called
    // and the calling test goes on to its later checks.
    ASSERT_TRUE(doc.load(top)) << xml;
    XmlElement element;
    ASSERT_TRUE(top.nextChild(element)) << xml;
    body(element);
}

// Answers with a fixed result and records what it was called with, so a test can see both the
// arguments and the lock state at the moment of the call.
class RecordingResolver : public ItemPathResolver {
public:
    int resolveItemPath(const SimpleString& library, LibraryItemRef* item, SimpleString& path) override
    {
        seenLibrary = library.text();
        // The record is unlocked while the resolver runs.
        lockable = item->mutex.try_lock();
        // A successful try_lock holds the mutex, so it must be given back; otherwise the next lock
        // of the record would wait forever.
        if (lockable)
            item->mutex.unlock();
        // With answer 0 the path is left untouched, so whatever it holds afterwards is the work of
        // serializeXml.
        if (answer)
            path.assign("/found/folder");
        return answer;
    }
    int answer = 1;
    std::string seenLibrary;
    bool lockable = false;
};

TEST(LibraryItemRefBasics, ConstructionCopyAndClear)
{
    LibraryItemRef ref;
    EXPECT_STREQ(ref.name.text(), "");
    EXPECT_FALSE(ref.name.isAllocated());
    EXPECT_GE(ref.path.capacity(), 1024u);
    EXPECT_EQ(ref.attributes.count(), 0);

    LibraryItemRef source;
    fill(source, "Grand", "Core", "/L/Pianos", "Library=Core;Mood=Soft;Category=Keys;");
    ref.copyFrom(&source);
    EXPECT_STREQ(ref.name.text(), "Grand");
    EXPECT_STREQ(ref.library.text(), "Core");
    EXPECT_STREQ(ref.path.text(), "/L/Pianos");
    // Every attribute travels, the location ones included.
    EXPECT_EQ(attributeText(ref), "Library=Core;Mood=Soft;Category=Keys;");

    // Null and the record itself are both accepted as sources and change nothing. A self copy that
    // locked both sides would take one mutex twice.
    ref.copyFrom(nullptr);
    ref.copyFrom(&ref);
    EXPECT_STREQ(ref.name.text(), "Grand");
    EXPECT_EQ(ref.attributes.count(), 3);

    ref.clear();
    EXPECT_STREQ(ref.name.text(), "");
    EXPECT_STREQ(ref.library.text(), "");
    EXPECT_STREQ(ref.path.text(), "");
    // clear() has to leave the path without an allocated buffer, not merely with an empty text.
    EXPECT_FALSE(ref.path.isAllocated());
    EXPECT_EQ(ref.attributes.count(), 0);
}

TEST(LibraryItemRefBasics, IsSameItemComparesNameAndLibraryExactly)
{
    LibraryItemRef a, b;
    fill(a, "Kit", "Core", "/one", "");
    // Path and tags differ on purpose: neither takes part in the comparison.
    fill(b, "Kit", "Core", "/two", "x=1;");
    EXPECT_EQ(a.isSameItem(&b), 1);
    EXPECT_EQ(a.isSameItem(nullptr), 0);
    b.setName("KIT");
    EXPECT_EQ(a.isSameItem(&b), 0);
    b.setName("Kit");
    b.library.assign("core");
    EXPECT_EQ(a.isSameItem(&b), 0);
    LibraryItemRef empty1, empty2;
    // Two records without a name or library count as the same item.
    EXPECT_EQ(empty1.isSameItem(&empty2), 1);
}

TEST(LibraryItemRefPaths, FilePathAndSetFromPath)
{
    LibraryItemRef ref;
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // A slash is added only where the folder lacks one, and a null extension adds no dot. An empty
    // folder still gets the slash, so the result is "/Kit" and not "Kit".
    const Case cases[] = {{"/L/Drums", "zmap", "/L/Drums/Kit.zmap"},
                          {"/L/Drums/", "zmap", "/L/Drums/Kit.zmap"},
                          {"/L/Drums", nullptr, "/L/Drums/Kit"},
                          {"", nullptr, "/Kit"}};
    ref.setName("Kit");
    for (const Case& c : cases) {
        ref.path.assign(c.path);
        SimpleString out(nullptr, SimpleString::zeroed);
        ref.getFilePath(c.extension, out);
        EXPECT_STREQ(out.text(), c.expected) << c.path;
    }

    // Only the part after the last dot is cut, so "Kit.old.zmap" gives the name "Kit.old".
    ref.setFromPath(SimpleString("/L/Drums/Kit.old.zmap"));
    EXPECT_STREQ(ref.name.text(), "Kit.old");
    EXPECT_STREQ(ref.path.text(), "/L/Drums");
    ref.setFromPath(SimpleString("Loose.xml"));   // no folder: the path stays
    EXPECT_STREQ(ref.name.text(), "Loose");
    EXPECT_STREQ(ref.path.text(), "/L/Drums");
}

TEST(LibraryItemRefFiles, WriteAttributesTextFile)
{
    const std::string folder = brastel::test::makeTempDir("reftxt");
    LibraryItemRef ref;
    fill(ref, "Pad", "Core", folder.c_str(), "Mood=Dark;Library=Core;Author=Me;");
    EXPECT_EQ(ref.writeAttributesTextFile(), 1);
    // The lines come out as Author, then Mood, although the tags were given the other way round,
    // and Library is left out.
    EXPECT_EQ(brastel::test::readFileBytes(folder + "/Pad.txt"), "Author: Me\nMood: Dark\n");
    // The folder does not exist, so the file cannot be created and the answer is 0.
    ref.path.assign((folder + "/missing").c_str());
    EXPECT_EQ(ref.writeAttributesTextFile(), 0);

    SimpleString out(nullptr, SimpleString::zeroed);
    ref.attributes.fromString("Tag=a;Tag=b;", true);
    // The key is matched without regard to case, the label is printed in capitals, and repeated
    // values are joined into one line.
    ref.appendAttributeText("tag", "Tags", out, true, 1);
    EXPECT_STREQ(out.text(), "TAGS: a, b\n");
}

std::string saveRef(LibraryItemRef& ref, int withAttributes)
{
    SimpleString text(nullptr, SimpleString::zeroed);
    XmlDocument doc(&text);
    XmlElement element;
    EXPECT_TRUE(doc.beginWriting(element));
    element.openTag("OSC");
    // Called while the start tag is still open, because the record is stored as attributes of the
    // caller's element.
    ref.serializeXml(element, 1, withAttributes, nullptr);
    element.endAttributes();
    element.closeTag("OSC");
    doc.close();
    return text.text();
}

TEST(LibraryItemRefXml, SaveWritesNameLibraryAndTagsWithoutLocations)
{
    LibraryItemRef ref;
    // The name holds a Latin-1 byte, quotes and an ampersand, so both the escaping and the
    // encoding have to survive the round trip.
    fill(ref, "Str\xe9 \"A&B\"", "Core", "/never/written",
         "Library=Core;Category=Pads;Mood=Dark;Note=a;b=c;");
    const std::string xml = saveRef(ref, 1);
    EXPECT_EQ(xml.find("/never/written"), std::string::npos);

    TiXmlDocument parsed;
    // Legacy encoding makes TinyXML keep the single byte \xe9 as it is instead of treating the
    // text as UTF-8.
    parsed.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(parsed.Error()) << xml;
    const TiXmlElement* root = parsed.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("name"), "Str\xe9 \"A&B\"");
    EXPECT_STREQ(root->Attribute("library"), "Core");
    // Library and Category are dropped from the saved tags; the others keep their order.
    EXPECT_STREQ(root->Attribute("ATTRIB_VALUE_DATA"), "Mood=Dark;Note=a;b=c;");

    const std::string bare = saveRef(ref, 0);
    EXPECT_EQ(bare.find("ATTRIB_VALUE_DATA"), std::string::npos);

    // Read back: the tags come back, the location ones stayed at home.
    LibraryItemRef back;
    // An old path is set first to show that loading empties it when no resolver is given.
    back.path.assign("/old");
    withFirstElement(xml, [&](XmlElement& element) { back.serializeXml(element, 0, 1, nullptr); });
    EXPECT_EQ(back.isSameItem(&ref), 1);
    EXPECT_STREQ(back.path.text(), "");
    EXPECT_EQ(attributeText(back), "Mood=Dark;Note=a;b=c;");
}

TEST(LibraryItemRefXml, LoadRules)
{
    LibraryItemRef ref;
    fill(ref, "Old", "OldLib", "/had/a/path", "x=1;");
    // Without a name attribute, partName supplies the name. The load replaces the whole record:
    // the old path and the old tag x=1 are gone too.
    withFirstElement("<OSC partName=\"Part\" library=\"Lib\"/>",
                     [&](XmlElement& element) { ref.serializeXml(element, 0, 0, nullptr); });
    EXPECT_STREQ(ref.name.text(), "Part");
    EXPECT_STREQ(ref.library.text(), "Lib");
    EXPECT_STREQ(ref.path.text(), "");
    EXPECT_EQ(ref.attributes.count(), 0);

    // Here name wins over partName, and the missing library attribute empties the "Lib" of the
    // previous load. The tags are read although the flag that leaves them out on saving is 0.
    withFirstElement("<OSC name=\"N\" partName=\"P\" ATTRIB_VALUE_DATA=\"a=1;\"/>",
                     [&](XmlElement& element) { ref.serializeXml(element, 0, 0, nullptr); });
    EXPECT_STREQ(ref.name.text(), "N");
    EXPECT_STREQ(ref.library.text(), "");
    EXPECT_EQ(attributeText(ref), "a=1;");
}

TEST(LibraryItemRefXml, ResolverRunsUnlockedAndSetsThePath)
{
    RecordingResolver resolver;
    LibraryItemRef ref;
    withFirstElement("<OSC name=\"N\" library=\"Lib\"/>",
                     [&](XmlElement& element) { ref.serializeXml(element, 0, 1, &resolver); });
    // The library has already been read from the element when the resolver is asked.
    EXPECT_EQ(resolver.seenLibrary, "Lib");
    EXPECT_TRUE(resolver.lockable);
    EXPECT_STREQ(ref.path.text(), "/found/folder");

    // A failed lookup must not leave the "/found/folder" of the first load behind.
    resolver.answer = 0;
    withFirstElement("<OSC name=\"N\" library=\"Lib\"/>",
                     [&](XmlElement& element) { ref.serializeXml(element, 0, 1, &resolver); });
    EXPECT_STREQ(ref.path.text(), "");
}

TEST(LibraryItemRefXml, ReadIndexAttributes)
{
    // Only ATTR children count, and a pair that differs just in case is taken once. The presence
    // of SUPL marks an entry, even with an empty value: with 0 as last argument both Rtng and Pop
    // are skipped, with 1 both are taken.
    const std::string entry =
        "<ENTRY NAME=\"Kit\"><ATTR NAME=\"Rtng\" VALUE=\"3\" SUPL=\"yes\"/>"
        "<ATTR NAME=\"Genre\" VALUE=\"Rock\"/><OTHER NAME=\"x\" VALUE=\"y\"/>"
        "<ATTR NAME=\"genre\" VALUE=\"ROCK\"/><ATTR NAME=\"Genre\" VALUE=\"Pop\" SUPL=\"\"/></ENTRY>";
    LibraryItemRef ref;
    ref.attributes.fromString("stale=1;", true);
    withFirstElement(entry, [&](XmlElement& element) { LibraryItemRef::readIndexAttributes(&ref, element, 0); });
    EXPECT_EQ(attributeText(ref), "Genre=Rock;");

    withFirstElement(entry, [&](XmlElement& element) { LibraryItemRef::readIndexAttributes(&ref, element, 1); });
    EXPECT_EQ(attributeText(ref), "Rtng=3;Genre=Rock;Genre=Pop;");

    // A null record has to be tolerated; the call only needs to return.
    withFirstElement(entry, [&](XmlElement& element) { LibraryItemRef::readIndexAttributes(nullptr, element, 1); });
}

TEST(LibraryItemRefThreads, CopiesInOppositeDirectionsDoNotDeadlock)
{
    LibraryItemRef a, b;
    // Name and tags differ between the two records, so a copy mixed from both would show.
    fill(a, "A", "LibA", "/a", "x=1;");
    fill(b, "B", "LibB", "/b", "y=2;");
    std::atomic<bool> go{false};
    const int rounds = 20000;
    std::thread first([&] {
        // Both threads spin until the flag is set, so that their loops overlap as much as
        // possible.
        while (!go) {}
        for (int i = 0; i < rounds; ++i)
            a.copyFrom(&b);
    });
    std::thread second([&] {
        while (!go) {}
        for (int i = 0; i < rounds; ++i)
            b.copyFrom(&a);
    });
    go = true;
    // If the copies locked the two records in opposite orders, this join could wait forever: a
    // deadlock shows as a hanging test, not as a failed check.
    first.join();
    second.join();
    // Whatever the interleaving, each record is a whole copy of one of the two.
    EXPECT_EQ(a.isSameItem(&b), 1);
    // The last copy to finish makes its target equal to its source, so the records match, but
    // which of the two survives depends on timing. Both outcomes are accepted.
    const std::string tags = attributeText(a);
    EXPECT_TRUE((std::string(a.name.text()) == "A" && tags == "x=1;")
                || (std::string(a.name.text()) == "B" && tags == "y=2;"))
        << a.name.text() << " " << tags;
}

} // namespace
