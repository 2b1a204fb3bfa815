#include "SampleFileArchiveService.h"

#include "SampleFile.h"

namespace {

// An opened sample file handed to the packer, deleted with it.
class ArchivedSampleFile : public ArchiveAudioFile {
public:
    explicit ArchivedSampleFile(SampleFile* opened) : file(opened) {}
    ~ArchivedSampleFile() override { delete file; }

    // Only a writer made for two output paths carries the flag; no reader does.
    bool rewriteWhenCopied() const override { return file->writeMode != 0; }
    // A FLAC-coded copy (a FLAC-coded source is copied unchanged); the coder
    // parameter selects nothing here.
    int writeStreamable(const char* path, int) override { return file->writeFlacCopy(path); }

private:
    SampleFile* file;
};

} // namespace

int SampleFileArchiveService::sampleFileType(const char* path) { return ::sampleFileType(path); }

ArchiveAudioFile* SampleFileArchiveService::openSampleFile(const char* path, int* error)
{
    int code = 0;
    SampleFile* file = ::openSampleFile(path, &code);
    if (error)
        *error = code;
    return file ? new ArchivedSampleFile(file) : nullptr;
}

void installSampleFileArchiveService()
{
    static SampleFileArchiveService service;
    setArchiveAudioService(&service);
}
