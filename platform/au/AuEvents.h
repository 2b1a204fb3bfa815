#pragma once
// Notifications a unit sends to whoever listens to it: parameter gestures and
// values, and changed properties. `AUEventListenerNotify` and `AUParameterSet`
// are the calls a unit makes; listeners register with the unit. The recorder
// keeps everything it hears, for hosts that poll and for tests.
#include "AuTypes.h"

#include <mutex>
#include <vector>

// One parameter of one unit.
struct AuParameterRef {
    AUBase* unit = nullptr;
    AuParameterId parameterId = 0;
    std::uint32_t scope = kAuScopeGlobal;
    AuElementIndex element = 0;
};

enum AuEventKind : std::uint32_t {
    kAuEventParameterValueChange = 0,
    kAuEventBeginParameterChangeGesture = 1,
    kAuEventEndParameterChangeGesture = 2,
    kAuEventPropertyChange = 3,
};

struct AuEvent {
    AuEventKind kind = kAuEventParameterValueChange;
    AuParameterRef parameter;          // parameter events
    float value = 0.0f;                // value changes
    AuPropertyId propertyId = 0;       // property changes (scope and element in `parameter`)
};

// Called on the thread that sent the notification.
class AuEventListener {
public:
    virtual ~AuEventListener() = default;
    virtual void auEvent(const AuEvent& event) = 0;
};

// Tells the listeners of event.parameter.unit about a gesture or a value; nothing
// without a unit. The sending listener and object are those not to be told (none
// here: listeners are told alike). Answers 0, or kAuErrInvalidParameter for a null event.
OSStatus AUEventListenerNotify(AuEventListener* sendingListener, void* sendingObject, const AuEvent* event);

// Sets the parameter through the unit's own SetParameter, then tells the unit's
// listeners the value. Answers SetParameter's status (listeners are told only on 0).
OSStatus AUParameterSet(AuEventListener* sendingListener, void* sendingObject, const AuParameterRef* parameter,
                        float value, std::uint32_t bufferOffsetInFrames);

// Keeps every event it hears, in order, from any thread.
class AuEventRecorder : public AuEventListener {
public:
    void auEvent(const AuEvent& event) override;
    std::vector<AuEvent> events() const;
    std::vector<AuEvent> eventsOfKind(AuEventKind kind) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<AuEvent> events_;
};
