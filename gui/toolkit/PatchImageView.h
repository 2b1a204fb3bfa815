#pragma once
// The picture of a patch, multi or library entry: a JPEG stored beside the entry,
// picked in the variant that suits the view's shape and size (landscape, portrait,
// thumbnail), found by falling back through the "default" pictures of the folder
// chain and of the factory library, and shown in a masked (rounded) frame.
//
// Decoding runs on a worker of the thread pool's general-purpose sub-pool unless the
// view is synchronous. The editor thread never waits for a decode: it only tries the
// decode mutex, and a view whose picture is not decoded yet draws nothing until the
// worker marks it for redrawing. The view keeps the picture's credits (byline and
// caption) for its owner.
#include "ImageControl.h"
#include "PngBitmap.h"
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class Index;
class LibraryItemRef;

// What the view asks of the part engine whose patch it shows.
class PartPictureSource {
public:
    virtual ~PartPictureSource() = default;
    // The library of the engine's current patch (empty when none).
    virtual void getLibraryName(SimpleString& out) = 0;
    // The entry name the engine keeps beside its library name (empty when none).
    virtual void getCurrentEntryName(SimpleString& out) = 0;
    // The engine's data folder followed by "Defaults" and "images".
    virtual void getImagesFolder(SimpleString& out) = 0;
};

class PatchImageView : public ImageControl {
public:
    // defaultImagePath: the general default picture; its folder also holds
    // "Empty_300.jpg" and "Empty_125.jpg". libraryFolder: the root of the library
    // folder tree (for the factory fallback). The mask is not owned.
    PatchImageView(const kit::Rect& size, kit::Frame* frame, bool decodeImmediately, bool synchronous,
                   bool spareFlag, const char* defaultImagePath, PngBitmap* mask,
                   kit::ControlListener* listener, const char* libraryFolder, ImageDropHandler* dropHandler,
                   bool showEmptyNow);
    // Takes the view's queued decode off the pool and waits for a running one first.
    ~PatchImageView() override;
    const char* getTypeName() const override { return "PatchImageView"; }

    void loadPatchImage(LibraryItemRef* item, Index* index, int noFallback, int unused,
                        PartPictureSource* engine);
    void loadImageForEntry(LibraryItemRef* item, Index* index, int noFallback, int unused);
    void loadImage(const char* path, bool withVariants);
    void showDefaultImageFor(const char* path);
    void showEmptyImage();
    void clearPicture();
    // The library root the factory fallback looks under; set on the main thread by
    // the view's owner before it shows a picture.
    void setLibraryFolder(const char* folder) { libraryFolder_.assign(folder ? folder : ""); }
    const SimpleString& libraryFolder() const { return libraryFolder_; }
    const SimpleString& defaultImagePath() const { return defaultImagePath_; }

    void draw(kit::DrawContext* context) override;
    bool isDirty() const override;

    // The chosen picture file, its credits and the state of its pixels.
    void getPicturePath(SimpleString& out) const;
    void getByline(SimpleString& out) const;
    void getCaption(SimpleString& out) const;
    bool isPictureAvailable() const { return pictureAvailable_.load(std::memory_order_acquire); }
    bool isDecoded() const { return decoded_.load(std::memory_order_acquire); }
    int decodeCount() const { return decodeCount_.load(std::memory_order_acquire); }
    int pendingJobs() const { return pendingJobs_.load(std::memory_order_acquire); }
    PngBitmap* picture() const { return picture_; }
    bool spareFlag() const { return spareFlag_; }

    // Size classes: large when the longer side is above 200 units.
    bool isLarge() const;
    // The suffix of the view's variant ("_land", "_port", "_land_thumb", "_port_thumb",
    // "_thumb"), or null for a large square view.
    const char* variantSuffix() const;

    // The decode of the chosen picture, on the calling thread.
    void decodePicture();
    static void decodeJob(void* view);

    // Milliseconds a worker's decode keeps the decode mutex after the pixels are in,
    // so that a burst of pictures does not keep the pool busy.
    static constexpr int kWorkerPauseMs = 100;

private:
    bool findDefaultImage(const char* path);
    void requestRedraw() { redrawWanted_.store(true, std::memory_order_release); }
    void setPicturePath(const char* path);

    std::recursive_mutex mutex_;         // serialises decodes (a failed one chooses its fallback under it)
    mutable std::mutex stateMutex_;      // the texts shared with a worker, held briefly
    PngBitmap* picture_ = nullptr;
    SimpleString picturePath_;
    SimpleString defaultImagePath_;
    SimpleString libraryFolder_;
    bool decodeImmediately_;
    bool synchronous_;
    bool spareFlag_;
    std::atomic<bool> pictureAvailable_{false};
    std::atomic<bool> decoded_{false};
    std::atomic<int> pendingJobs_{0};
    std::atomic<std::uint32_t> generation_{0};  // raised whenever another picture is chosen
    std::atomic<bool> redrawWanted_{false};
    std::atomic<int> decodeCount_{0};
    SimpleString byline_;
    SimpleString caption_;
};
