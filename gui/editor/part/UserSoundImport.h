#pragma once
// Audio files of the musician turned into sounds of the "User" sound library:
// each WAV or AIFF file (or every file below a chosen folder) is copied into the
// library's folder and registered as a one-zone instrument, named after the file
// (with "_1" ... "_8" when the name is taken) and rooted at the note its name ends
// with. The body runs on a pool thread; it touches the sample database under the
// database's load mutex and never a lock the audio thread takes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PartEditor;
class SampleDatabase;
class SimpleString;

class UserSoundImport {
public:
    // database: where the sounds are registered; pack: 1 packs each sound's folder
    // into an archive.
    UserSoundImport(SampleDatabase* database, int pack) : database_(database), pack_(pack) {}

    // Percent 0..100 while the import runs, -1 once it ended (hide the display).
    std::function<void(int)> progress;

    // Imports the paths in order, appending every message to the report. The
    // names imported (and counted) afterwards in names().
    void run(const std::vector<std::string>& paths, SimpleString& report);
    const std::vector<std::string>& names() const { return names_; }

    // The "User" library folder: the product's data folder + "Soundsources/User",
    // each level found again in whatever letter case it exists.
    static void userFolder(SimpleString& out);
    // The note a sound's name ends with ("Bass_C2" gives 36), else fileKey.
    static int rootKeyOfName(const char* soundName, int fileKey);
    // The report's closing line for the imported names.
    static void appendSummary(const std::vector<std::string>& names, SimpleString& report);

private:
    bool ensureLibrary(const SimpleString& folder);
    void importFolder(const std::string& folder, const std::string& parent, SimpleString& report);
    bool importFile(const std::string& source, const std::string& parent, SimpleString& report);
    void stepProgress();

    SampleDatabase* database_;
    int pack_;
    std::vector<std::string> names_;
    int done_ = 0;
    int total_ = 1;
};

// The importer the part editor's import job runs (registered at start-up).
void importUserSounds(PartEditor& editor, const std::vector<std::string>& paths, int layer, int pack,
                      SimpleString& report);
