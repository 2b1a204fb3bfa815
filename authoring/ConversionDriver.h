#pragma once
// The driver of every conversion: chooses the destination (a category folder
// of a library below the factory sound-source folder), runs phase one of the
// conversion's kind, asks before going on when phase one left remarks, runs
// phase two or rolls back, and tells the sound designer how it went through
// the dialogs it was given. Runs synchronously on the main thread (or in the
// command-line tool), never on the audio thread.
#include "ConversionJob.h"
#include "SimpleString.h"

#include <cstdint>
#include <functional>

class ConversionDialogs;
class SampleDatabase;
class StringList;

class ConversionDriver {
public:
    // What a phase-one routine gets besides the job: the sublayer names
    // (kinds 5 and 6) and the channel assignments (kind 6), each may be null.
    using PhaseOne = std::function<std::int32_t(ConversionJob& job, const StringList* sublayerNames,
                                                StringList* channelAssignments)>;

    // How a run ended.
    enum class Outcome { PhaseOneFailed, Cancelled, CommitFailed, Committed, NoDestination };

    // database may be null (the library is then opened on its own).
    ConversionDriver(ConversionDialogs& dialogs, SampleDatabase* database);

    // The phase-one routine of a kind; a kind without one fails phase one
    // with a message line.
    void setPhaseOne(ConversionKind kind, PhaseOne routine);

    // The factory folder: <product data folder>/Soundsources/Factory, made when missing.
    static void factoryFolder(SimpleString& out);
    // Asks for the destination (starting at the last one chosen) and checks
    // it: false, with its notice posted, when it is not a category folder of
    // a library below the factory folder.
    bool chooseDestination(SimpleString& destinationFolder, SimpleString& libraryPath);
    // chooseDestination, then runConversion with what was chosen.
    Outcome startConversion(const SimpleString& sourcePath, ConversionKind kind, bool silent,
                            const StringList* sublayerNames, StringList* channelAssignments);
    // The two phases. With silent (the batch conversions) nothing is asked and
    // no closing alert is shown.
    Outcome runConversion(const SimpleString& destinationFolder, const SimpleString& libraryPath,
                          const SimpleString& sourcePath, ConversionKind kind, bool silent,
                          const StringList* sublayerNames, StringList* channelAssignments);

    // Batch conversions, silent each: every subfolder of folder as a separate
    // EXS folder with the sublayer tags, or every ".exs" file below folder as
    // a single EXS file, after one destination and one "Caution" question
    // listing them. The number of conversions committed, -1 when nothing was
    // run (no destination, nothing to convert, or the question declined).
    int convertFolderBatch(const SimpleString& folder, const StringList* sublayerNames);
    int convertExsBatch(const SimpleString& folder);

    // The message text of the last run.
    const SimpleString& messages() const { return messages_; }

private:
    // One destination and one question (questionHead, then "; name" for each)
    // for all sources, then each converted silently.
    int runBatch(const char* questionHead, const StringList& sources, const StringList& names, ConversionKind kind,
                 const StringList* sublayerNames);

    ConversionDialogs& dialogs_;
    SampleDatabase* database_;
    PhaseOne routines_[kConversionKindCount];
    SimpleString messages_;
};

// The texts the driver shows.
extern const char* const kConversionInProgressNotice;
extern const char* const kConversionPhaseOneDoneNotice;
extern const char* const kConversionCancelledNotice;
extern const char* const kConversionPackFailedNotice;
extern const char* const kConversionFinishedAlert;
extern const char* const kDestinationNotInFactoryNotice;
extern const char* const kDestinationNotCategoryNotice;
extern const char* const kDestinationChooserTitle;
extern const char* const kBatchFinishedAlert;
