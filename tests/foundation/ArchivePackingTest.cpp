/*
 * Packs real folders into archives and unpacks them again, checking the bytes against an
 * independent python writer and reader and against reads through FileReader. Packing builds a .toc
 * table and a .tdb data file, then joins them into the .db archive; several tests break one of
 * these steps and expect a message and no .db, since an archive must never hide a folder it does
 * not fully hold. The fake audio service and the scripted question are registered globally as
 * plain pointers, so they must outlive their registration. Caches are cleared whenever files
 * change behind the reader's back.
 */
#include "ArchivePacking.h"

#include "ArchiveFixtures.h"
#include "FileReader.h"
#include "PackedArchive.h"
#include "SmallVolume.h"
#include "StringList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace brastel::test;
using archivetest::findScriptEntry;
using archivetest::listArchiveWithScript;

namespace {

// True for files and folders alike. stat follows links, so a link whose target is gone counts as
// absent.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A failed ASSERT in a void helper leaves only the helper; the calling test runs on, with the
// failure recorded.
void makeDir(const std::string& path)
{
    ASSERT_EQ(runCommand("mkdir -p '" + path + "'"), 0);
}

// A WAV file written by python3's own wave module.
void writeWave(const std::string& path, int frames)
{
    // Each frame takes 4 bytes, two channels of 16 bits. Both formulas stay within a signed 16-bit
    // sample: the first runs from -15000 to 14999, and Python's % never gives a negative result
    // here, so the second runs from 0 to 32767.
    std::string script = "import wave, struct\n"
                         "w = wave.open('"
                         + path
                         + "', 'wb')\n"
                           "w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)\n"
                           "w.writeframes(b''.join(struct.pack('<hh', (i * 37) % 30000 - 15000, -i % 32768) for i in range("
                         + std::to_string(frames) + ")))\nw.close()\n";
    // The script lies beside the WAV file and so inside the folder to be packed. It has to be
    // removed again, or it would become an entry of its own.
    std::string scriptPath = path + ".py";
    ASSERT_TRUE(writeFileBytes(scriptPath, script));
    ASSERT_EQ(runCommand("python3 '" + scriptPath + "' && rm '" + scriptPath + "'"), 0);
}

// A file that does not open gives "<closed>", which keeps it apart from an empty file; the check
// on zero.dat depends on that difference. Paths may lead into an archive, since FileReader does
// the opening.
std::string readThroughFileReader(const std::string& path)
{
    FileReader reader(path.c_str());
    if (!reader.isOpen())
        return "<closed>";
    std::string out;
    char buffer[4096];
    int n;
    while ((n = reader.read(buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    return out;
}

// The 14 is the length of the closing line with its line feed, so the returned text ends exactly
// where the data area starts. Without a closing line the result is empty.
std::string tableOf(const std::string& archive)
{
    std::string bytes = readFileBytes(archive);
    size_t end = bytes.find("</FileSystem>\n");
    return end == std::string::npos ? std::string() : bytes.substr(0, end + 14);
}

// The library tree most tests pack.
struct Library {
    // Placement 2 puts Lib.db here, beside the folder, so the folder's own path leads into the
    // archive once the real folder is moved away.
    std::string parent;
    std::string folder;  // parent + "/Lib"
};

Library makeLibrary()
{
    Library lib;
    lib.parent = makeTempDir("pack");
    lib.folder = lib.parent + "/Lib";
    makeDir(lib.folder + "/Empty");
    makeDir(lib.folder + "/Sub/Deeper");
    writeFileBytes(lib.folder + "/a&b.txt", "ampersand entry");
    writeFileBytes(lib.folder + "/b.txt", "target of the link");
    writeFileBytes(lib.folder + "/zero.dat", "");
    std::string binary;
    // The cast keeps the low byte. As 131 is odd, every run of 256 bytes holds each byte value
    // once, zero and line feeds included, so any text handling of the data would show.
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>(i * 131));
    writeFileBytes(lib.folder + "/Sub/x.bin", binary);
    writeFileBytes(lib.folder + "/Sub/Deeper/note.txt", "deep");
    writeWave(lib.folder + "/Sub/pad.wav", 3000);
    // A link's target is counted from the link's own path, with its file name as one component:
    // link.txt/../b.txt is the b.txt right beside it.
    runCommand(systemPython() + " '" + sourcePath("tools/dbarchive.py") + "' link '" + lib.folder + "/link.txt' '../b.txt'");
    writeFileBytes(lib.folder + "/.hidden", "left out");
    return lib;
}

// Answers from a script and counts the questions.
class ScriptedQuestion : public QuestionAsker {
public:
    // The answer is fixed for the object's life: 1 stands for OK and goes on, 0 for Cancel and
    // stops.
    explicit ScriptedQuestion(int answer) : answer(answer) {}
    int ask(const SimpleString& title, const SimpleString& message) override
    {
        ++asked;
        // The texts are copied, so a test can compare them after the unpacking is over.
        lastTitle = title.text();
        lastMessage = message.text();
        return answer;
    }
    int answer;
    int asked = 0;
    std::string lastTitle, lastMessage;
};

// A sample-file service stand-in: ".wav" files are audio; conversion prefixes
// the bytes with a marker; files whose name holds "broken" do not open.
class FakeAudioService : public ArchiveAudioService {
public:
    class File : public ArchiveAudioFile {
    public:
        File(std::string path, bool rewrite, std::function<void(const char*)> afterWrite)
            : path(std::move(path)), rewrite(rewrite), afterWrite(std::move(afterWrite))
        {
        }
        bool rewriteWhenCopied() const override { return rewrite; }
        int writeStreamable(const char* target, int coderParameter) override
        {
            // The marker carries the coder parameter, so a test can tell from the stored bytes
            // that the packing mode arrived: mode 5 gives "CODED5:", 7 bytes in front of the
            // source file's own.
            std::string bytes = "CODED" + std::to_string(coderParameter) + ":" + readThroughFileReader(path);
            const int written = writeFileBytes(target, bytes) ? 1 : 0;
            // The result is settled before the hook runs. A hook may therefore delete the copy
            // while this method still reports success, which is how the read-back failure is
            // staged.
            if (afterWrite)
                afterWrite(target);
            return written;
        }
        std::string path;
        bool rewrite;
        std::function<void(const char*)> afterWrite;
    };
    // Goes by the name alone, so a text file called broken.wav counts as audio too. The ending
    // must be lower case with something before it; everything else gives 0, not audio.
    int sampleFileType(const char* path) override
    {
        std::string p = path;
        return p.size() > 4 && p.compare(p.size() - 4, 4, ".wav") == 0 ? 4 : 0;
    }
    ArchiveAudioFile* openSampleFile(const char* path, int* error) override
    {
        if (std::string(path).find("broken") != std::string::npos) {
            if (error)
                *error = -1;
            return nullptr;
        }
        // The service keeps no pointer to the new file. Hook and flag are copied into it, so
        // changing them later does not reach files already opened.
        return new File(path, rewriteOnUnpack, afterWrite);
    }
    bool rewriteOnUnpack = false;
    // Runs after each converted copy is written (while the archive's table
    // and data files are open), with the copy's path.
    std::function<void(const char*)> afterWrite;
};

// Registers the service for one scope and takes it out again even when an ASSERT leaves the test
// early. Declare the service before the scope: locals are destroyed in reverse order, so the
// registration ends while the service still exists.
struct ServiceScope {
    explicit ServiceScope(ArchiveAudioService* s) { setArchiveAudioService(s); }
    ~ServiceScope() { setArchiveAudioService(nullptr); }
};

} // namespace

TEST(ArchivePacking, PackedArchiveMatchesTheIndependentWriterAndReadsBack)
{
    Library lib = makeLibrary();
    SimpleString messages("");
    ASSERT_EQ(packFolder(lib.folder.c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 2, nullptr, 0,
                         &messages, 1),
              0)
        << messages.text();
    EXPECT_STREQ(messages.text(), "");
    std::string db = lib.parent + "/Lib.db";
    ASSERT_TRUE(exists(db));
    // The working files must be gone after a success; only the finished .db may remain.
    for (const char* gone : {"/Lib.toc", "/Lib.tdb", "/Lib.db.part"})
        EXPECT_FALSE(exists(lib.parent + gone)) << gone;

    // The independent writer makes the same bytes from the same folder.
    std::string reference = makeTempDir("packref") + "/ref.db";
    ASSERT_TRUE(archivetest::packFolderWithScript(lib.folder, reference));
    EXPECT_TRUE(readFileBytes(db) == readFileBytes(reference));

    const std::string table = tableOf(db);
    // In the table "&" is written as a character reference, and offsets count from the start of
    // the data area, hence 0 for the first file. "ampersand entry" is 15 bytes long.
    EXPECT_NE(table.find("<FILE name=\"a&#38;b.txt\" offset=\"0\" size=\"15\"/>\n"), std::string::npos) << table;
    EXPECT_NE(table.find("<DIR name=\"Empty\">\n</DIR>\n"), std::string::npos);
    EXPECT_EQ(table.find(".hidden"), std::string::npos);

    // Offsets run back to back; the sizes sum to the data area.
    auto entries = listArchiveWithScript(db);
    // The script reports absolute offsets, so the first entry starts at the table's length. An
    // empty file such as zero.dat moves the expected offset by nothing.
    unsigned long long expectedOffset = table.size();
    long long total = 0;
    for (const auto& e : entries) {
        if (e.kind != "FILE")
            continue;
        EXPECT_EQ(e.offset, expectedOffset) << e.path;
        expectedOffset += e.size;
        total += e.size;
    }
    EXPECT_EQ(readFileBytes(db).size(), table.size() + total);
    auto zero = findScriptEntry(entries, "zero.dat");
    EXPECT_EQ(zero.size, 0);

    // The WAV entry is the file byte for byte.
    std::string extracted = lib.parent + "/pad.extracted.wav";
    ASSERT_EQ(runCommand(systemPython() + " '" + sourcePath("tools/dbarchive.py") + "' cat '" + db + "' 'Sub/pad.wav' > '"
                         + extracted + "'"),
              0);
    EXPECT_EQ(runCommand("cmp '" + extracted + "' '" + lib.folder + "/Sub/pad.wav'"), 0);

    // With the real folder moved away, the archive answers for it.
    ASSERT_EQ(runCommand("mv '" + lib.folder + "' '" + lib.parent + "/Lib.orig'"), 0);
    // Cleared so that the reads below work from what is on disk now. With the folder moved, these
    // paths can be answered by Lib.db alone.
    clearArchiveCache();
    EXPECT_EQ(readThroughFileReader(lib.folder + "/a&b.txt"), "ampersand entry");
    EXPECT_EQ(readThroughFileReader(lib.folder + "/Sub/Deeper/note.txt"), "deep");
    EXPECT_EQ(readThroughFileReader(lib.folder + "/link.txt"), "target of the link");  // the link still leads on
    EXPECT_EQ(readThroughFileReader(lib.folder + "/zero.dat"), "");
}

TEST(ArchivePacking, EmptyFolderAndTheRefusals)
{
    std::string parent = makeTempDir("pack");
    makeDir(parent + "/Nothing");
    SimpleString messages("");
    ASSERT_EQ(packFolder((parent + "/Nothing").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 1), 0);
    // An empty folder still gives a valid archive, just the two outer lines and no data.
    EXPECT_EQ(readFileBytes(parent + "/Nothing.db"), "<FileSystem>\n</FileSystem>\n");

    // Packing again: refused, with the message only when asked for.
    messages.assign("");
    // The last argument decides whether a refusal is explained; the result is 1 either way.
    EXPECT_EQ(packFolder((parent + "/Nothing").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 0), 1);
    EXPECT_STREQ(messages.text(), "");
    EXPECT_EQ(packFolder((parent + "/Nothing").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 1), 1);
    EXPECT_EQ(std::string(messages.text()),
              "Folder is already packed. Delete DB file before re-packing. " + parent + "/Nothing");

    writeFileBytes(parent + "/plain.txt", "x");
    EXPECT_EQ(packFolder((parent + "/plain.txt").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 1), 1);
    // The previous refusal is still in messages before this call. The exact match shows that a new
    // message replaces the old one and is not added to it.
    EXPECT_EQ(std::string(messages.text()), "Packing source is not a folder: " + parent + "/plain.txt");

    // Placement 3: into an output folder, made first.
    makeDir(parent + "/Src");
    writeFileBytes(parent + "/Src/one.txt", "1");
    std::string out = parent + "/out";
    // The archive takes the source folder's name, so Src becomes out/Src.db, and out does not
    // exist until packFolder makes it.
    ASSERT_EQ(packFolder((parent + "/Src").c_str(), 30, nullptr, nullptr, nullptr, 3, out.c_str(), 0, &messages, 1), 0);
    EXPECT_TRUE(exists(out + "/Src.db"));
    EXPECT_FALSE(exists(parent + "/Src.db"));
}

TEST(ArchivePacking, AFailedPackNeverLeavesAnArchiveThatHidesTheFolder)
{
    std::string parent = makeTempDir("pack");
    makeDir(parent + "/Big");
    writeFileBytes(parent + "/Big/small.txt", "still readable");
    // A sparse file of 3 GiB: its size does not fit the archive's entry size.
    ASSERT_EQ(runCommand("truncate -s 3G '" + parent + "/Big/huge.bin'"), 0);
    SimpleString messages("");
    EXPECT_EQ(packFolder((parent + "/Big").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, &messages, 1), 1);
    // 3 GiB is 3221225472 bytes, above the 2147483647 that the entry size can hold. One such file
    // fails the whole pack, even though small.txt would have fitted.
    EXPECT_EQ(std::string(messages.text()), "File too large to pack (2 GiB or more): " + parent + "/Big/huge.bin");
    EXPECT_FALSE(exists(parent + "/Big.db"));
    EXPECT_FALSE(exists(parent + "/Big.db.part"));
    // The failed entries leave the table and data files for inspection; they hide nothing.
    EXPECT_TRUE(exists(parent + "/Big.toc"));
    clearArchiveCache();
    // Had a broken Big.db been left, the folder's path could have been answered from it; this read
    // must come from the real file.
    EXPECT_EQ(readThroughFileReader(parent + "/Big/small.txt"), "still readable");
}

TEST(ArchivePacking, AudioEntriesAreConvertedOrStoredUnchanged)
{
    FakeAudioService service;
    ServiceScope scope(&service);
    std::string parent = makeTempDir("pack");
    makeDir(parent + "/Snd");
    writeWave(parent + "/Snd/c3.wav", 500);
    writeFileBytes(parent + "/Snd/broken.wav", "not really audio");
    writeFileBytes(parent + "/Snd/Audio", "raw audio bytes");
    writeFileBytes(parent + "/Snd/text.txt", "plain");
    std::string wav = readFileBytes(parent + "/Snd/c3.wav");

    // Mode 30: unchanged, even with a service that could convert.
    std::string out30 = parent + "/out30";
    SimpleString messages("");
    ASSERT_EQ(packFolder((parent + "/Snd").c_str(), 30, nullptr, nullptr, nullptr, 3, out30.c_str(), 1, &messages, 1), 0);
    auto entries = listArchiveWithScript(out30 + "/Snd.db");
    auto c3 = findScriptEntry(entries, "c3.wav");
    // Script offsets are absolute, so they index the whole archive file without adding the table's
    // length.
    EXPECT_EQ(readFileBytes(out30 + "/Snd.db").substr(c3.offset, c3.size), wav);
    EXPECT_EQ(findScriptEntry(entries, "audio").size, 15);  // "Audio" is stored as "audio"
    // An empty kind is the default entry, which means that no entry keeps the capital letter.
    EXPECT_EQ(findScriptEntry(entries, "Audio").kind, "");

    // Another mode with conversion: the service writes the entries; a file it
    // cannot open is stored as it is and the reason is reported.
    std::string out5 = parent + "/out5";
    messages.assign("");
    // The result is 0 although a message is set: a file that cannot be converted is not a failed
    // pack. Callers must judge by the result and not by an empty message.
    ASSERT_EQ(packFolder((parent + "/Snd").c_str(), 5, nullptr, nullptr, nullptr, 3, out5.c_str(), 1, &messages, 1), 0);
    EXPECT_EQ(std::string(messages.text()), "StreamableSampleFile creation failed for " + parent + "/Snd/broken.wav.");
    std::string db = readFileBytes(out5 + "/Snd.db");
    entries = listArchiveWithScript(out5 + "/Snd.db");
    c3 = findScriptEntry(entries, "c3.wav");
    EXPECT_EQ(db.substr(c3.offset, c3.size), "CODED5:" + wav);
    auto broken = findScriptEntry(entries, "broken.wav");
    EXPECT_EQ(db.substr(broken.offset, broken.size), "not really audio");
    auto text = findScriptEntry(entries, "text.txt");
    EXPECT_EQ(db.substr(text.offset, text.size), "plain");
    // No converted temporaries are left behind.
    std::string leftovers;
    runCommand("ls -A \"$TMPDIR\" | grep packed-audio || true", &leftovers);
    EXPECT_EQ(leftovers, "");
}

TEST(ArchivePacking, FailuresWhileFinishingTheArchiveAreReportedAndLeaveNoArchive)
{
    std::string parent = makeTempDir("pack");
    makeDir(parent + "/Snd");
    writeWave(parent + "/Snd/c3.wav", 500);
    const std::string wav = readFileBytes(parent + "/Snd/c3.wav");
    // As decimal text, because it is compared inside messages and its number of digits also adds
    // to the table's length. A file of 2044 bytes would give "2051".
    const std::string coded = std::to_string(wav.size() + 7);  // "CODED5:" and the file
    // Each case breaks one step: before runs on the empty output folder, during runs from the
    // service's hook when the converted copy exists and the table and data files are open. Either
    // may be null. The message is a function because some texts depend on sizes worked out above.
    struct Case {
        const char* label;
        std::function<void(const std::string& out)> before;
        std::function<void(const std::string& out, const char* converted)> during;
        std::function<std::string(const std::string& out)> message;
    };
    const Case cases[] = {
        {"table file gone", nullptr, [](const std::string& out, const char*) { unlink((out + "/Snd.toc").c_str()); },
         [](const std::string&) { return std::string("Cannot open toc file for reading."); }},
        {"data file gone", nullptr, [](const std::string& out, const char*) { unlink((out + "/Snd.tdb").c_str()); },
         [](const std::string&) { return std::string("Cannot open tdb file for reading."); }},
        {"data file replaced",
         nullptr,
         [](const std::string& out, const char*) {
             // Removing the file first matters: the packer goes on writing to the old, now
             // nameless file, while the path leads to a new one of 7 bytes. The offset it counted
             // then disagrees with the size it finds by name.
             unlink((out + "/Snd.tdb").c_str());
             writeFileBytes(out + "/Snd.tdb", "7 bytes");
         },
         [&](const std::string&) { return "Offset check failed: " + coded + " 7."; }},
        {"archive not writable",
         [](const std::string& out) { makeDir(out + "/Snd.db.part"); },
         nullptr,
         [&](const std::string&) {
             // Table: the two outer lines and the entry's line.
             const size_t table = 13 + 14 + std::string("<FILE name=\"c3.wav\" offset=\"0\" size=\"\"/>\n").size()
                                  + coded.size();
             return "Size check failed: 0 " + coded + " " + std::to_string(table) + ".";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new output folder for each case, because a failed pack may leave its working files
        // behind and they would disturb the next one.
        const std::string out = makeTempDir("packout");
        if (c.before)
            c.before(out);
        FakeAudioService service;
        std::string converted;
        // The hook holds references to this round's locals. That is sound because the scope below
        // ends the registration before they are destroyed.
        service.afterWrite = [&](const char* path) {
            converted = path;
            if (c.during)
                c.during(out, path);
        };
        ServiceScope scope(&service);
        SimpleString messages("");
        EXPECT_EQ(packFolder((parent + "/Snd").c_str(), 5, nullptr, nullptr, nullptr, 3, out.c_str(), 1, &messages, 1),
                  1);
        EXPECT_EQ(std::string(messages.text()), c.message(out));
        EXPECT_FALSE(exists(out + "/Snd.db"));
        clearArchiveCache();
        // The source is shared by all cases and must come through each failure byte for byte.
        EXPECT_EQ(readFileBytes(parent + "/Snd/c3.wav"), wav);
    }

    // A converted copy that cannot be read back: reported, and the file is stored as it is.
    {
        FakeAudioService service;
        std::string converted;
        service.afterWrite = [&](const char* path) {
            // The name of the temporary copy is known only here, and the expected message contains
            // it.
            converted = path;
            unlink(path);
        };
        ServiceScope scope(&service);
        const std::string out = makeTempDir("packout");
        SimpleString messages("");
        ASSERT_EQ(packFolder((parent + "/Snd").c_str(), 5, nullptr, nullptr, nullptr, 3, out.c_str(), 1, &messages, 1),
                  0);
        EXPECT_EQ(std::string(messages.text()),
                  "Error opening audio file for read: " + converted + " " + parent + "/Snd/c3.wav");
        auto c3 = findScriptEntry(listArchiveWithScript(out + "/Snd.db"), "c3.wav");
        EXPECT_EQ(readFileBytes(out + "/Snd.db").substr(c3.offset, c3.size), wav);
    }

    // Entry data that cannot be written: the data file leads to a full device
    // (the entry is larger than the stream's buffer, so the write itself fails).
    makeDir(parent + "/Big");
    // 30000 frames of 4 bytes are 120000 bytes of samples, enough to overflow the stream's buffer
    // during the copy and not only at closing.
    writeWave(parent + "/Big/big.wav", 30000);
    FakeAudioService service;
    ServiceScope scope(&service);
    const std::string out = makeTempDir("packout");
    // Every write to /dev/full fails with "no space left". The output folder has to exist
    // beforehand so that the link can wait where the packer opens its data file.
    ASSERT_EQ(symlink("/dev/full", (out + "/Big.tdb").c_str()), 0);
    SimpleString messages("");
    EXPECT_EQ(packFolder((parent + "/Big").c_str(), kAudioModeUnchanged, nullptr, nullptr, nullptr, 3, out.c_str(), 1,
                         &messages, 1),
              1);
    const std::string path = parent + "/Big/big.wav";
    // The path appears twice because in this mode there is no converted copy: the file read and
    // the file reported are the same.
    EXPECT_EQ(std::string(messages.text()), "Error copying audio file: " + path + " " + path);
    EXPECT_FALSE(exists(out + "/Big.db"));
}

TEST(ArchivePacking, PackFilesIntoArchiveMakesOneFlatArchive)
{
    std::string parent = makeTempDir("pack");
    makeDir(parent + "/A/Inner");
    makeDir(parent + "/B");
    writeFileBytes(parent + "/A/one.txt", "1");
    writeFileBytes(parent + "/A/Inner/two.txt", "22");
    writeFileBytes(parent + "/A/drop.skip", "no");
    writeFileBytes(parent + "/B/three.txt", "333");
    StringList sources;
    sources.addCString((parent + "/A").c_str());
    sources.addCString((parent + "/B").c_str());
    std::string target = parent + "/shared/Set";
    // True keeps a file. Paths shorter than the ending are kept without comparing, since size() -
    // 5 would wrap around for them.
    PackFileFilter noSkip = [](const char* path, int) {
        std::string p = path;
        return p.size() < 5 || p.compare(p.size() - 5, 5, ".skip") != 0;
    };
    ASSERT_EQ(packFilesIntoArchive(sources, noSkip, target.c_str(), 30, 1, 0), 0);
    auto entries = listArchiveWithScript(parent + "/shared/Set.db");
    std::vector<std::string> paths;
    for (const auto& e : entries)
        paths.push_back(e.kind + " " + e.path);
    // The folder Inner leaves no trace, and the names are in alphabetical order across both
    // sources: three.txt from B stands before two.txt from A/Inner.
    EXPECT_EQ(paths, (std::vector<std::string>{"FILE one.txt", "FILE three.txt", "FILE two.txt"}));

    // Without recursion only the sources' own entries are taken.
    std::string target2 = parent + "/shared/Top";
    // A null filter lets everything through, so drop.skip is back, while two.txt is missing
    // because Inner is not entered.
    ASSERT_EQ(packFilesIntoArchive(sources, nullptr, target2.c_str(), 30, 0, 0), 0);
    paths.clear();
    for (const auto& e : listArchiveWithScript(parent + "/shared/Top.db"))
        paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"drop.skip", "one.txt", "three.txt"}));
}

TEST(ArchivePacking, UnpackWritesTheTreeBackAndAsksOnceAboutBrokenAudio)
{
    Library lib = makeLibrary();
    ASSERT_EQ(packFolder(lib.folder.c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, nullptr, 1), 0);
    std::string original = lib.parent + "/Lib.orig";
    // The hidden file was never packed, so it is removed from the original as well; otherwise the
    // comparison below would report it as missing.
    ASSERT_EQ(runCommand("mv '" + lib.folder + "' '" + original + "' && rm '" + original + "/.hidden'"), 0);
    clearArchiveCache();

    std::string dest = lib.parent + "/Unpacked";
    EXPECT_EQ(unpackFolder((lib.parent + "/Lib.db").c_str(), dest.c_str(), 1), 1);
    std::string diff;
    // diff -r also reports names found on one side only, so this covers the empty folder and the
    // link file as well as the contents.
    EXPECT_EQ(runCommand("diff -r '" + original + "' '" + dest + "' 2>&1", &diff), 0) << diff;

    EXPECT_EQ(unpackFolder((lib.parent + "/NotThere").c_str(), dest.c_str(), 1), 0);

    // Audio the service cannot open: one question; OK goes on with the other
    // entries but the answer says not everything was written; Cancel stops.
    FakeAudioService service;
    ServiceScope scope(&service);
    std::string parent = makeTempDir("unpack");
    makeDir(parent + "/Snd/Deep");
    writeFileBytes(parent + "/Snd/Deep/broken1.wav", "x");
    writeFileBytes(parent + "/Snd/Deep/broken2.wav", "y");
    writeFileBytes(parent + "/Snd/zz.txt", "after");
    // The fake service is already registered, but mode 30 stores the two broken files as they are.
    // The trouble begins only when unpacking tries to open them as audio.
    ASSERT_EQ(packFolder((parent + "/Snd").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, nullptr, 1), 0);
    ASSERT_EQ(runCommand("mv '" + parent + "/Snd' '" + parent + "/Snd.orig'"), 0);
    clearArchiveCache();

    ScriptedQuestion ok(1);
    // The asker is a local behind a global pointer, so it has to be replaced or cleared before the
    // test ends. The checks up to the reset are EXPECTs for that reason: an ASSERT returning early
    // would leave the pointer dangling.
    setUnpackQuestionAsker(&ok);
    EXPECT_EQ(unpackFolder((parent + "/Snd").c_str(), (parent + "/out1").c_str(), 1), 0);
    // Two files cannot be opened, but the first OK holds for the rest of the run.
    EXPECT_EQ(ok.asked, 1);
    EXPECT_EQ(ok.lastTitle, "Caution");
    EXPECT_EQ(ok.lastMessage, "ERROR: Unable to unpack file " + parent
                                  + "/Snd/Deep/broken1.wav.   Continue with unpacking process?");
    EXPECT_EQ(readFileBytes(parent + "/out1/zz.txt"), "after");  // unpacking went on
    EXPECT_FALSE(exists(parent + "/out1/Deep/broken1.wav"));

    ScriptedQuestion cancel(0);
    setUnpackQuestionAsker(&cancel);
    EXPECT_EQ(unpackFolder((parent + "/Snd").c_str(), (parent + "/out2").c_str(), 1), 0);
    EXPECT_EQ(cancel.asked, 1);
    // Deep is unpacked before zz.txt, so a Cancel at the first broken file means that zz.txt is
    // never reached.
    EXPECT_FALSE(exists(parent + "/out2/zz.txt"));
    setUnpackQuestionAsker(nullptr);

    SimpleString title("T"), message("M");
    ScriptedQuestion yes(1);
    // Here the asker is passed in directly, and its answer comes back unchanged.
    EXPECT_EQ(askQuestion(&yes, title, message), 1);
    EXPECT_EQ(yes.lastTitle, "T");
}

TEST(ArchivePacking, UnpackWritesOnlyLinksThatStayInsideAndAnswersWhatItWrote)
{
    // A link inside the folder comes out; an absolute one and one climbing out
    // of the folder never do, and the answer says something was left out.
    const struct {
        const char* name;
        std::string text;
        bool written;
    } cases[] = {
        {"inside", "<SYMLINK target=\"../Sub/real.txt\" />", true},
        {"absolute", "<SYMLINK target=\"/etc/hostname\" />", false},
        {"leaving", "<SYMLINK target=\"../../../../../../etc/hostname\" />", false},
        {"sibling", "<SYMLINK target=\"../../Other/real.txt\" />", false},
        {"garbled", "<SYMLINK and nothing else", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = makeTempDir("unpacklinks");
        makeDir(parent + "/Pkg/Sub");
        makeDir(parent + "/Other");
        // The "sibling" link points at this file. It exists, so the refusal can only come from the
        // target lying outside Pkg, not from a missing file.
        writeFileBytes(parent + "/Other/real.txt", "elsewhere");
        writeFileBytes(parent + "/Pkg/Sub/real.txt", "real");
        writeFileBytes(parent + "/Pkg/link.txt", c.text);
        ASSERT_EQ(packFolder((parent + "/Pkg").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, nullptr, 1), 0);
        ASSERT_EQ(runCommand("mv '" + parent + "/Pkg' '" + parent + "/Pkg.orig'"), 0);
        clearArchiveCache();
        const std::string out = parent + "/Out";
        // A link that is left out turns the answer to 0 but does not stop the run: real.txt must
        // be written in every case.
        EXPECT_EQ(unpackFolder((parent + "/Pkg.db").c_str(), out.c_str(), 1), c.written ? 1 : 0);
        EXPECT_EQ(readFileBytes(out + "/Sub/real.txt"), "real");
        EXPECT_EQ(exists(out + "/link.txt"), c.written);
        if (c.written)
            EXPECT_EQ(readFileBytes(out + "/link.txt"), c.text);
    }
}

TEST(ArchivePacking, UnpackOntoAFullVolumeAnswersZero)
{
    const std::string parent = makeTempDir("unpackfull");
    makeDir(parent + "/Pkg");
    // 262144 bytes, far more than the filled volume can take, so the write has to fail partway.
    writeFileBytes(parent + "/Pkg/big.txt", std::string(256 * 1024, 'b'));
    ASSERT_EQ(packFolder((parent + "/Pkg").c_str(), 30, nullptr, nullptr, nullptr, 2, nullptr, 0, nullptr, 1), 0);
    ASSERT_EQ(runCommand("rm -r '" + parent + "/Pkg'"), 0);
    clearArchiveCache();
    SmallVolume volume("unpackvolume");
    volume.fill(8192);
    EXPECT_EQ(unpackFolder((parent + "/Pkg.db").c_str(), (volume.folder() + "/Out").c_str(), 1), 0);
    volume.release();
    // The cut-off file must not remain, since its name would suggest a complete one. The second
    // call then succeeds with the same arguments, which shows that the failed run left nothing in
    // the way.
    EXPECT_FALSE(exists(volume.folder() + "/Out/big.txt"));
    EXPECT_EQ(unpackFolder((parent + "/Pkg.db").c_str(), (volume.folder() + "/Out").c_str(), 1), 1);
    EXPECT_EQ(readFileBytes(volume.folder() + "/Out/big.txt"), std::string(256 * 1024, 'b'));
}
