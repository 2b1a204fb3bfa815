/*
 * Chooses a picture file for the view, decodes it and hands the pixels to the base control. A
 * choice ends in loadImage, which stores the path and raises a generation number; the next draw
 * then decodes in place or queues decodeJob, and a later draw attaches the finished bitmap. The
 * fallbacks call loadImage again, so choosing and decoding can recurse into each other. The decode
 * mutex is taken before the state mutex and never while the latter is held; a registry shared by
 * the views keeps a job from touching a destroyed one.
 */
#include "PatchImageView.h"

#include "DiagnosticsLog.h"
#include "DiskQueries.h"
#include "FileOperations.h"
#include "Image.h"
#include "Index.h"
#include "LibraryItemRef.h"
#include "PathTexts.h"
#include "ThreadPool.h"
#include "XmlDocument.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kGeneralPurposeSubPool = 0;
// Bounds the decodes of one synchronous draw: the chosen picture, the general default and the
// empty picture take three.
constexpr int kEmptySearchAttempts = 3;

// The views alive and the decode jobs running on each: a job that a worker took
// just before its view went away finds the view gone and does nothing, and a view
// going away waits for its running job.
struct JobRegistry {
    std::mutex mutex;
    std::condition_variable finished;
    std::unordered_set<const PatchImageView*> live;
    // A missing entry and a count of 0 both mean that no job runs on the view.
    std::unordered_map<const PatchImageView*, int> running;
};

JobRegistry& registry()
{
    // Outlives every static view: never destroyed.
    static JobRegistry* r = new JobRegistry;
    return *r;
}

// Case-sensitive search; a null on either side counts as not contained.
bool contains(const char* text, const char* part)
{
    return text && part && std::strstr(text, part) != nullptr;
}

// Gives the path itself when it is a folder, otherwise its parent; null for a null or empty path.
// The caller owns the result.
std::unique_ptr<SimpleString> folderOf(const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (isFolder(path))
        return std::unique_ptr<SimpleString>(new SimpleString(path));
    return std::unique_ptr<SimpleString>(parentFolder(path));
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every position and
// the loop would not end.
void replaceAll(SimpleString& text, const char* from, const char* to)
{
    std::string s(text.text());
    const std::size_t n = std::strlen(from);
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + std::strlen(to)))
        s.replace(at, n, to);
    text.assign(s.c_str());
}

} // namespace

PatchImageView::PatchImageView(const kit::Rect& size, kit::Frame* frame, bool decodeImmediately, bool synchronous,
                               bool spareFlag, const char* defaultImagePath, PngBitmap* mask,
                               kit::ControlListener* listener, const char* libraryFolder,
                               ImageDropHandler* dropHandler, bool showEmptyNow)
    : ImageControl(size, nullptr, 0, listener, -1),
      picturePath_(""),
      defaultImagePath_(""),
      libraryFolder_(""),
      decodeImmediately_(decodeImmediately),
      synchronous_(synchronous),
      spareFlag_(spareFlag),
      byline_(""),
      caption_("")
{
    // The bitmap has the view's size, not the file's. It stays detached from the base control,
    // which starts with null, until a decode has filled it.
    picture_ = new PngBitmap(frame, size.width(), size.height(), mask);
    if (libraryFolder)
        libraryFolder_.assign(libraryFolder);
    if (defaultImagePath)
        defaultImagePath_.assign(defaultImagePath);
    {
        // Registered before the first picture is chosen, because decodeJob skips a view that is
        // not in the live set.
        std::lock_guard<std::mutex> lock(registry().mutex);
        registry().live.insert(this);
    }
    if (showEmptyNow)
        showEmptyImage();
    setDropHandler(dropHandler);
}

PatchImageView::~PatchImageView()
{
    // A queued decode is taken off the pool; a running one is waited for before
    // anything of the view is freed.
    if (ThreadPool::isStarted())
        ThreadPool::removeJobs(&PatchImageView::decodeJob, this);
    {
        JobRegistry& r = registry();
        std::unique_lock<std::mutex> lock(r.mutex);
        // decodeJob tests the live set and raises its count under this same mutex, so a job is
        // either counted by now and waited for, or finds the view gone.
        r.live.erase(this);
        // The wait releases the registry mutex, which the running job needs to count itself down.
        r.finished.wait(lock, [&] {
            auto it = r.running.find(this);
            return it == r.running.end() || it->second == 0;
        });
        r.running.erase(this);
    }
    // The base destructor runs after this body, so the base must let go of the bitmap before it is
    // deleted.
    if (getBitmap() == picture_)
        ImageControl::setBitmap(nullptr);
    delete picture_;
}

// ---- size classes and variants

bool PatchImageView::isLarge() const
{
    // The limit itself is still small: 200x150 is not large, 201x50 is.
    const kit::Rect& r = getViewSize();
    const double longer = r.width() >= r.height() ? r.width() : r.height();
    return longer > 200;
}

const char* PatchImageView::variantSuffix() const
{
    // For example 300x200 gives "_land", 100x150 gives "_port_thumb", 150x150 gives "_thumb" and
    // 300x300 gives null, which makes loadImage take the path as it stands.
    const kit::Rect& r = getViewSize();
    const bool landscape = r.width() > r.height();
    const bool portrait = r.height() > r.width();
    if (isLarge()) {
        if (landscape)
            return "_land";
        if (portrait)
            return "_port";
        return nullptr;
    }
    if (landscape)
        return "_land_thumb";
    if (portrait)
        return "_port_thumb";
    return "_thumb";
}

// ---- choosing the picture

void PatchImageView::setPicturePath(const char* path)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    picturePath_.assign(path);
    // A decode that read the number before this raise finds it changed at its end and does not
    // mark its pixels as the current picture.
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void PatchImageView::loadImage(const char* path, bool withVariants)
{
    if (!path) {
        showEmptyImage();
        return;
    }
    const char* suffix = withVariants ? variantSuffix() : nullptr;
    if (suffix) {
        std::unique_ptr<SimpleString> folder(parentFolder(path));
        std::unique_ptr<SimpleString> name(pathWithoutExtension(path));
        const char* extension = pathExtension(path);
        // A name that already holds the suffix is used as it is, so a variant does not get a
        // second suffix.
        if (folder && name && !contains(name->text(), suffix)) {
            const kit::Rect& r = getViewSize();
            const bool sideways = r.width() != r.height();
            auto candidate = [&](const char* ending) {
                SimpleString file(folder->text());
                file.append("/");
                file.append(name->text());
                file.append(ending);
                if (extension) {
                    file.append(".");
                    file.append(extension);
                }
                return file;
            };
            // For a/Pad.jpg a 300x200 view tries a/Pad_land.jpg, then a/Pad.jpg; a 150x100 view
            // tries a/Pad_land_thumb.jpg, then a/Pad_thumb.jpg. A small square view has only the
            // "_thumb" try. When none exists, the path itself is looked at below.
            SimpleString tries[2] = {candidate(suffix), SimpleString("")};
            int count = 1;
            if (sideways)
                tries[count++] = candidate(isLarge() ? "" : "_thumb");
            for (int i = 0; i < count; ++i) {
                if (pathExists(tries[i].text())) {
                    SimpleString found(tries[i].text());
                    resolveSymbolicLink(found);
                    // Passing false ends the variant search here: the file found, or the target of
                    // its link, is loaded under its own name.
                    loadImage(found.text(), false);
                    return;
                }
            }
        }
    }
    if (!pathExists(path)) {
        showDefaultImageFor(path);
        return;
    }
    // Set ahead of the comparison below, so that choosing the same file after clearPicture makes
    // it available again without a new decode if its pixels are in.
    pictureAvailable_.store(true, std::memory_order_release);
    {
        // The lock ends with this block because setPicturePath takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (picturePath_.compare(path) == 0)
            return;
    }
    // Cleared before the path changes: in the other order a worker that had already decoded the
    // new path would have its result wiped.
    decoded_.store(false, std::memory_order_release);
    setPicturePath(path);
    if (decodeImmediately_) {
        // The mutex has to be recursive: a failed decode chooses its fallback through loadImage,
        // which comes back to this line on the same thread.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        decodePicture();
        // Decoded on the owner's thread: the picture is the control's bitmap at once.
        if (decoded_.load(std::memory_order_acquire) && getBitmap() != picture_)
            ImageControl::setBitmap(picture_);
        return;
    }
    requestRedraw();
    SimpleString byline(""), caption("");
    // Makes the credits known before the pixels are decoded. The file is read into local texts
    // first, so the state mutex is held only for the two assignments.
    Image::readPictureInfo(SimpleString(path), &byline, &caption, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(stateMutex_);
    byline_.assign(&byline);
    caption_.assign(&caption);
}

// Climbs from the folder of the path towards the root and takes the first default picture of the
// view's size class. True means that a file was found and chosen, not that it decodes.
bool PatchImageView::findDefaultImage(const char* path)
{
    std::unique_ptr<SimpleString> folder = folderOf(path);
    while (folder) {
        SimpleString candidate(folder->text());
        appendPathComponent(candidate, isLarge() ? "default.jpg" : "default_thumb.jpg");
        if (pathExists(candidate.text())) {
            // The variant search applies here too: in a 300x200 view default.jpg gives way to a
            // default_land.jpg beside it.
            loadImage(candidate.text(), true);
            // Needed when this default was the chosen picture already, as loadImage then returns
            // without asking for a redraw.
            requestRedraw();
            return true;
        }
        // A folder of depth 2 is still searched but is the last one; at depth 3 the climb goes on
        // to its parent.
        if (pathDepth(folder->text()) < 3)
            return false;
        folder.reset(parentFolder(folder->text()));
    }
    return false;
}

// Tries four sources in order: the folder chain, the same place in the factory library, the
// general default picture and the empty picture.
void PatchImageView::showDefaultImageFor(const char* path)
{
    std::unique_ptr<SimpleString> start = folderOf(path);
    if (start) {
        if (findDefaultImage(start->text()))
            return;
        // The same category in the factory's core library.
        SimpleString rest("");
        // A path that already holds "Factory" is not sent to the factory library a second time.
        if (!libraryFolder_.isEmpty() && !contains(start->text(), "Factory")
            && pathAfterFolder(libraryFolder_.text(), start->text(), rest, 1)) {
            SimpleString factory(libraryFolder_.text());
            appendPathComponent(factory, "Factory");
            appendPathComponent(factory, "Core Library");
            if (!rest.isEmpty())
                appendPathComponent(factory, rest.text());
            if (findDefaultImage(factory.text()))
                return;
        }
    }
    // The existence test also stops a loop: loadImage sends a missing file back to this method.
    if (!defaultImagePath_.isEmpty() && pathExists(defaultImagePath_.text()))
        loadImage(defaultImagePath_.text(), true);
    else
        showEmptyImage();
}

// Without a default path, or when the file is missing, nothing changes and the earlier choice
// stays.
void PatchImageView::showEmptyImage()
{
    std::unique_ptr<SimpleString> folder(defaultImagePath_.isEmpty() ? nullptr
                                                                       : parentFolder(defaultImagePath_.text()));
    if (!folder)
        return;
    appendPathComponent(*folder, isLarge() ? "Empty_300.jpg" : "Empty_125.jpg");
    // Tested first because loadImage would answer a missing file with the default search, which
    // ends here again. The name already fits the size class, so no variants are tried.
    if (pathExists(folder->text()))
        loadImage(folder->text(), false);
}

void PatchImageView::clearPicture()
{
    // Only the availability goes: the path and the decoded pixels stay, and draw paints nothing
    // meanwhile.
    pictureAvailable_.store(false, std::memory_order_release);
    requestRedraw();
}

void PatchImageView::loadImageForEntry(LibraryItemRef* item, Index* index, int noFallback, int /*unused*/)
{
    if (!item) {
        showEmptyImage();
        return;
    }
    XmlElement entry, indexElement;
    // An entry the index holds uses the picture named after it: path "Bass" and name "Deep" give
    // Bass/Deep.jpg. If that file is missing, loadImage falls back to the defaults even when
    // noFallback is set.
    if (index && index->findEntry(*item, entry, indexElement, nullptr, 0, nullptr)) {
        SimpleString path("");
        {
            std::lock_guard<std::mutex> lock(item->mutex);
            path.assign(&item->path);
            path.append("/");
            path.append(item->name);
        }
        path.append(".jpg");
        loadImage(path.text(), true);
        return;
    }
    // noFallback counts only for an entry the index does not hold. An entry without a name, or
    // named "Empty" in whatever case, goes straight to the empty picture.
    if (!noFallback && !item->name.isEmpty() && item->name.compareNoCase("Empty") != 0) {
        SimpleString folder(item->path.text());
        showDefaultImageFor(folder.text());
        return;
    }
    showEmptyImage();
}

void PatchImageView::loadPatchImage(LibraryItemRef* item, Index* index, int noFallback, int unused,
                                    PartPictureSource* engine)
{
    // Works on a copy, since the engine's library and entry name replace those of the item and the
    // caller's item must keep its own.
    LibraryItemRef copy;
    copy.copyFrom(item);
    if (engine) {
        SimpleString library("");
        engine->getLibraryName(library);
        // An engine without a library leaves the copy as the item had it.
        if (!library.isEmpty()) {
            copy.library.assign(&library);
            SimpleString entry("");
            engine->getCurrentEntryName(entry);
            if (!entry.isEmpty()) {
                copy.setName(entry.text());
            } else {
                copy.setName("default");
                // For this library the file comes straight from the engine's images folder, with
                // one name in that path swapped for another, and the index is not asked.
                if (contains(library.text(), "Brastel")) {
                    SimpleString folder("");
                    engine->getImagesFolder(folder);
                    replaceAll(folder, "Halvora", "Brastel");
                    appendPathComponent(folder, "default part image.jpg");
                    loadImage(folder.text(), true);
                    return;
                }
            }
        }
    }
    loadImageForEntry(&copy, index, noFallback, unused);
}

// ---- decoding

void PatchImageView::decodePicture()
{
    // A copy lets the file be read and decoded without holding the state mutex, which the text
    // getters need.
    SimpleString path("");
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        path.assign(&picturePath_);
    }
    const std::uint32_t generation = generation_.load(std::memory_order_acquire);
    Image image(path.text());
    // Only three-band images are accepted; another band count is handled like a file that cannot
    // be read.
    if (image.pixels && image.width && image.height && image.bands == 3) {
        logMessage("Calling cPIP: Loading %dx%d Image: %s", int(image.width), int(image.height), path.text());
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            caption_.assign(&image.caption);
            byline_.assign(&image.byline);
        }
        picture_->fillFromRgb(image.pixels, int(image.width), int(image.height));
        // Counts finished fills, including those of a picture that was replaced by another choice
        // meanwhile.
        decodeCount_.fetch_add(1, std::memory_order_acq_rel);
        // Released here so that the source pixels do not stay in memory through the worker's
        // pause.
        image.release();
        // Pixels of a picture chosen before the latest choice are not shown.
        if (generation_.load(std::memory_order_acquire) == generation) {
            pictureAvailable_.store(true, std::memory_order_release);
            // Stored after the fill with release order, so a draw that reads true also sees the
            // pixels.
            decoded_.store(true, std::memory_order_release);
        }
        if (!synchronous_)
            std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerPauseMs));
        requestRedraw();
        return;
    }
    image.release();
    logMessage("PatchImageView: cannot decode the picture %s", path.text());
    if (generation_.load(std::memory_order_acquire) != generation)
        return;  // another picture was chosen meanwhile; it decodes next
    pictureAvailable_.store(false, std::memory_order_release);
    decoded_.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        byline_.assign("");
        caption_.assign("");
    }
    requestRedraw();
    // The fallbacks end at the empty picture: a broken default picture is replaced
    // by it, and a broken empty picture leaves the view blank instead of trying again.
    std::unique_ptr<SimpleString> name(lastPathComponent(path.text()));
    const char* fileName = name ? name->text() : path.text();
    if (std::strcmp(fileName, "Empty_300.jpg") == 0 || std::strcmp(fileName, "Empty_125.jpg") == 0)
        return;
    // A file name holding "default" is not answered with the general default again: a broken
    // default_land.jpg goes on to the empty picture, while a broken Deep.jpg gets the general
    // default first.
    if (!contains(fileName, "default") && !defaultImagePath_.isEmpty() && pathExists(defaultImagePath_.text()))
        loadImage(defaultImagePath_.text(), true);
    else
        showEmptyImage();
}

void PatchImageView::decodeJob(void* argument)
{
    auto* view = static_cast<PatchImageView*>(argument);
    JobRegistry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Until this test succeeds the pointer is only compared, as the view may be gone already.
        if (!r.live.count(view))
            return;
        ++r.running[view];
    }
    {
        std::lock_guard<std::recursive_mutex> lock(view->mutex_);
        view->decodePicture();
        // Lowered while the decode mutex is held, the same mutex under which draw tests the count
        // before it queues a job.
        view->pendingJobs_.store(std::max(0, view->pendingJobs_.load() - 1), std::memory_order_release);
    }
    // The draw that saw the mutex held queued nothing: it comes again.
    view->requestRedraw();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // From the moment the count is 0 and the mutex is free the destructor may go on, so the
        // view must not be touched after this block.
        --r.running[view];
        r.finished.notify_all();
    }
}

// ---- drawing

bool PatchImageView::isDirty() const
{
    // A worker asks for a redraw through the atomic flag alone and leaves the base view's dirty
    // state to the drawing thread.
    return ImageControl::isDirty() || redrawWanted_.load(std::memory_order_acquire);
}

void PatchImageView::draw(kit::DrawContext* context)
{
    // Cleared first, so a request that a worker raises during this draw survives and brings
    // another one.
    redrawWanted_.store(false, std::memory_order_release);
    if (!pictureAvailable_.load(std::memory_order_acquire)) {
        setDirty(false);
        return;
    }
    if (!decoded_.load(std::memory_order_acquire)) {
        if (synchronous_) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            // A picture that fails chooses its fallback, which is decoded here too.
            for (int i = 0; i < kEmptySearchAttempts && pictureAvailable_.load() && !decoded_.load(); ++i)
                decodePicture();
        } else {
            // Never waits: while a decode holds the mutex, its end marks the view again.
            std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
            // Needs both the free mutex and a count of 0, so repeated draws do not queue a second
            // job for the same view.
            if (lock.owns_lock() && pendingJobs_.load(std::memory_order_acquire) == 0) {
                // Raised before the job is handed over and taken back when the pool refuses it,
                // which lets a later draw try again.
                pendingJobs_.store(1, std::memory_order_release);
                if (!ThreadPool::addJob(this, &PatchImageView::decodeJob, 0, kGeneralPurposeSubPool, false, true))
                    pendingJobs_.store(0, std::memory_order_release);
            }
            // The view can count as clean now because the job raises the redraw flag when it ends.
            setDirty(false);
            return;
        }
        // Reached after the synchronous attempts: when all of them failed, nothing is painted.
        if (!decoded_.load(std::memory_order_acquire) || !pictureAvailable_.load(std::memory_order_acquire)) {
            setDirty(false);
            return;
        }
    }
    if (getBitmap() != picture_)
        ImageControl::setBitmap(picture_);
    ImageControl::draw(context);
}

void PatchImageView::getPicturePath(SimpleString& out) const
{
    // A worker may be assigning these texts, so each getter copies under the state mutex instead
    // of returning a reference.
    std::lock_guard<std::mutex> lock(stateMutex_);
    out.assign(&picturePath_);
}

void PatchImageView::getByline(SimpleString& out) const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    out.assign(&byline_);
}

void PatchImageView::getCaption(SimpleString& out) const
{
    // A failed decode of the current choice empties the caption and the byline, so an empty text
    // is a normal answer.
    std::lock_guard<std::mutex> lock(stateMutex_);
    out.assign(&caption_);
}
