// Every writer of the foundation writes a new file beside the old one and
// renames it into place once whole: on a full volume the old file stays byte
// for byte and nothing is left beside it.
#include "FileOperations.h"
#include "FileReader.h"
#include "SimpleString.h"
#include "SmallVolume.h"
#include "TestSupport.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using brastel::test::folderEntries;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::SmallVolume;
using brastel::test::writeFileBytes;

namespace {

// 64 KiB of text that no 8 KiB of free space can hold.
std::string bigText(char letter)
{
    // Each line adds 61 bytes, so the loop stops after 1075 lines with 65575 bytes. The result is
    // therefore always longer than 65536, which the size checks below rely on.
    std::string text;
    for (int line = 0; text.size() < 65536; ++line)
        text += std::string(60, char(letter + line % 3)) + "\n";
    return text;
}

// A file elsewhere holding the text (made once, before any volume fills up).
std::string sourceFor(const std::string& text)
{
    // The first character picks the file, so the texts from 'a' and from 'n' get separate sources.
    // Two different texts with the same first character would share one file and overwrite each
    // other's content.
    const std::string path = brastel::test::sandboxDir() + "/source-" + text.substr(0, 1) + ".txt";
    if (readFileBytes(path) != text)
        writeFileBytes(path, text);
    return path;
}

// Gives unlike writing interfaces one call shape, so a test can run the same steps over each of
// them and print `name` when one fails.
struct Writer {
    const char* name;
    // Writes `text` over path; true when the writer answered success.
    std::function<bool(const std::string& path, const std::string& text)> write;
};

std::vector<Writer> writers()
{
    // The names are also compared in the long-name test below, so renaming an entry here must be
    // matched there.
    return {
        {"file writer",
         [](const std::string& path, const std::string& text) {
             FileWriter writer(path.c_str());
             FILE* file = writer.open("wb");
             if (file == nullptr)
                 return false;
             // The count from fwrite is not looked at: a write that ran out of space has to show
             // in the answer of close().
             std::fwrite(text.data(), 1, text.size(), file);
             return writer.close();
         }},
        {"xml document",
         [](const std::string& path, const std::string& text) {
             // The text goes in as one attribute value, so the file holds markup as well and is
             // longer than the text itself.
             XmlDocument document;
             document.path.assign(path.c_str());
             XmlElement element;
             if (!document.beginWriting(element))
                 return false;
             element.openTag("TEXT");
             element.writeAttribute("body", text.c_str());
             element.endAttributes();
             element.closeTag("TEXT");
             return document.close();
         }},
        {"bytes in memory",
         [](const std::string& path, const std::string& text) {
             return replaceFileContents(path.c_str(), text.data(), text.size()) == 1;
         }},
        {"copy",
         [](const std::string& path, const std::string& text) {
             // Makes the source on demand, so the call may write a second file besides the target.
             return copyFile(sourceFor(text).c_str(), path.c_str(), 1) == 1;
         }},
    };
}

} // namespace

TEST(FileReplacement, FullVolumeLeavesTheOldFileAndNoNewOne)
{
    for (const Writer& writer : writers()) {
        // With 0 bytes left there is no room for any content; with 8192 a writer can store part of
        // the 65575 bytes before it fails.
        for (size_t leave : {size_t(0), size_t(8192)}) {
            SCOPED_TRACE(std::string(writer.name) + " with " + std::to_string(leave) + " bytes free");
            // A new volume for each combination, so the folder listings below see only what this
            // writer left.
            SmallVolume volume("replace");
            const std::string path = volume.folder() + "/file.txt";
            ASSERT_TRUE(writer.write(path, bigText('a')));
            const std::string old = readFileBytes(path);
            ASSERT_GT(old.size(), 65536u);
            // 0640 differs from the 0644 a new file is expected to get, so the mode check at the
            // end can tell a kept mode from a default one.
            ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

            const std::string next = bigText('n');
            // Puts the copy writer's source in place first; otherwise the call that is meant to
            // fail for the target would also be creating its source.
            sourceFor(next);
            volume.fill(leave);
            EXPECT_FALSE(writer.write(path, next));
            volume.release();
            EXPECT_EQ(readFileBytes(path), old);
            // A temporary file left behind by the failed attempt would appear here as a second
            // entry.
            EXPECT_EQ(folderEntries(volume.folder()), std::vector<std::string>{"file.txt"});

            // The same write succeeds once space is back, so the failure came from the full volume
            // and leaves nothing that blocks a later attempt.
            ASSERT_TRUE(writer.write(path, bigText('n')));
            EXPECT_NE(readFileBytes(path), old);
            struct stat st;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the old file's mode";
            EXPECT_EQ(folderEntries(volume.folder()), std::vector<std::string>{"file.txt"});
        }
    }
}

TEST(FileReplacement, DroppedWritesLeaveTheOldFile)
{
    const std::string folder = makeTempDir("dropped");
    const std::string path = folder + "/kept.txt";
    ASSERT_TRUE(writeFileBytes(path, "old"));
    {
        FileWriter writer(path.c_str());
        FILE* file = writer.open("wb");
        ASSERT_NE(file, nullptr);
        std::fputs("new", file);
        EXPECT_EQ(readFileBytes(path), "old") << "nothing reaches the path before the close";
        // The scope ends right after this, so the check below also covers the destructor: it must
        // not put abandoned content in place.
        writer.abandon();
    }
    EXPECT_EQ(readFileBytes(path), "old");
    {
        XmlDocument document;
        document.path.assign(path.c_str());
        XmlElement element;
        ASSERT_TRUE(document.beginWriting(element));
        element.openTag("X");
        element.endAttributes();
        element.closeTag("X");
        document.abandonWriting();
    }
    EXPECT_EQ(readFileBytes(path), "old");
    // Checked after both drops, so neither the file writer nor the document may leave its
    // temporary file.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"kept.txt"});

    // A writer that goes out of scope with everything written puts it in place.
    {
        FileWriter writer(path.c_str());
        // There is no close() here; the destructor alone has to finish the replacement.
        std::fputs("new", writer.open("wb"));
    }
    EXPECT_EQ(readFileBytes(path), "new");
    // Appending still writes into the file itself.
    {
        FileWriter writer(path.c_str());
        std::fputs("er", writer.open("ab"));
        EXPECT_TRUE(writer.close());
    }
    // Starting from an empty file would have left just "er".
    EXPECT_EQ(readFileBytes(path), "newer");
}

TEST(FileReplacement, ModesOfNewAndForcedFiles)
{
    const std::string folder = makeTempDir("modes");
    struct Case {
        const char* name;
        int oldMode;  // -1: no old file
        // -1 forces no mode: the old file's mode is kept, or 0644 is expected where there was no
        // old file.
        int newMode;
        unsigned expected;
    };
    const Case cases[] = {
        {"new file", -1, -1, 0644},
        {"old file's mode", 0600, -1, 0600},
        {"forced over a wider old mode", 0666, 0600, 0600},
        {"forced on a new file", -1, 0600, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        if (c.oldMode >= 0) {
            ASSERT_TRUE(writeFileBytes(path, "old"));
            // chmod is not subject to the umask, so 0666 is set exactly, whatever mode the file
            // was created with.
            ASSERT_EQ(::chmod(path.c_str(), mode_t(c.oldMode)), 0);
        }
        ASSERT_EQ(replaceFileContents(path.c_str(), "new", 3, c.newMode), 1);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask removes the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, c.expected);
        EXPECT_EQ(readFileBytes(path), "new");
    }
    // A device is never renamed over.
    SimpleString temporary;
    // Renaming over this path would put a regular file where the device node was.
    EXPECT_EQ(beginFileReplacement("/dev/null", temporary), nullptr);
    EXPECT_EQ(replaceFileContents("/dev/null", "x", 1), 0);
}

TEST(FileReplacement, NamesAtTheSystemsLimitAreStillWrittenWhole)
{
    const std::string folder = makeTempDir("longname");
    // 250 letters and ".xml" make 254 bytes. With the usual limit of 255 for one name, a single
    // byte is left for any suffix.
    const std::string path = folder + "/" + std::string(250, 'n') + ".xml";
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        if (std::string(writer.name) == "bytes in memory" || std::string(writer.name) == "copy")
            continue;  // these keep the plain suffix: such a name cannot be written by them
        ASSERT_TRUE(writer.write(path, bigText('a')));
        EXPECT_EQ(readFileBytes(path).size() > 65536u, true);
        // The writers share one path, so the second replaces the first one's file and the count
        // stays at 1.
        EXPECT_EQ(folderEntries(folder).size(), 1u);
    }
    SimpleString temporary;
    // Here the caller gets a null result instead of a temporary file under some shortened name.
    EXPECT_EQ(beginFileReplacement(path.c_str(), temporary), nullptr);
}
