/*
 * Carries values from the threads that set them to the editor's controls on the idle call, and
 * opens, sizes and closes the window around those controls. setParameter, hookValue and some
 * control tags go through queueUpdate into a fixed table of atomic entries; idleUpdate empties the
 * table in applyQueuedParameters, then runs the value display, follows the zoom and lets the frame
 * paint. With a top pane, idle reaches that body through the timer that afterOpen registers, so
 * openFrame has to be followed by afterOpen. close removes the timer and the value hook but keeps
 * the frame for the next openFrame.
 */
#include "PluginEditorBase.h"

#include "PooledStringList.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "EditorFrame.h"
#include "FileDrag.h"
#include "FileOperations.h"
#include "KitTypes.h"
#include "LibraryVersions.h"
#include "MainDisplay.h"
#include "PooledStringList.h"
#include "PreferenceStore.h"
#include "SimpleString.h"
#include "VstEngineAdaptor.h"
#include "X11Host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The three kinds of queued value share one 64-bit word.
std::uint64_t packFloat(float f)
{
    // memcpy moves the bit pattern without breaking the aliasing rules. The bits fill the low half
    // of the word and the high half is zero: 0.5f becomes 0x3F000000, and 0.0f becomes 0, which
    // read as a pointer is null.
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float unpackFloat(std::uint64_t word)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(word);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A slot being filled: its key is written only once its value is in place,
// so the idle body never reads a value that belongs to an earlier key.
constexpr std::int32_t kClaimedKey = -23598;

} // namespace

void setFrameOption(kit::Frame* frame, bool on)
{
    // The attribute is a flag held as a pointer: the frame's own address stands for on because it
    // is not null, and frameOption tests only for null.
    if (frame)
        frame->setAttributePointer(kFrameOptionAttribute, on ? frame : nullptr);
}

bool frameOption(const kit::Frame* frame)
{
    return frame && frame->getAttributePointer(kFrameOptionAttribute) != nullptr;
}

PluginEditorBase::PluginEditorBase(VstEngineAdaptor* effect, int width, int height) : effect_(effect)
{
    setFileDragEnabled(1);
    rect_.top = 0;
    rect_.left = 0;
    rect_.bottom = static_cast<std::int16_t>(height);
    rect_.right = static_cast<std::int16_t>(width);
    clearUpdateQueue();
}

PluginEditorBase::~PluginEditorBase()
{
    // The views free many short texts at once; they go back to the heap, not
    // into the process-wide pool of recycled strings.
    stringRecyclingEnabled.store(false);
    if (topPane_)
        topPane_->editorClosing();
    // The timer and the value hook both hold a pointer to this object, so they go before the pane,
    // window and frame they would reach are freed.
    timerList()->removeTimer(idleTimer);
    if (hookRegistered_) {
        if (DadudOzuduv* master = engine())
            master->removeValueHook(this);
        hookRegistered_ = false;
    }
    if (window_)
        window_->close();
    topPane_.reset();
    window_.reset();
    if (frame_)
        frame_->forget();
    frame_ = nullptr;
    // Gives up the reference content_ has held since openFrame; the frame's own was added there
    // with remember.
    if (content_)
        content_->forget();
    content_ = nullptr;
    stringRecyclingEnabled.store(true);
}

// ---------------------------------------------------------------------------
// The host's requests

bool PluginEditorBase::getRect(VstEditorRect** rect)
{
    if (!rect)
        return false;
    if (!frame_) {
        // Before the first open the host already sizes its window from this answer:
        // the size the open will take, the stored magnification included.
        float scale = defaultScale();
        SimpleString stored;
        if (readPreferenceString("General", "Scale", stored, nullptr)) {
            // atof gives 0 for text that is not a number, so such an entry falls outside the range
            // and the default scale stays.
            const float s = static_cast<float>(std::atof(stored.text()));
            if (s > 0.4f && s < 3.0f)
                scale = s;
        }
        const int width = rect_.right - rect_.left;
        const int height = rect_.bottom - rect_.top;
        // With a base height of 600 and a stored 1.5 the window would be 900 high; on a display of
        // 900 the limit is 850, so the default scale is answered. setScale applies the same limit
        // when the window opens.
        if (static_cast<int>(static_cast<float>(height) * scale) >= kit::mainDisplayHeight() - 50)
            scale = defaultScale();
        if (scale < 0.999f || scale > 1.001f) {
            // The host receives a pointer, so the answer needs a member that outlives the call.
            // Magnifying rect_ itself would compound the scale on a repeated request.
            unopenedRect_ = rect_;
            unopenedRect_.right = static_cast<std::int16_t>(rect_.left + static_cast<int>(static_cast<float>(width) * scale));
            unopenedRect_.bottom = static_cast<std::int16_t>(rect_.top + static_cast<int>(static_cast<float>(height) * scale));
            *rect = &unopenedRect_;
            return true;
        }
    }
    *rect = &rect_;
    return true;
}

bool PluginEditorBase::open(void*) { return false; }

void PluginEditorBase::close()
{
    // While this is set idleUpdate returns at once, so a tick that arrives during the teardown
    // touches neither the pane nor the window.
    closing_ = 1;
    if (topPane_)
        topPane_->editorClosing();
    open_ = 0;
    timerList()->removeTimer(idleTimer);
    shownParameter_.store(-1);
    displayCountdown_.store(0);
    if (hookRegistered_) {
        if (DadudOzuduv* master = engine())
            master->removeValueHook(this);
        hookRegistered_ = false;
    }
    if (window_)
        window_->close();
    closing_ = 0;
}

void PluginEditorBase::idle()
{
    // The timer runs the body at its own interval, however often the host calls. Without a pane
    // the body is called directly, and applyQueuedParameters then leaves the queue alone.
    if (topPane_)
        tickTimers();
    else
        idleUpdate();
}

void PluginEditorBase::setParameter(int index, float value)
{
    if (topPane_)
        queueUpdate(index, nullptr, -1, value);
    refreshHook();
}

VstIntPtr PluginEditorBase::onWheel(float distance)
{
    if (!frame_)
        return 0;
    const kit::Point centre(frame_->getWidth() / 2, frame_->getHeight() / 2);
    return frame_->onWheel(centre, distance, 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The editor's own operations

void PluginEditorBase::setParameterWithDisplay(int index, float value)
{
    setParameter(index, value);
    int idle = 0;
    // Starts a display only when none is running, so in a burst of changes the first parameter
    // stays shown unless controlTouched takes over. From 8, idleUpdate shows the text at 7, 6, 5
    // and 4 and then ends the display.
    if (displayCountdown_.compare_exchange_strong(idle, 8))
        shownParameter_.store(index);
}

bool PluginEditorBase::onKeyDown(kit::KeyCode& key)
{
    return topPane_ ? topPane_->onKey(key, true) : false;
}

void PluginEditorBase::valueChanged(kit::DrawContext*, kit::Control* control)
{
    if (!control)
        return;
    const std::int32_t tag = control->getTag();
    if (tag >= 0)
        return;  // the subclass's
    switch (tag) {
    case -12:
        // Only the list's address is queued. A control without the attribute queues 0.0f instead,
        // whose word of 0 reads back as a null list and applies nothing.
        queueUpdate(-12, control->getAttributePointer(kParameterListAttribute), -1, 0.0f);
        return;
    case -11:
    case -10:
    case -9:
    case -8:
        return;
    case -7:
        secondRedraw_ = 1;
        return;
    case -6:
        if (frame_)
            frame_->invalid();
        return;
    case -5:
        queueUpdate(-5, nullptr, -1, 0.0f);
        return;
    case -15:
        setFrameOption(frame_, control->getValue() > 0.0f);
        return;
    default:
        if (tag < -100 && topPane_)
            topPane_->specialValue(tag, control->getValue());
        return;
    }
}

void PluginEditorBase::setBaseSize(int width, int height, int verticalOffset)
{
    baseWidth_ = width;
    baseHeight_ = height;
    baseOffset_ = verticalOffset;
    applySize();
}

bool PluginEditorBase::setScale(int ask, float scale)
{
    if (!frame_)
        return false;
    // A zoomed height at or above the display height less 50 is refused and changes nothing.
    // Otherwise the shared zoom has to be set before applySize, which reads it, and scale_ is set
    // with it so that idleUpdate sees no difference. The text written here is what getRect and
    // openFrame read back.
    if (static_cast<int>(static_cast<float>(baseHeight_) * scale) < kit::mainDisplayHeight() - 50) {
        kit::guiScale = scale;
        scale_ = scale;
        applySize();
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(scale));
        writePreferenceString("General", "Scale", text, true);
        return true;
    }
    if (ask) {
        AlertReporter reporter;
        reporter.showAlert("Notice", "Magnification cannot exceed the size of the monitor");
    }
    return false;
}

void PluginEditorBase::applySize()
{
    // The offset narrows the width only. A base of 1000 by 600 with offset 0 and zoom 1.5 gives
    // 1500 by 900; fractions are cut off. rect_ is set before the host is asked to resize, because
    // the request is computed from it.
    int width = baseWidth_ - baseOffset_;
    int height = baseHeight_;
    const float zoom = kit::guiScale;
    if (zoom < 0.999f || zoom > 1.001f) {
        width = static_cast<int>(static_cast<float>(width) * zoom);
        height = static_cast<int>(static_cast<float>(height) * zoom);
    }
    setRect(0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height);
    if (window_ && window_->isOpen())
        window_->updateSize();
    if (effect_)
        effect_->sizeWindow(rect_.right - rect_.left, rect_.bottom - rect_.top);
}

void PluginEditorBase::setRect(int left, int top, int right, int bottom)
{
    // The arguments are window units, narrowed to the 16 bits of the rectangle's fields. The
    // frame's size below comes from the base fields instead, so those must be set first, as
    // setBaseSize does.
    rect_.left = static_cast<std::int16_t>(left);
    rect_.top = static_cast<std::int16_t>(top);
    rect_.right = static_cast<std::int16_t>(right);
    rect_.bottom = static_cast<std::int16_t>(bottom);
    if (frame_) {
        // The frame keeps its size in frame units; the window is that times the zoom.
        frame_->setViewSize(kit::Rect(0, 0, baseWidth_ - baseOffset_, baseHeight_));
        frame_->invalid();
    }
}

int PluginEditorBase::openFrame(void* parentWindow, const VstEditorRect& rect)
{
    shownParameter_.store(-1);
    displayCountdown_.store(0);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (!content_)
        content_ = new kit::View(kit::Rect(0, 0, width, height));
    // On a second opening close ends the earlier session's timer, hook and window, and the same
    // frame is used again with its views.
    if (frame_) {
        close();
    } else {
        frame_ = new EditorFrame(kit::Rect(0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top), parentWindow,
                                 this);
        frame_->setEditListener(this);
    }
    if (frame_->getNbViews() == 0) {
        // The added reference is for the frame, so that content_ keeps one of its own until the
        // destructor.
        content_->remember();
        frame_->addView(content_);
    }
    if (parentWindow) {
        window_.reset(new kit::X11Host);
        window_->open(frame_, reinterpret_cast<unsigned long>(parentWindow));
    }
    setBaseSize(width, height, 0);
    if (DadudOzuduv* master = engine())
        master->ensureInitialState(0);
    SimpleString stored;
    if (readPreferenceString("General", "Scale", stored, nullptr)) {
        const float s = static_cast<float>(std::atof(stored.text()));
        // The stored scale is tried without a message; if it is out of range, or setScale refuses
        // it as too high for this display, the default scale is tried below.
        if (s > 0.4f && s < 3.0f && setScale(0, s))
            return 1;
    }
    setScale(0, defaultScale());
    return 1;
}

void PluginEditorBase::afterOpen()
{
    // Removing the timer first keeps a repeated call from registering it twice.
    timerList()->removeTimer(idleTimer);
    timerList()->addTimer(idleTimer, this, kIdleIntervalMs, 1);
    refreshHook();
    if (frame_)
        frame_->invalid();
    // idleUpdate invalidates the whole frame on its next three passes that find a window.
    redrawCountdown_ = 3;
    // Without an engine the flag stays false, so the next opening tries again; with the hook in
    // place a repeated call does not add it twice.
    if (!hookRegistered_) {
        if (DadudOzuduv* master = engine()) {
            master->addValueHook(this);
            hookRegistered_ = true;
        }
    }
    open_ = 1;
    if (!noticesShown_) {
        handleNotice(libraryCheck());
        noticesShown_ = 1;
    }
}

DadudOzuduv* PluginEditorBase::engine() { return effect_ ? effect_->getEngine() : nullptr; }

int PluginEditorBase::libraryCheck()
{
    DadudOzuduv* master = engine();
    if (!master)
        return 0;
    SimpleString name, version;
    master->getProductInfo(&name, &version, nullptr, nullptr, nullptr);
    int major = 0, minor = 0, patch = 0;
    parseVersionNumbers(&version, &major, &minor, &patch);
    LibraryVersionList records;
    if (!master->listFactoryLibraries(records, 0) || records.count() == 0)
        return 0;
    for (int i = 0; i < records.count(); ++i) {
        const LibraryVersionRecord& record = records.recordAt(i);
        // Only major and minor count: for product 2.3.0 a library of 2.4 or 3.0 gives 2, while one
        // of 2.3.9 fits. The first library that is too new settles the answer.
        if (record.major > major || (record.major == major && record.minor > minor))
            return 2;
    }
    return 1;
}

void PluginEditorBase::handleNotice(int checkResult)
{
    DadudOzuduv* master = engine();
    // libraryCheck also answers 0 when there is no engine, so the engine is tested here and that
    // case shows no message.
    if (!master || checkResult == 1)
        return;
    SimpleString name, version, folder;
    master->getProductInfo(&name, &version, nullptr, nullptr, nullptr);
    int major = 0, minor = 0, patch = 0;
    parseVersionNumbers(&version, &major, &minor, &patch);
    char text[1024];
    if (checkResult == 0) {
        master->getDataFolder(folder);
        if (isWritableLocation(folder.text()))
            std::snprintf(text, sizeof text,
                          "Data properties file not found for %s.  A possible explanation is that the installation "
                          "was not completed properly (%s patch data needs to be upgraded to version %d; review "
                          "installation procedure and install the version %d data).",
                          name.text(), name.text(), major, major);
        else
            std::snprintf(text, sizeof text, "Unable to access plugin folder at %s.  Check folder permissions.",
                          folder.text());
    } else {
        std::snprintf(text, sizeof text,
                      "This patch library requires a newer version of %s.  Visit the Quillmont web site to check for "
                      "updates.",
                      name.text());
    }
    AlertReporter reporter;
    reporter.showAlert("Notice", text);
}

void PluginEditorBase::controlValueByTag(std::int32_t tag, float value, std::int32_t index)
{
    if (topPane_)
        topPane_->setControlValue(tag, value, index);
}

void PluginEditorBase::controlTouched(kit::Control* control)
{
    if (!control)
        return;
    // Replaces a running display, unlike setParameterWithDisplay. A count of 2 gives two showings
    // without emphasis. A negative tag is stored as well, but idleUpdate shows no text for it.
    shownParameter_.store(control->getTag());
    displayCountdown_.store(2);
}

// ---------------------------------------------------------------------------
// The update queue

void PluginEditorBase::queueUpdate(std::int32_t key, void* pointer, std::int32_t integer, float number)
{
    if (!topPane_)
        return;
    std::uint64_t word;
    // A non-null pointer goes before the integer and the integer before the number, so a caller
    // that means the float passes null and -1. The word carries no type; applyQueuedParameters
    // chooses the decoding by key.
    if (pointer)
        word = reinterpret_cast<std::uintptr_t>(pointer);
    else if (integer >= 0)
        word = static_cast<std::uint32_t>(integer);
    else
        word = packFloat(number);
    // An entry's value is written only by the thread that holds the entry as
    // claimed: the key is swapped for the claim mark first, so the idle body
    // cannot empty it and another key cannot take it while the value goes in.
    // The last entry holding the key takes the new value, because the idle body
    // applies entries in order and a later duplicate would win over it. When the
    // claim fails (the idle body took the entry meanwhile, or another thread holds
    // it) the value goes into a fresh entry below.
    // Entries at and beyond the high-water mark have never been taken, so the
    // search for a key stops there.
    const int used = key == kQueuedWorkKey ? 0 : used_.load(std::memory_order_acquire);
    // For queued work the search range is 0, so nothing is found and the post goes on to a fresh
    // entry.
    int found = -1;
    for (int i = 0; i < used; ++i)
        if (queue_[i].key.load(std::memory_order_acquire) == key)
            found = i;
    if (found >= 0) {
        Entry& e = queue_[found];
        std::int32_t expected = key;
        if (e.key.compare_exchange_strong(expected, kClaimedKey, std::memory_order_acq_rel)) {
            e.value.store(word, std::memory_order_relaxed);
            // The release store publishes the value along with the key. Were the key stored first,
            // the idle body could read the value that was there before.
            e.key.store(key, std::memory_order_release);
            return;
        }
    }
    for (int i = 0; i < kQueueSize; ++i) {
        Entry& e = queue_[i];
        std::int32_t empty = kEmptyKey;
        // The plain load passes over occupied entries cheaply; the exchange decides which of
        // several threads gets a free one.
        if (e.key.load(std::memory_order_relaxed) != kEmptyKey ||
            !e.key.compare_exchange_strong(empty, kClaimedKey, std::memory_order_acq_rel))
            continue;
        e.value.store(word, std::memory_order_relaxed);
        // Lifts the mark to i + 1 and does not lower it: taking entry 4 turns a mark of 3 into 5
        // and leaves a mark of 9 alone. A failed exchange reloads mark, so the loop ends once
        // another thread has raised it far enough. This comes before the key is published, so a
        // live key lies below the mark, where the searches look.
        int mark = used_.load(std::memory_order_relaxed);
        while (mark < i + 1 && !used_.compare_exchange_weak(mark, i + 1, std::memory_order_acq_rel)) {
        }
        e.key.store(key, std::memory_order_release);
        return;
    }
    // With every entry taken a parameter's value is dropped, and the flag makes the next
    // applyQueuedParameters refresh everything instead.
    overflow_.store(true, std::memory_order_release);
}

void PluginEditorBase::withdrawWork(const QueuedWork* work)
{
    const std::uint64_t word = reinterpret_cast<std::uintptr_t>(work);
    const int used = used_.load(std::memory_order_acquire);
    // The loop does not stop at a match, because the same work may have been posted more than
    // once.
    for (int i = 0; i < used; ++i) {
        Entry& e = queue_[i];
        // The value is compared while the entry is held, so that an entry the idle
        // body emptied and another post took meanwhile is left alone.
        std::int32_t key = kQueuedWorkKey;
        if (!e.key.compare_exchange_strong(key, kClaimedKey, std::memory_order_acq_rel))
            continue;
        const bool same = e.value.load(std::memory_order_relaxed) == word;
        e.key.store(same ? kEmptyKey : kQueuedWorkKey, std::memory_order_release);
    }
}

void PluginEditorBase::clearUpdateQueue()
{
    // Entries are overwritten without being claimed, so no other thread may be posting meanwhile.
    for (Entry& e : queue_) {
        e.key.store(kEmptyKey, std::memory_order_relaxed);
        e.value.store(0, std::memory_order_relaxed);
    }
    used_.store(0, std::memory_order_release);
}

void PluginEditorBase::applyQueuedParameters()
{
    if (!topPane_)
        return;
    // The exchange clears the flag before the refresh, so an overflow during the refresh sets it
    // again for the next call.
    if (overflow_.exchange(false, std::memory_order_acq_rel)) {
        refresh(-1, 0, -1);
        if (effect_)
            effect_->requestDisplayUpdate();
    }
    const int used = used_.load(std::memory_order_acquire);
    for (int i = 0; i < used; ++i) {
        Entry& e = queue_[i];
        std::int32_t key = e.key.load(std::memory_order_acquire);
        if (key == kEmptyKey || key == kClaimedKey)
            continue;
        // The value is read while the entry is held: once it is empty, another key
        // may take it and write its own value.
        if (!e.key.compare_exchange_strong(key, kClaimedKey, std::memory_order_acq_rel))
            continue;
        const std::uint64_t word = e.value.load(std::memory_order_relaxed);
        // The entry is free before its action runs, so a handler that queues an update itself can
        // already use it.
        e.key.store(kEmptyKey, std::memory_order_release);
        if (key >= 0) {
            controlValueByTag(key, unpackFloat(word), key);
            continue;
        }
        const std::int32_t integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
        switch (key) {
        case -12: {
            const IntArray* list = reinterpret_cast<const IntArray*>(static_cast<std::uintptr_t>(word));
            batchHook(1);
            DadudOzuduv* master = engine();
            // The list names only the indexes; the values are read from the engine now, so the
            // controls get the current ones. The two batchHook calls bracket the whole run.
            for (int i = 0; list && master && i < list->count(); ++i) {
                const int index = list->at(i);
                if (topPane_)
                    topPane_->setControlValue(index, master->getParameter(index), index);
            }
            batchHook(0);
            continue;
        }
        case kQueuedWorkKey:
            if (auto* work = reinterpret_cast<QueuedWork*>(static_cast<std::uintptr_t>(word)))
                work->runQueuedWork();
            continue;
        case -5:
            refresh(-1, 0, -1);
            break;
        case -3:
            // One integer carries two arguments of refresh: 250 gives 250 % 123 = 4 and 250 / 123
            // = 2, hence refresh(4, 0, 2). A negative one is ignored.
            if (integer < 0)
                continue;
            refresh(integer % 123, 0, integer / 123);
            break;
        case -2:
            refresh(integer, 0, -1);
            break;
        default:
            continue;
        }
        // Only the keys that called refresh get here; the other cases continue past the request to
        // the host.
        if (effect_)
            effect_->requestDisplayUpdate();
    }
}

float PluginEditorBase::hookValue(int index, RhEngine*, float value)
{
    // The hook only watches the change: the value goes back to the caller unaltered.
    setParameterWithDisplay(index, value);
    return value;
}

// ---------------------------------------------------------------------------
// Idle

void PluginEditorBase::idleTimer(void* editor) { static_cast<PluginEditorBase*>(editor)->idleUpdate(); }

void PluginEditorBase::idleUpdate()
{
    // A call that arrives while an earlier one is still running returns at once, so the steps
    // below do not nest.
    if (busy_ || closing_)
        return;
    busy_ = 1;
    const auto began = std::chrono::steady_clock::now();
    applyQueuedParameters();
    if (topPane_) {
        int countdown = displayCountdown_.load();
        if (countdown > 0) {
            // A display started at 8 ends here, while one started at 2 is already below this test
            // and runs down to 0. The last argument of showValue is true while the new count is
            // above 2, so the long display is emphasised and the short one is not.
            if (countdown == 4) {
                displayCountdown_.store(0);
            } else {
                displayCountdown_.store(countdown - 1);
                const int p = shownParameter_.load();
                DadudOzuduv* master = engine();
                if (p >= 0 && master) {
                    char text[64];
                    master->getParameterDisplay(p, text, sizeof text, kCurrentValueMarker);
                    const bool learned = master->findLearn(p, -1, -1, -1, -1, nullptr, 0, 0) != nullptr;
                    topPane_->showValue(p, text, learned, countdown - 1 > 2);
                }
            }
            refreshHook();
        }
        // The zoom is shared, so it may have been changed outside this editor. Once setScale
        // accepts the new value scale_ equals it and later passes skip this step.
        if (kit::guiScale != scale_)
            setScale(1, kit::guiScale);
        if (topPane_->idleQuery())
            refreshHook();
    }
    if (redrawCountdown_ > 0 && window_) {
        if (frame_)
            frame_->invalid();
        refreshHook();
        --redrawCountdown_;
    }
    // Work before the drawing that took half the call's share already (a part's
    // refresh) leaves the drawing to the next call, which draws whatever it did: the
    // two together made one long call.
    const double share = idleShareMs();
    // With a share of 8 ms, 5 ms of earlier work reaches the half of 4 ms and the drawing is put
    // off. drewLastCall_ is then false, so the next call draws whatever its work took, and two
    // calls in a row cannot both skip it.
    const bool drawLater =
        share > 0.0 && drewLastCall_ &&
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count() >= share / 2;
    drewLastCall_ = !drawLater;
    const int painted = frame_ && !drawLater ? frame_->idle() : 0;
    if (window_ && window_->isOpen())
        window_->idle();
    // This follows the drawing on purpose: the frame invalidated here is painted by a later idle
    // call, which gives tag -7 a redraw after the current one.
    if (secondRedraw_ > 0) {
        if (frame_)
            frame_->invalid();
        refreshHook();
        --secondRedraw_;
    }
    afterIdleDrawing(painted,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    busy_ = 0;
}

// ---------------------------------------------------------------------------
// Edit gestures

void PluginEditorBase::beginEdit(std::int32_t tag)
{
    // Gestures are counted, so they may overlap: after two begins and one end the count is 1 and
    // isInEditGesture still answers true.
    gestures_.fetch_add(1, std::memory_order_relaxed);
    if (effect_)
        effect_->beginEdit(tag);
}

void PluginEditorBase::endEdit(std::int32_t tag)
{
    // An end without a begin leaves the count at 0, since a negative count would hide the next
    // gesture; the host is told of the end in either case.
    if (gestures_.load(std::memory_order_relaxed) > 0)
        gestures_.fetch_sub(1, std::memory_order_relaxed);
    if (effect_)
        effect_->endEdit(tag);
}
