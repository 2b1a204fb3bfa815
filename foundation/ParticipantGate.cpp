/*
 * Blocks threads by polling: arrive counts itself under stateMutex, then loops without that mutex
 * until it takes the token or the arrival count reaches idCount. The ids, the open flag and the
 * arrival counter change only under stateMutex, while a waiter reads the atomics without it. A
 * round runs reset, join, close and arrive, though arrivals may also come before the close.
 */
#include "ParticipantGate.h"

#include <time.h>

namespace {

void gateSleepOneMillisecond()
{
    struct timespec ts = {0, 1000000};
    // nanosleep writes the unslept rest back into ts, so an interrupted sleep resumes instead of
    // starting over.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace

ParticipantGate::ParticipantGate()
{
    reset();
}

ParticipantGate::~ParticipantGate() = default;

bool ParticipantGate::tryTakeToken()
{
    std::lock_guard<std::mutex> guard(tokenMutex);
    if (token.load(std::memory_order_acquire) != 0)
        return false;
    token.store(1, std::memory_order_release);
    return true;
}

bool ParticipantGate::reset()
{
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        ids.clear();
        for (bool& used : idInUse)
            used = false;
        idCount.store(0, std::memory_order_release);
        open = 1;
        arrivals.store(0, std::memory_order_release);
        token.store(0, std::memory_order_release);
    }
    // The token has to start out taken, or the first arrival would pass without waiting for the
    // others.
    while (!tryTakeToken())
        gateSleepOneMillisecond();
    cancelled.store(0, std::memory_order_release);
    return true;
}

bool ParticipantGate::join(int* id)
{
    std::lock_guard<std::mutex> guard(stateMutex);
    if (!open)
        return false;
    for (int candidate = 0; candidate < kMaxParticipants; ++candidate) {
        if (idInUse[candidate])
            continue;
        idInUse[candidate] = true;
        ids.add(candidate);
        idCount.store(static_cast<uint32_t>(ids.count()), std::memory_order_release);
        if (id)
            *id = candidate;
        return true;
    }
    return false;
}

bool ParticipantGate::leaveUnlocked(int id)
{
    for (int i = 0; i < ids.count(); ++i) {
        if (ids.at(i) == id) {
            ids.removeAt(i);
            if (id >= 0 && id < kMaxParticipants)
                idInUse[id] = false;
            idCount.store(static_cast<uint32_t>(ids.count()), std::memory_order_release);
            return true;
        }
    }
    return false;
}

bool ParticipantGate::leave(int id)
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return leaveUnlocked(id);
}

bool ParticipantGate::close()
{
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        open = 0;
        // The last-arrival branch of arrive needs a closed gate, so when everybody came early the
        // token is freed here. With no participants, 0 >= 0 frees it at once.
        if (arrivals.load(std::memory_order_acquire) >= static_cast<uint32_t>(ids.count()))
            token.store(0, std::memory_order_release);
    }
    return !isCancelled();
}

bool ParticipantGate::cancel()
{
    // Set before the token is freed, so a waiter that gets the token through this release also
    // sees the cancel and answers false.
    cancelled.store(1, std::memory_order_release);
    token.store(0, std::memory_order_release);
    return true;
}

bool ParticipantGate::arrive(int id)
{
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        uint32_t arrived = arrivals.fetch_add(1, std::memory_order_acq_rel) + 1;
        // With three joined and the gate closed, the third arrival finds 3 >= 3, frees the token
        // and leaves. idCount drops to 2 and the two waiters can pass.
        if (!open && arrived >= static_cast<uint32_t>(ids.count())) {
            token.store(0, std::memory_order_release);
            leaveUnlocked(id);
            return !isCancelled();
        }
    }
    for (;;) {
        if (tryTakeToken())
            break;
        if (arrivals.load(std::memory_order_acquire) >= idCount.load(std::memory_order_acquire))
            break;
        gateSleepOneMillisecond();
    }
    token.store(0, std::memory_order_release);
    return !isCancelled();
}

int ParticipantGate::participantCount()
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return ids.count();
}

bool ParticipantGate::isOpen()
{
    std::lock_guard<std::mutex> guard(stateMutex);
    return open != 0;
}
