#pragma once
// The sample files as the archive packer sees them: typing, opening, and the
// FLAC-coded copy that packing stores in place of AIFF and WAV audio.
#include "ArchivePacking.h"

class SampleFile;

class SampleFileArchiveService : public ArchiveAudioService {
public:
    int sampleFileType(const char* path) override;
    ArchiveAudioFile* openSampleFile(const char* path, int* error) override;
};

// Registers one process-wide service with the packer (idempotent).
void installSampleFileArchiveService();
