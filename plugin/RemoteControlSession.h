#pragma once
// The remote-control protocol over the live link: a client controls a fixed
// table of 406 engine parameters (keys 0 .. 405), the parts' live slots and the
// program lists of the master and of each part, and hears of every change of
// them.
//
// Wire format, little-endian. To the client: [length][kind][10][payload], the
// length counting the whole message: 4 hello, 0 part info, 1 parameter value
// ([11][1][10][key: int32][value: float]), 2 master program name, 3 part
// program name. From the client, after its handshake (LiveLinkHandshake.h):
// [kind][10][payload], kinds 1 .. 9; any other kind is two bytes that do
// nothing, which a client sends to keep its connection when it has nothing
// else to say (LiveLinkSocket closes a client idle for a minute). A byte where
// a message cannot start is dropped and the next byte tried at once; a client
// out of step for more than kOutOfStepLimit bytes in a row is closed.
//
// Several clients may be connected at once: each gets its own initial
// synchronisation, every change goes to all of them, and a client's
// release-on-disconnect request acts when that client leaves.
//
// Threads: the socket is read, written and closed only on the run loop's
// thread. Parameter notifications may come from any thread, the audio thread
// included: they only put a small record into a preallocated lock-free queue,
// which the run loop turns into messages. A full queue drops records and
// counts them.
#include "LiveLinkServer.h"
#include "LiveLinkSocket.h"

#include <atomic>
#include "BoundedQueue.h"

#include <cstdint>
#include <memory>

class RemoteControlSession : public LiveLinkServer {
public:
    static constexpr int kKeyCount = 406;
    static constexpr int kProgramListLength = 75;
    static constexpr int kQueueCapacity = 16384;  // a power of two
    static constexpr int kPartInfoNameLimit = 245;
    static constexpr int kProgramNameLimit = 249;
    // Milliseconds between the run loop's looks at the queue.
    static constexpr int kQueueInterval = 2;
    // Bytes in a row where no message can start before a client is closed.
    static constexpr int kOutOfStepLimit = 64;

    explicit RemoteControlSession(DadudOzuduv* master);
    ~RemoteControlSession() override;

    // ---- the key table (built once per process)
    // The global parameter index key k controls; -1 outside 0 .. 405.
    static int keyTarget(int key);
    // The lowest key controlling the global index; -1 when none does.
    static int keyOfTarget(int target);

    // ---- outbound messages (run-loop thread)
    // Part info for `part` (-1: every part) with the live-slot flag.
    void sendPartInfo(int part, int flag);
    void sendParameterValue(int index, float value);
    void sendAllParameterValues();
    void sendMasterProgramList();
    void sendPartProgramList(int part);

    // ---- LiveLinkServer
    int parse(int client, const std::uint8_t* bytes, int count) override;
    void connectionClosed(int client) override;
    float parameterChanged(int index, intptr_t context, float value) override;
    void registerNotifications() override;
    void connected(int client) override;

    // Turns the queued notifications into messages; answers how many.
    int sendQueuedNotifications();

    int isConnectedOnce() const { return connected_.load(std::memory_order_acquire); }
    int releaseOnDisconnect(int client) const
    {
        return client >= 0 && client < LiveLinkSocket::kMaxClients ? releaseOnDisconnect_[client] : 0;
    }
    long droppedNotifications() const { return static_cast<long>(queue_->dropped()); }
    int notificationsRegistered() const { return registered_; }

private:
    enum class Pending : std::int32_t { Value, PartInfo, AllPartInfo, MasterList, PartList, AllPartLists };
    struct Notification {
        Pending what;
        std::int32_t a;
        float value;
    };
    void enqueue(Pending what, std::int32_t a, float value);
    void carryOut(Pending what, std::int32_t a, float value);
    void sendText(int kind, int part, int first, const char* name, int limit);
    // To the client being synchronised, else to every client.
    void send(const void* bytes, int count);
    void partParameterToHost(int part, int parameter, float value);
    void unregisterNotifications();

    std::atomic<int> connected_{0};
    int releaseOnDisconnect_[LiveLinkSocket::kMaxClients] = {};
    int outOfStep_[LiveLinkSocket::kMaxClients] = {};
    // The client an initial synchronisation goes to; -1 while none runs.
    int target_ = -1;
    int registeredParts_ = 0;
    int timer_ = 0;
    // Changes from any thread (the audio thread's automation included) for the
    // run loop's thread, which sends them.
    std::unique_ptr<BoundedQueue<Notification, kQueueCapacity>> queue_;
};
