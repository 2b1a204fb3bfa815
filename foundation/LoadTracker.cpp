/*
 * Keeps a flag and a report count for each ticket number, both changed under the mutex, and
 * mirrors their totals in atomics that can be read without a lock. Taking a ticket sets its flag
 * and raises the total, and returning it undoes both. Closing touches only the taking, cancelling
 * only the counting.
 */
#include "LoadTracker.h"

LoadTracker::LoadTracker() { reset(); }

void LoadTracker::reset()
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (int i = 0; i < kTicketLimit; ++i) {
        out_[i] = false;
        reports_[i] = 0;
    }
    ticketsOut_.store(0, std::memory_order_release);
    totalReports_.store(0, std::memory_order_release);
    open_.store(1, std::memory_order_release);
    cancelled_.store(0, std::memory_order_release);
}

int LoadTracker::takeTicket()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_.load(std::memory_order_acquire))
        return kNoTicket;
    for (int ticket = 1; ticket < kTicketLimit; ++ticket) {
        if (out_[ticket])
            continue;
        out_[ticket] = true;
        // Numbers are reused, so the previous holder's count is cleared here; until then it can
        // still be read.
        reports_[ticket] = 0;
        ticketsOut_.fetch_add(1, std::memory_order_acq_rel);
        return ticket;
    }
    return kNoTicket;
}

bool LoadTracker::returnTicket(int ticket)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Testing the flag keeps ticketsOut_ equal to the number of flags set: a second return of a
    // ticket changes nothing.
    if (ticket == kNoTicket || !inRange(ticket) || !out_[ticket])
        return false;
    out_[ticket] = false;
    ticketsOut_.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

void LoadTracker::cancel() { cancelled_.store(1, std::memory_order_release); }

bool LoadTracker::report(int ticket)
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (cancelled_.load(std::memory_order_acquire) || !inRange(ticket))
        return false;
    ++reports_[ticket];
    totalReports_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void LoadTracker::close() { open_.store(0, std::memory_order_release); }

int LoadTracker::reportCount(int ticket)
{
    std::lock_guard<std::mutex> guard(mutex_);
    return inRange(ticket) ? reports_[ticket] : 0;
}
