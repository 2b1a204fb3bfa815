#pragma once
// Packing folder trees into packed-folder archives and unpacking them again.
//
// packFolder writes NAME.toc (the table) and NAME.tdb (the entries' bytes) in
// the output folder, joins them into NAME.db and deletes the two. The archive
// only appears under its real name once every check has passed, so a failed
// pack never leaves a NAME.db that would hide the real folder. Entries are
// sized in 64 bits; an entry of 2 GiB or more is refused with a message, as
// the archive reader cannot take it.
//
// Audio files can be converted on the way by the sample-file service, which
// the sample database registers (setArchiveAudioService). Without a service
// nothing is converted and audio is stored as it is.
#include "SimpleString.h"

#include <cstdint>
#include <cstdio>

class StringList;

// ---- the sample-file service, as packing and unpacking use it

// An opened sample file.
class ArchiveAudioFile {
public:
    virtual ~ArchiveAudioFile() = default;
    // True when the file asks to be rewritten when it is copied out of an archive.
    virtual bool rewriteWhenCopied() const = 0;
    // Writes the file's audio to path in the streamable coded form (an already
    // coded source is copied unchanged). Non-zero on success.
    virtual int writeStreamable(const char* path, int coderParameter) = 0;
};

class ArchiveAudioService {
public:
    virtual ~ArchiveAudioService() = default;
    // 0 (not audio), 1 (AIFF), 4 (WAV) or 6 (FLAC-coded), by extension and first bytes.
    virtual int sampleFileType(const char* path) = 0;
    // Opens the sample file; null when it is no sample file or does not open
    // (*error, when given, gets the reason).
    virtual ArchiveAudioFile* openSampleFile(const char* path, int* error) = 0;
};

// The service in use; null removes it. The caller keeps ownership.
void setArchiveAudioService(ArchiveAudioService* service);
ArchiveAudioService* archiveAudioService();

// ---- modal questions

// A modal question with its button set (the GUI toolkit's question box).
class QuestionAsker {
public:
    virtual ~QuestionAsker() = default;
    // 1 when the first button (OK / Yes / Continue) was chosen.
    virtual int ask(const SimpleString& title, const SimpleString& message) = 0;
};

// box->ask(title, message). Without a box the platform's OK/Cancel alert
// panel asks instead.
int askQuestion(QuestionAsker* box, const SimpleString& title, const SimpleString& message);
// The box unpackFolder asks with (OK and Cancel); null: the platform's panel.
void setUnpackQuestionAsker(QuestionAsker* box);

// ---- packing

// Audio mode that stores audio files unchanged.
constexpr int kAudioModeUnchanged = 30;
// Largest entry the archive format can hold (sizes are read as signed 32-bit).
constexpr uint64_t kLargestArchiveEntry = 0x7fffffffull;

// 0 on success, 1 on failure (the reason in messages when given). Callers pass
// no files, no offset and placement 2 (archive beside the folder) or 3 (into
// outputFolder, created first). Nested folders are packed by the same call with
// the open files, the running offset and placement 1.
int packFolder(const char* folder, int audioMode, FILE* tocFile, FILE* dataFile, uint64_t* offset,
               int placement, const char* outputFolder, int convertAudio, SimpleString* messages,
               int complainIfPacked);
// 1 when the file was stored as an audio entry; 0 when it is to be stored as a
// plain entry (not audio, or its audio handling failed: the reason is then in
// messages); -1 when the data file can no longer be trusted (packing fails).
int packAudioEntry(const char* path, int audioMode, FILE* tocFile, FILE* dataFile, uint64_t* offset,
                   int convertAudio, SimpleString* messages);

// Decides whether a collected path is packed (index counts the collected paths).
typedef bool (*PackFileFilter)(const char* path, int index);

// Copies the files of the source folders (with recursive, of their whole
// trees) that the filter accepts into one flat staging folder in the temporary
// folder named after target's last component, and packs it into target's
// parent folder as NAME.db. packFolder's answer (1 when target has no parent).
int packFilesIntoArchive(const StringList& sources, PackFileFilter filter, const char* target, int audioMode,
                         int recursive, int convertAudio);

// Writes a packed folder (given as the folder or its archive file) back to
// disk at destination. 1 only when every entry was written; 0 when the path is
// not packed, the user cancelled, or an entry was not written: one that could
// not be read or written, or a link file that leads out of the packed folder
// (never written). An audio entry that cannot be read asks once whether to go
// on (OK goes on with the other entries, Cancel stops). Callers pass first = 1.
int unpackFolder(const char* archiveOrFolder, const char* destination, int first);
