/*
 * Notices gather here under one mutex until a reader takes them, while the audio thread goes
 * through a ring queue that needs no lock. Its posts become visible only once drainAudioNotices
 * replays them through postText and postValue, so something must call that regularly. Texts are
 * kept per slot, but the value and its number are one pair shared by the whole board. The pending
 * message has its own text and flag, apart from the slots.
 */
#include "NoticeBoard.h"

#include <cstring>

NoticeBoard::NoticeBoard()
{
    for (auto& flag : pending_)
        flag.store(0, std::memory_order_relaxed);
    std::memset(queue_, 0, sizeof queue_);
}

NoticeBoard::~NoticeBoard() = default;

void NoticeBoard::postText(const char* text, int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    texts_[slot].assign(text ? text : "");
    // The flag goes up after the text is in place, because isPending reads it without the mutex.
    pending_[slot].store(1, std::memory_order_release);
}

void NoticeBoard::postValue(void* value, int slot, float number)
{
    if (slot < 0 || slot >= kSlots)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    // A value post to another slot replaces this pair too; the slot's text stays as it was.
    value_ = value;
    number_ = number;
    pending_[slot].store(1, std::memory_order_release);
}

bool NoticeBoard::postTextFromAudioThread(const char* text, int slot)
{
    return queueFromAudioThread(text, slot, 0, nullptr, 0.0f);
}

bool NoticeBoard::postValueFromAudioThread(void* value, int slot, float number)
{
    return queueFromAudioThread(nullptr, slot, 1, value, number);
}

bool NoticeBoard::queueFromAudioThread(const char* text, int slot, int isValue, void* value, float number)
{
    if (slot < 0 || slot >= kSlots)
        return false;
    // One try without spinning: a second poster gives up at once, so the audio thread never waits.
    if (producing_.test_and_set(std::memory_order_acquire))
        return false;
    const uint32_t head = head_.load(std::memory_order_relaxed);
    const uint32_t tail = tail_.load(std::memory_order_acquire);
    bool queued = false;
    // Both counters run freely and wrap, and their unsigned difference is the fill. With head 18
    // and tail 3, 15 entries wait and the new one goes to place 18 % 16 = 2.
    if (head - tail < uint32_t(kQueueLength)) {
        QueuedNotice& entry = queue_[head % kQueueLength];
        entry.slot = slot;
        entry.isValue = isValue;
        entry.value = value;
        entry.number = number;
        const char* source = text ? text : "";
        size_t n = std::strlen(source);
        if (n >= sizeof entry.text)
            n = sizeof entry.text - 1;
        std::memcpy(entry.text, source, n);
        entry.text[n] = 0;
        // The release store publishes the filled entry; moving head earlier would let the drainer
        // read a half-written one.
        head_.store(head + 1, std::memory_order_release);
        queued = true;
    }
    producing_.clear(std::memory_order_release);
    return queued;
}

int NoticeBoard::drainAudioNotices()
{
    std::lock_guard<std::mutex> drainGuard(drainMutex_);
    int moved = 0;
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    // Head is read anew on each pass, so notices queued during the drain are moved as well.
    while (tail != head_.load(std::memory_order_acquire)) {
        const QueuedNotice& entry = queue_[tail % kQueueLength];
        if (entry.isValue)
            postValue(entry.value, entry.slot, entry.number);
        else
            postText(entry.text, entry.slot);
        ++tail;
        // Only now may the producer reuse the place, since the post above has finished with the
        // entry.
        tail_.store(tail, std::memory_order_release);
        ++moved;
    }
    return moved;
}

void NoticeBoard::clearNotices()
{
    // Entries still in the audio queue are untouched and reach the board at the next drain.
    std::lock_guard<std::mutex> guard(mutex_);
    for (int s = 0; s < kSlots; ++s)
        texts_[s].assign("");
    for (auto& flag : pending_)
        flag.store(0, std::memory_order_relaxed);
    value_ = nullptr;
    number_ = -1.0f;
    pendingMessage_.assign("");
    pendingMessageSet_.store(false, std::memory_order_release);
}

bool NoticeBoard::isPending(int slot) const
{
    return slot >= 0 && slot < kSlots && pending_[slot].load(std::memory_order_acquire) != 0;
}

void NoticeBoard::getNoticeText(int slot, SimpleString& out) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    out.assign(slot >= 0 && slot < kSlots ? texts_[slot].text() : "");
}

bool NoticeBoard::takeNotice(int slot, SimpleString& out)
{
    if (slot < 0 || slot >= kSlots)
        return false;
    std::lock_guard<std::mutex> guard(mutex_);
    // Swapping the flag under the mutex lets just one caller take each post. The text remains
    // readable through getNoticeText.
    if (!pending_[slot].exchange(0, std::memory_order_acq_rel))
        return false;
    out.assign(texts_[slot].text());
    return true;
}

void* NoticeBoard::noticeValue() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return value_;
}

float NoticeBoard::noticeNumber() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return number_;
}

void NoticeBoard::setPendingMessage(const char* text)
{
    std::lock_guard<std::mutex> guard(mutex_);
    pendingMessage_.assign(text ? text : "");
    // A null or empty text withdraws a waiting message.
    pendingMessageSet_.store(pendingMessage_.length() > 0, std::memory_order_release);
}

bool NoticeBoard::takePendingMessage(SimpleString& out)
{
    if (!pendingMessageSet_.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(mutex_);
    // Checked again under the mutex, as another taker may have emptied it since the flag was read.
    if (pendingMessage_.length() == 0)
        return false;
    out.assign(pendingMessage_.text());
    pendingMessage_.assign("");
    pendingMessageSet_.store(false, std::memory_order_release);
    return true;
}
