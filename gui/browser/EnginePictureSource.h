#pragma once
// What a patch picture view asks of the part engine whose patch it shows, answered
// by the engine itself: its library, the entry name it keeps beside the library, and
// its images folder.
#include "PatchImageView.h"
#include "RhEngine.h"

class EnginePictureSource : public PartPictureSource {
public:
    explicit EnginePictureSource(RhEngine* engine) : engine_(engine) {}
    void getLibraryName(SimpleString& out) override { engine_->getLibraryName(out); }
    void getCurrentEntryName(SimpleString& out) override { engine_->getOriginPatchName(out); }
    void getImagesFolder(SimpleString& out) override { engine_->getImagesFolder(out); }

private:
    RhEngine* engine_;
};
