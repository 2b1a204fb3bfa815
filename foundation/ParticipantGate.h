#pragma once
// A meeting point for a changing set of threads in a multi-threaded render pass.
//
// While the gate is open, threads join and get a participant id (0..999).
// Once it is closed, each participant arrives; an arrival waits until the token
// is freed (by the last arrival, by a close after every participant arrived,
// or by a cancel) or until every joined participant has arrived. Waiting
// participants leave one after another, each taking and freeing the token. A
// cancel frees everybody at once, and their arrivals then answer false.
//
// The waits poll every millisecond; no mutex is held while waiting.
#include "IntArray.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class ParticipantGate {
public:
    static const int kMaxParticipants = 1000;

    ParticipantGate();
    ~ParticipantGate();
    ParticipantGate(const ParticipantGate&) = delete;
    ParticipantGate& operator=(const ParticipantGate&) = delete;

    // Empties the participants, opens the gate and takes the token; true.
    bool reset();
    // The smallest free id; false when closed or all ids are in use.
    bool join(int* id);
    // Removes the first equal id; false when absent.
    bool leave(int id);
    // The same for callers that already hold the state mutex.
    bool leaveUnlocked(int id);
    // No more joins; frees the token when everybody has already arrived.
    // True unless cancelled.
    bool close();
    // Frees every waiter; their arrivals answer false. True.
    bool cancel();
    // See above; true unless cancelled.
    bool arrive(int id);

    int participantCount();
    bool isOpen();
    bool isCancelled() const { return cancelled.load(std::memory_order_acquire) != 0; }
    bool tokenHeld() const { return token.load(std::memory_order_acquire) != 0; }
    int arrivalCount() const { return static_cast<int>(arrivals.load(std::memory_order_acquire)); }

    std::mutex stateMutex;  // guards ids, open and arrivals

private:
    bool tryTakeToken();

    IntArray ids;
    bool idInUse[kMaxParticipants] = {};  // mirrors ids, so a join is one scan
    int32_t open = 1;
    std::atomic<int32_t> token{0};
    std::mutex tokenMutex;
    std::atomic<uint32_t> arrivals{0};
    std::atomic<uint32_t> idCount{0};  // ids.count(), readable while waiting
    std::atomic<int32_t> cancelled{0};
};
