/*
 * Passes parameter and property events to the unit named in the event, which tells its own
 * listeners, and keeps a record of events for later reading. A value set through AUParameterSet
 * reaches the unit first and is announced only afterwards. The recorder's one shared state is its
 * event list, and its methods hold the same mutex while they touch it.
 */
#include "AuEvents.h"

#include "AUBase.h"

OSStatus AUEventListenerNotify(AuEventListener*, void*, const AuEvent* event)
{
    if (event == nullptr)
        return kAuErrInvalidParameter;
    if (event->parameter.unit != nullptr)
        event->parameter.unit->NotifyListeners(*event);
    return kAuNoErr;
}

OSStatus AUParameterSet(AuEventListener*, void*, const AuParameterRef* parameter, float value,
                        std::uint32_t bufferOffsetInFrames)
{
    if (parameter == nullptr || parameter->unit == nullptr)
        return kAuErrInvalidParameter;
    AUBase* unit = parameter->unit;
    const OSStatus status =
        unit->SetParameter(parameter->parameterId, parameter->scope, parameter->element, value, bufferOffsetInFrames);
    // A refused value returns here, so listeners never hear of a change the unit did not take.
    if (status != kAuNoErr)
        return status;
    AuEvent event;
    event.kind = kAuEventParameterValueChange;
    event.parameter = *parameter;
    event.value = value;
    unit->NotifyListeners(event);
    return kAuNoErr;
}

void AuEventRecorder::auEvent(const AuEvent& event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
}

std::vector<AuEvent> AuEventRecorder::events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made while the lock is still held, so the caller's list is unaffected by later
    // events or by clear.
    return events_;
}

std::vector<AuEvent> AuEventRecorder::eventsOfKind(AuEventKind kind) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<AuEvent> found;
    for (const AuEvent& event : events_) {
        if (event.kind == kind)
            found.push_back(event);
    }
    return found;
}

void AuEventRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}
