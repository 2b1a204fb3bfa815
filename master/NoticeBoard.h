#pragma once
// The notice board: texts that any code leaves for the editor to show, in
// seven slots (0 information, 1 failures and results that need attention,
// 3 the end of a sound-source load), each with a pending flag that stays up
// until the editor takes the notice; a later post to a slot replaces its text.
// A value notice carries a pointer-sized payload and a number instead.
//
// Threads: the editor, background jobs and the audio thread all post. Posts
// from any thread but the audio thread copy the text under the board's mutex;
// the audio thread (the MIDI path) must not wait or allocate, so it copies its
// text into a preallocated queue that the main thread moves onto the board
// (drainAudioNotices). Readers take the mutex too, so no text is ever seen
// half-written.
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class NoticeBoard {
public:
    static constexpr int kSlots = 7;
    // Longest text the audio thread's queue keeps (longer ones are cut).
    static constexpr int kQueuedTextBytes = 256;
    static constexpr int kQueueLength = 16;

    NoticeBoard();
    virtual ~NoticeBoard();
    NoticeBoard(const NoticeBoard&) = delete;
    NoticeBoard& operator=(const NoticeBoard&) = delete;

    // Copies the text into the slot and raises its pending flag. A slot
    // outside 0 .. 6 is ignored. Any thread but the audio thread.
    virtual void postText(const char* text, int slot);
    // Stores the payload and the number and raises the slot's pending flag.
    virtual void postValue(void* value, int slot, float number);

    // The audio thread's post: no lock, no allocation. False when the queue
    // is full or another audio-side poster holds it (the notice is dropped).
    bool postTextFromAudioThread(const char* text, int slot);
    // The same for a value notice.
    bool postValueFromAudioThread(void* value, int slot, float number);
    // Moves every queued audio-thread notice onto the board, in order; the
    // number moved. Main thread.
    int drainAudioNotices();

    // Empties every slot and flag; the number goes back to -1.
    void clearNotices();
    bool isPending(int slot) const;
    // The slot's text (pending or not); "" outside the slots.
    void getNoticeText(int slot, SimpleString& out) const;
    // The editor's take: true with the text when the slot was pending, and
    // the flag goes down.
    bool takeNotice(int slot, SimpleString& out);
    void* noticeValue() const;
    float noticeNumber() const;

    // ---- the pending message: a failure text any thread but the audio
    // thread may leave for the editor (a later one replaces it); the editor's
    // idle moves it to slot 1 and empties it. Guarded by the board's mutex,
    // so a text being left is never taken half-written.
    void setPendingMessage(const char* text);
    // True with the text when a non-empty one was waiting; it is emptied.
    bool takePendingMessage(SimpleString& out);
    bool hasPendingMessage() const { return pendingMessageSet_.load(std::memory_order_acquire); }

private:
    struct QueuedNotice {
        int32_t slot;
        int32_t isValue;
        void* value;
        float number;
        char text[kQueuedTextBytes];
    };

    mutable std::mutex mutex_;
    std::atomic<uint8_t> pending_[8];
    SimpleString texts_[kSlots];
    void* value_ = nullptr;
    float number_ = -1.0f;

    QueuedNotice queue_[kQueueLength];
    std::atomic<uint32_t> head_{0};  // next to write (producer)
    std::atomic<uint32_t> tail_{0};  // next to read (consumer)
    std::atomic_flag producing_ = ATOMIC_FLAG_INIT;
    bool queueFromAudioThread(const char* text, int slot, int isValue, void* value, float number);
    std::mutex drainMutex_;  // one drainer at a time

    // The pending message (guarded by mutex_); the flag lets the idle skip
    // the mutex while nothing waits.
    SimpleString pendingMessage_;
    std::atomic<bool> pendingMessageSet_{false};
};
