/*
 * Links the engine's parameters and program lists to the clients of a live-link socket, in both
 * directions. Outbound, parameterChanged turns a notification into a queue record; a run-loop
 * timer, or the call itself when already on that thread, drains the queue through carryOut, which
 * builds the bytes for send. Inbound, parse splits a client's bytes into messages and passes them
 * to the master or the host listener. Both directions share one table that maps wire keys to
 * global parameter indices. Nothing is queued until connected has run for a first client, which
 * also registers the listeners.
 */
#include "RemoteControlSession.h"

#include "DadudOzuduv.h"
#include "HostListener.h"
#include "LiveLinkSocket.h"
#include "RunLoop.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

constexpr int kPartParameters = MasterEngineBase::kPartParameterCount;
constexpr int kFirstPart = DadudOzuduv::kFirstPartParameter;
// One past the last global index of an eighth part, so keyOf can be indexed directly by any target
// the table holds for parts 0 to 7.
constexpr int kTargetRange = kFirstPart + kPartParameters * 8;
constexpr int kLiveSlotFirst = 26;        // master parameter of part 0's live slot
constexpr int kShareFiles = 401;          // master: parts share their program lists
constexpr int kPartNameChanged = 1;       // part: the patch name changed
constexpr int kPartContentChanged = 2634; // part: its program list changed
constexpr int kVorlOn = 2546;             // part: the circular controller is on
constexpr int kVorlAngleKey = 112;        // keys 112 .. 119: the parts' "scnSel"
// Second byte of every client message and third byte of every outgoing one; parse finds its step
// by it.
constexpr std::uint8_t kMark = 10;

// Both directions of the mapping: key to global index, and global index back to key, with -1 for
// no match.
struct KeyTable {
    int target[RemoteControlSession::kKeyCount];
    std::int16_t keyOf[kTargetRange];
};

// Filled on the first call and only read afterwards, so later lookups from any thread need no
// lock.
KeyTable& keyTable()
{
    static KeyTable table;
    static std::once_flag built;
    std::call_once(built, [] {
        for (int& t : table.target)
            t = -1;
        auto master = [](int key, int index) { table.target[key] = index; };
        // A part's parameter n lies n places into that part's block, and the blocks follow each
        // other from kFirstPart.
        auto part = [](int key, int p, int n) { table.target[key] = kFirstPart + kPartParameters * p + n; };
        // Groups of eight keys, one per part: master parameters first.
        const int masterGroups[][2] = {{0, 129}, {8, 146}, {16, 180}, {24, 197}, {32, 112}, {56, 95}};
        for (const auto& g : masterGroups)
            for (int i = 0; i < 8; ++i)
                master(g[0] + i, g[1] + i);
        // Here the parameters are interleaved: key 74 is k = 1, i = 2, so it controls master
        // parameter 231 + 8 + 1 = 240.
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 8; ++i)
                master(64 + 8 * k + i, 231 + 4 * i + k);
        // Four neighbouring keys per part: key 133 is i = 1, j = 1, which is part 1's parameter
        // 2540.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j)
                part(128 + 4 * i + j, i, 2539 + j);
        // Groups of eight keys, part i's parameter n.
        const int partGroups[][2] = {
            {40, 310},  {48, 732},  {96, 2549}, {104, 2537}, {112, 2536}, {120, 2538}, {160, 2550}, {168, 2545},
            {176, 19},  {184, 441}, {192, 13},  {200, 435},  {208, 8},    {216, 430},  {224, 311},  {232, 733},
            {240, 315}, {248, 737}, {256, 338}, {264, 760},  {272, 296},  {280, 718},  {288, 298},  {296, 720},
            {304, 299}, {312, 721}, {320, 300}, {328, 722},  {336, 192},  {344, 614},  {352, 194},  {360, 616},
            {368, 195}, {376, 617}, {384, 196}, {392, 618}};
        for (const auto& g : partGroups)
            for (int i = 0; i < 8; ++i)
                part(g[0] + i, i, g[1]);
        master(400, 364);
        master(401, 365);
        master(402, 91);
        master(403, 88);
        master(404, 395);
        master(405, 4);
        for (auto& k : table.keyOf)
            k = -1;
        // Runs downwards so that, if two keys shared a target, the lower key would be written last
        // and win, as keyOfTarget promises.
        for (int key = RemoteControlSession::kKeyCount - 1; key >= 0; --key)
            if (table.target[key] >= 0 && table.target[key] < kTargetRange)
                table.keyOf[table.target[key]] = static_cast<std::int16_t>(key);
    });
    return table;
}

std::int32_t readInt32(const std::uint8_t* p)
{
    // Assembled by shifts, so neither the machine's byte order nor the alignment of p matters: 2A
    // 01 00 00 gives 42 + 256 = 298.
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

float readFloat(const std::uint8_t* p)
{
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

void writeUint32(std::uint8_t* p, std::uint32_t u)
{
    p[0] = std::uint8_t(u);
    p[1] = std::uint8_t(u >> 8);
    p[2] = std::uint8_t(u >> 16);
    p[3] = std::uint8_t(u >> 24);
}

// Bytes a client message of this kind takes, its kind and mark included.
int messageLength(std::uint8_t kind)
{
    // Kind 2 is kind, mark, four bytes of key and four of float, hence 10. Kinds 3, 4 and 9 carry
    // no payload and fall to the default with the unknown ones.
    switch (kind) {
    case 1:
    case 5:
    case 6:
    case 7:
        return 3;
    case 2:
        return 10;
    case 8:
        return 4;
    default:
        return 2;
    }
}

} // namespace

RemoteControlSession::RemoteControlSession(DadudOzuduv* master)
    : LiveLinkServer(master), queue_(std::make_unique<BoundedQueue<Notification, kQueueCapacity>>())
{
    // Built here so that the first notification, perhaps on the audio thread, does not have to
    // build the table.
    keyTable();
    socket_->setListener(this);
    timer_ = socket_->runLoop().addTimer(kQueueInterval, true, [this] { sendQueuedNotifications(); });
}

RemoteControlSession::~RemoteControlSession()
{
    // The listeners come off first, then the timer whose callback uses this object, and last the
    // socket's pointer to it.
    unregisterNotifications();
    socket_->runLoop().removeTimer(timer_);
    socket_->setListener(nullptr);
}

int RemoteControlSession::keyTarget(int key)
{
    return key >= 0 && key < kKeyCount ? keyTable().target[key] : -1;
}

int RemoteControlSession::keyOfTarget(int target)
{
    return target >= 0 && target < kTargetRange ? keyTable().keyOf[target] : -1;
}

// ---- notifications

void RemoteControlSession::registerNotifications()
{
    // Runs at every connect, but the listeners are added only once and stay until the destructor.
    if (registered_ || !master_)
        return;
    registered_ = 1;
    master_->addParameterListener(this, MasterEngineBase::kContentChangedParameter, 0);
    // Remembered so that unregisterNotifications walks the same parts that were registered here.
    registeredParts_ = master_->getPartCount();
    for (int i = 0; i < registeredParts_; ++i) {
        master_->addParameterListener(this, kLiveSlotFirst + i, 0);
        if (MasterPart* part = master_->part(i)) {
            // The context is the part number plus one, which leaves 0 to mean the master in
            // parameterChanged.
            part->addParameterListener(this, kPartNameChanged, i + 1);
            part->addParameterListener(this, kPartContentChanged, i + 1);
        }
    }
    for (int key = 0; key < kKeyCount; ++key) {
        const int t = keyTarget(key);
        // The table's groups cover all keys 0 to 405, so t is never -1 here.
        if (t < kFirstPart) {
            master_->addParameterListener(this, t, 0);
            continue;
        }
        const int p = (t - kFirstPart) / kPartParameters;
        // Keys of parts the master does not have are passed over. The part's listener takes an
        // index local to the part, so its base is subtracted.
        if (MasterPart* part = p < registeredParts_ ? master_->part(p) : nullptr)
            part->addParameterListener(this, t - master_->partParameterBase(p), p + 1);
    }
}

// Must mirror registerNotifications entry for entry: whatever is added there has to be removed
// here, or a listener pointer outlives the session.
void RemoteControlSession::unregisterNotifications()
{
    if (!registered_ || !master_)
        return;
    master_->removeParameterListener(this, MasterEngineBase::kContentChangedParameter);
    for (int i = 0; i < registeredParts_; ++i) {
        master_->removeParameterListener(this, kLiveSlotFirst + i);
        if (MasterPart* part = master_->part(i)) {
            part->removeParameterListener(this, kPartNameChanged);
            part->removeParameterListener(this, kPartContentChanged);
        }
    }
    for (int key = 0; key < kKeyCount; ++key) {
        const int t = keyTarget(key);
        if (t < kFirstPart) {
            master_->removeParameterListener(this, t);
            continue;
        }
        const int p = (t - kFirstPart) / kPartParameters;
        if (MasterPart* part = p < registeredParts_ ? master_->part(p) : nullptr)
            part->removeParameterListener(this, t - master_->partParameterBase(p));
    }
    registered_ = 0;
}

float RemoteControlSession::parameterChanged(int index, intptr_t context, float value)
{
    // The acquire pairs with the release store in connected. The flag is never lowered again, so
    // records are still queued after the last client has left, and sendQueuedNotifications
    // discards them.
    if (!connected_.load(std::memory_order_acquire) || !master_)
        return value;
    if (context > 0) {
        const int part = static_cast<int>(context) - 1;
        // One changed patch name has the info of all parts sent again, not just that of the part
        // concerned.
        if (index == kPartNameChanged)
            enqueue(Pending::AllPartInfo, 0, 0.0f);
        else if (index == kPartContentChanged)
            enqueue(master_->RhEngine::getParameter(kShareFiles) > 0.01f ? Pending::AllPartLists : Pending::PartList,
                    part, 0.0f);
        else {
            // Part notifications carry local indices, so the base is added back before the lookup:
            // parameter 2536 of part 1 comes out as key 113.
            const int key = keyOfTarget(index + master_->partParameterBase(part));
            if (key >= 0)
                enqueue(Pending::Value, key, value);
        }
    } else if (index == MasterEngineBase::kContentChangedParameter) {
        enqueue(Pending::MasterList, 0, 0.0f);
    } else {
        // Live slots have no key of their own, so they are recognised by range afterwards: index
        // 28 is part 2's slot.
        const int key = keyOfTarget(index);
        if (key >= 0)
            enqueue(Pending::Value, key, value);
        else if (index >= kLiveSlotFirst && index < kLiveSlotFirst + master_->getPartCount())
            enqueue(Pending::PartInfo, index - kLiveSlotFirst, value > 0.01f ? 1.0f : 0.0f);
    }
    // On the run loop's own thread the messages go out at once.
    if (socket_->runLoop().isLoopThread())
        sendQueuedNotifications();
    // The value is handed back unchanged; this listener only observes.
    return value;
}

void RemoteControlSession::enqueue(Pending what, std::int32_t a, float value)
{
    queue_->push(Notification{what, a, value});
}

int RemoteControlSession::sendQueuedNotifications()
{
    int sent = 0;
    Notification n;
    // Records are popped even when no client is connected, so old changes do not pile up; they
    // just do not count as sent.
    while (queue_->pop(n)) {
        if (socket_->isConnected()) {
            carryOut(n.what, n.a, n.value);
            ++sent;
        }
    }
    return sent;
}

void RemoteControlSession::carryOut(Pending what, std::int32_t a, float value)
{
    switch (what) {
    case Pending::Value: {
        // The length byte counts itself: 3 header bytes, 4 of key and 4 of float make 11.
        std::uint8_t m[11] = {11, 1, kMark};
        writeUint32(m + 3, static_cast<std::uint32_t>(a));
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        writeUint32(m + 7, bits);
        send(m, sizeof m);
        break;
    }
    case Pending::PartInfo:
        sendPartInfo(a, value > 0.5f ? 1 : 0);
        break;
    case Pending::AllPartInfo:
        // The flag 0 is not used for part -1; each part's live slot is read afresh.
        sendPartInfo(-1, 0);
        break;
    case Pending::MasterList:
        sendMasterProgramList();
        break;
    case Pending::PartList:
        sendPartProgramList(a);
        break;
    case Pending::AllPartLists:
        for (int p = 0; p < master_->getPartCount(); ++p)
            sendPartProgramList(p);
        break;
    }
}

// ---- outbound messages

void RemoteControlSession::sendText(int kind, int part, int first, const char* name, int limit)
{
    std::uint8_t m[256];
    int n = 0;
    const int length = static_cast<int>(std::strlen(name));
    const int kept = length < limit ? length : limit;
    // Length, kind, mark and one more byte, plus a second one for kind 3, which carries both part
    // and first flag.
    const int header = kind == 3 ? 5 : 4;
    // The extra 1 is the closing zero. The limits keep the sum within a byte: 249 + 5 + 1 = 255
    // for a part program name. Longer names are cut to the limit.
    m[n++] = static_cast<std::uint8_t>(kept + header + 1);
    m[n++] = static_cast<std::uint8_t>(kind);
    m[n++] = kMark;
    if (kind == 0 || kind == 3)
        m[n++] = static_cast<std::uint8_t>(part);
    if (kind != 0)
        m[n++] = static_cast<std::uint8_t>(first);
    std::memcpy(m + n, name, static_cast<size_t>(kept));
    n += kept;
    m[n++] = 0;
    send(m, n);
}

void RemoteControlSession::send(const void* bytes, int count)
{
    // target_ is set only while connected synchronises a new client; otherwise everyone hears the
    // message.
    if (target_ >= 0)
        socket_->write(target_, bytes, count);
    else
        socket_->broadcast(bytes, count);
}

void RemoteControlSession::sendPartInfo(int part, int flag)
{
    if (!master_)
        return;
    if (part < 0) {
        for (int i = 0; i < master_->getPartCount(); ++i)
            sendPartInfo(i, master_->RhEngine::getParameter(kLiveSlotFirst + i) > 0.01f ? 1 : 0);
        return;
    }
    // The part number shares its byte with the live flag in the top bit, so only seven bits are
    // left: part 2 while live goes out as 0x82.
    if (part > 0x7F)
        return;
    SimpleString name;
    if (MasterPart* engine = master_->part(part))
        engine->getPatchName(name, 0);
    // A name too long for the length byte is not announced at all.
    if (name.length() > kPartInfoNameLimit)
        return;
    sendText(0, part | (flag ? 0x80 : 0), 0, name.text(), kPartInfoNameLimit);
}

void RemoteControlSession::sendParameterValue(int index, float value)
{
    // Takes a global index and sends at once, without the queue; an index that no key controls
    // sends nothing.
    const int key = keyOfTarget(index);
    if (key >= 0)
        carryOut(Pending::Value, key, value);
}

void RemoteControlSession::sendAllParameterValues()
{
    if (!master_)
        return;
    for (int key = 0; key < kKeyCount; ++key)
        carryOut(Pending::Value, key, master_->getParameter(keyTarget(key)));
}

void RemoteControlSession::sendMasterProgramList()
{
    StringList names;
    master_->listProgramNames(names, kProgramListLength);
    // The flag 1 on the first name marks where a new list begins. An empty list sends no message.
    for (int i = 0; i < names.count(); ++i)
        sendText(2, 0, i == 0 ? 1 : 0, names.textAt(i), kProgramNameLimit);
}

void RemoteControlSession::sendPartProgramList(int part)
{
    StringList names;
    master_->listPartProgramNames(part, names, kProgramListLength);
    for (int i = 0; i < names.count(); ++i)
        sendText(3, part, i == 0 ? 1 : 0, names.textAt(i), kProgramNameLimit);
}

void RemoteControlSession::connected(int client)
{
    // Client numbers index these arrays and are used again, and connectionClosed leaves the
    // out-of-step count as it was, so both start afresh here.
    releaseOnDisconnect_[client] = 0;
    outOfStep_[client] = 0;
    // Whatever waited while nobody listened is not this client's news; with
    // others connected it is theirs, and this client hears it as well.
    int others = 0;
    for (int i = 0; i < LiveLinkSocket::kMaxClients; ++i)
        others += i != client && socket_->hasShakenHands(i) ? 1 : 0;
    if (others == 0) {
        Notification stale;
        while (queue_->pop(stale))
            continue;
    }
    // From here to the end of the method, send reaches this client alone, so the others do not get
    // the whole state again.
    target_ = client;
    const std::uint8_t hello[4] = {4, 4, kMark, 4};
    send(hello, sizeof hello);
    // Raised before the state is read: a change another thread makes during the synchronisation is
    // then queued and follows it instead of being lost.
    connected_.store(1, std::memory_order_release);
    registerNotifications();
    if (master_) {
        sendPartInfo(-1, 0);
        sendAllParameterValues();
        sendMasterProgramList();
        for (int p = 0; p < master_->getPartCount(); ++p)
            sendPartProgramList(p);
    }
    // Back to broadcasting; left set, every later change would reach this client only.
    target_ = -1;
}

// ---- inbound messages

void RemoteControlSession::partParameterToHost(int part, int parameter, float value)
{
    // Reports a part's parameter under its global index; without a host listener the change is
    // dropped.
    if (HostListener* host = master_->getHostListener())
        host->parameterChanged(master_->partParameterBase(part) + parameter, 1, 1, value);
}

int RemoteControlSession::parse(int client, const std::uint8_t* b, int count)
{
    if (client < 0 || client >= LiveLinkSocket::kMaxClients)
        return -1;
    int pos = 0;
    // Two bytes are needed to see a kind and its mark; the result is the number of bytes used, and
    // -1 rejects the client.
    while (master_ && count - pos >= 2) {
        // With 99, 3, 10 the second byte is no mark, so 99 is dropped and 3, 10 is read as kind 3.
        if (b[pos + 1] != kMark) {
            // Out of step: one byte goes and the next is tried at once, so a
            // stray byte costs nothing but itself; a client that stays out of
            // step is not speaking this protocol.
            ++pos;
            // The count lives in the session, so a run of bad bytes continues across calls; the
            // 65th in a row ends it.
            if (++outOfStep_[client] > kOutOfStepLimit)
                return -1;
            continue;
        }
        outOfStep_[client] = 0;
        const std::uint8_t kind = b[pos];
        const int need = messageLength(kind);
        // An incomplete message is left unconsumed, as pos has not moved past it yet.
        if (count - pos < need)
            break;
        const std::uint8_t* m = b + pos;
        pos += need;
        const int parts = master_->getPartCount();
        switch (kind) {
        case 1: {
            // Slots count from 1 and act only with the top bit set: 0x83 is slot 3, master
            // parameter 28, the live slot of part 2.
            const int slot = m[2] & 0x7F;
            if ((m[2] & 0x80) && slot >= 1 && slot <= parts)
                master_->controlParameterChanged(slot + 25, 1, 1.0f);
            break;
        }
        case 2: {
            const int key = readInt32(m + 2);
            float value = readFloat(m + 6);
            const int target = keyTarget(key);
            // Unknown keys, NaN and infinities are ignored; the clamp below would let a NaN
            // through, since both its comparisons are false.
            if (target < 0 || !std::isfinite(value))
                break;
            value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
            HostListener* host = master_->getHostListener();
            if (host)
                host->parameterChanged(target, 1, 1, value);
            // Moving a part's angle switches its circular controller on.
            const int p = key - kVorlAngleKey;
            // Key 114 gives p = 2. Testing that the controller is still off keeps a continuous
            // movement from reporting the switch again with each message.
            if (p >= 0 && p < parts && master_->part(p) && master_->part(p)->getParameter(kVorlOn) <= 0.01f)
                partParameterToHost(p, kVorlOn, 1.0f);
            break;
        }
        case 3:
            master_->stepProgram(-1);
            break;
        case 4:
            master_->stepProgram(-2);
            break;
        case 5:
            master_->stepProgram(m[2]);
            break;
        case 6:
        // Part numbers count from 0 here, unlike the slots of kind 1, and a part the master does
        // not have is ignored.
        case 7:
            if (master_->part(m[2]))
                master_->stepPartProgram(m[2], kind == 6 ? -1 : -2);
            break;
        case 8:
            if (master_->part(m[2]))
                master_->stepPartProgram(m[2], m[3]);
            break;
        case 9:
            // Only noted here; connectionClosed acts on it.
            releaseOnDisconnect_[client] = 1;
            break;
        default:
            break;
        }
    }
    return pos;
}

void RemoteControlSession::connectionClosed(int client)
{
    if (client < 0 || client >= LiveLinkSocket::kMaxClients || !releaseOnDisconnect_[client] || !master_)
        return;
    // Cleared first, so a second close of the same client does nothing.
    releaseOnDisconnect_[client] = 0;
    // Switches the circular controller off on every part, even if other clients are still
    // connected.
    for (int i = 0; i < master_->getPartCount(); ++i)
        partParameterToHost(i, kVorlOn, 0.0f);
}
