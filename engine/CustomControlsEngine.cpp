/*
 * Holds a part's custom controls, scenes, page titles and import map, and moves values between
 * controls and the parameters they are routed to. driveCustomControl spreads a control's value
 * over its targets; controlValueFromTargets goes the other way and feeds captureScene.
 * ControlsEdit guards the replacing and freeing of routings and waits for running reads, while
 * ControlsRead never waits and gives up when another thread is editing. Touch assignment takes two
 * calls: assignTouchedParameter claims the armed control, and completeTouchAssignment adds the
 * routing later. beforeXmlLoad and afterXmlLoad bracket a load.
 */
#include "CustomControlsEngine.h"

#include "ValueConversions.h"

#include <algorithm>
#include <cmath>

// A base of 0 or below turns the custom controls off: hasCustomControls and driveCustomControl
// then answer 0.
CustomControlsEngine::CustomControlsEngine(int programCount, int parameterCount, int customParameterBase,
                                           int refreshParameter)
    : RhEngine(programCount, parameterCount),
      enabled_(customParameterBase > 0 ? 1 : 0),
      base_(customParameterBase),
      refreshParameter_(refreshParameter)
{
    clearImportMap();
    for (int s = 0; s < kSceneCount; ++s)
        clearScene(s);
    resetCustomControls(2);
}

CustomControlsEngine::~CustomControlsEngine() = default;

int CustomControlsEngine::hasCustomControls() const
{
    if (!enabled_)
        return 0;
    for (const CustomControl& c : controls_)
        if (c.kind != 0)
            return 1;
    return 0;
}

int CustomControlsEngine::getCustomControl(int i, CustomControl& out)
{
    if (i < 0 || i >= kControlCount || isLoading())
        return 0;
    out.assign(controls_[i]);
    return 1;
}

// ---- the edit guard

namespace {
// The control reads this thread holds right now, of any part: an edit started
// inside one of them must not wait for itself.
thread_local int tlsControlReads = 0;
} // namespace

// The guard is taken in a fixed order: the mutex keeps out other editors, editing_ turns new reads
// away, and only then does the loop wait for the reads already counted.
CustomControlsEngine::ControlsEdit::ControlsEdit(CustomControlsEngine& engine) : engine_(engine)
{
    // Nested edits on the editing thread take nothing again.
    if (engine_.editor_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        // Only this thread can have stored its own id, so a match proves that it already holds the
        // mutex and may change the depth.
        ++engine_.editDepth_;
        return;
    }
    engine_.editMutex_.lock();
    engine_.editDepth_ = 1;
    engine_.editor_.store(std::this_thread::get_id(), std::memory_order_release);
    // This store and the reader's fetch_add are both sequentially consistent, and each side then
    // loads the other's variable. At least one therefore sees the other: either the read backs off
    // or the edit waits for it. Weaker orders could let both pass.
    engine_.editing_.store(1, std::memory_order_seq_cst);
    // A read is a few routings long; any this thread holds itself is left to end
    // after the edit.
    while (engine_.readers_.load(std::memory_order_seq_cst) > tlsControlReads)
        std::this_thread::yield();
}

CustomControlsEngine::ControlsEdit::~ControlsEdit()
{
    if (--engine_.editDepth_ > 0)
        return;
    engine_.editing_.store(0, std::memory_order_release);
    // The id is cleared while the mutex is still held; after the unlock this could wipe out the id
    // of the next editor.
    engine_.editor_.store(std::thread::id(), std::memory_order_release);
    engine_.editMutex_.unlock();
}

CustomControlsEngine::ControlsRead::ControlsRead(CustomControlsEngine& engine) : engine_(engine), taken_(0)
{
    // taken_ is 0 for a refused read, 1 for a counted one and 2 for a read inside this thread's
    // own edit, which is not counted and has nothing to give back in the destructor.
    if (engine_.editor_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        taken_ = 2;
        return;
    }
    // Counted first, checked second: the other way round, an edit could begin between the two
    // steps without noticing this read.
    engine_.readers_.fetch_add(1, std::memory_order_seq_cst);
    if (engine_.editing_.load(std::memory_order_seq_cst) != 0) {
        engine_.readers_.fetch_sub(1, std::memory_order_release);
        return;
    }
    taken_ = 1;
    ++tlsControlReads;
}

CustomControlsEngine::ControlsRead::~ControlsRead()
{
    if (taken_ != 1)
        return;
    --tlsControlReads;
    engine_.readers_.fetch_sub(1, std::memory_order_release);
}

int CustomControlsEngine::setCustomControl(int i, const CustomControl& in)
{
    if (i < 0 || i >= kControlCount)
        return 0;
    ControlsEdit edit(*this);
    controls_[i].assign(in);
    return 1;
}

int CustomControlsEngine::swapCustomControls(int i, int j)
{
    if (i == j || i < 0 || j < 0 || i >= kControlCount || j >= kControlCount || isLoading())
        return 1;
    ControlsEdit edit(*this);
    CustomControl held(controls_[i]);
    controls_[i].assign(controls_[j]);
    controls_[j].assign(held);
    // Scene values are stored by slot, so they move along with the controls; otherwise a recall
    // would give each control the other's value.
    for (int s = 0; s < kSceneCount; ++s)
        std::swap(sceneValues_[s][i], sceneValues_[s][j]);
    return 1;
}

int CustomControlsEngine::sendCustomControlToBack(int i)
{
    if (i < 0 || i >= kControlCount || isLoading())
        return 0;
    const int layer = controls_[i].layer;
    if (layer < 1) {
        controls_[i].layer = 0;
        return 1;
    }
    // Going downwards, each control rises at most once. With the chosen one on layer 3, layer 2
    // becomes 3, 1 becomes 2 and 0 becomes 1, which leaves layer 0 free for it. Going upwards
    // would carry everything from 0 to 3.
    for (int level = layer; level >= 1; --level)
        for (CustomControl& c : controls_)
            if (c.layer == level - 1)
                c.layer = level;
    controls_[i].layer = 0;
    return 1;
}

void CustomControlsEngine::resetCustomControls(int mode)
{
    ControlsEdit edit(*this);
    for (CustomControl& c : controls_) {
        // Mode 0 clears just the controls on kMlccPage, mode 1 just the others, and any other mode
        // all of them. The page is looked at before clear sets it to 0.
        const bool mlcc = c.page == CustomControl::kMlccPage;
        if ((mode == 0 && !mlcc) || (mode == 1 && mlcc))
            continue;
        c.clear(1, 1);
    }
    armed_.store(-1, std::memory_order_release);
    if (mode != 0)
        pageTitles_.clear();
}

int CustomControlsEngine::getPageTitle(int page, SimpleString& out) const
{
    if (page < 0 || page >= pageTitles_.count()) {
        out.assign("");
        return 0;
    }
    out.assign(pageTitles_.textAt(page));
    return 1;
}

int CustomControlsEngine::setPageTitle(int page, const char* text)
{
    if (page < 0 || page >= kPageCount)
        return 0;
    while (pageTitles_.count() <= page)
        pageTitles_.addCString("");
    pageTitles_.setItem(page, text);
    return 1;
}

// ---- value flow

float CustomControlsEngine::controlTargetValue(int i, int j, float controlValue)
{
    if (i < 0 || i >= kControlCount || isLoading())
        return controlValue;
    const CustomControl& c = controls_[i];
    const CustomControlRouting* r = c.routingAt(j);
    if (c.isStepped()) {
        if (r == nullptr)
            return 0.0f;
        const int step = std::min(std::max(parameterValueToIndex(controlValue), 0), 7);
        // An unset step holds -1 and comes out as 0.
        return std::min(std::max(r->stepValues[step], 0.0f), 1.0f);
    }
    if (r == nullptr)
        return controlValue;
    float y;
    c.mapRoutingValue(j, controlValue, y);
    return y;
}

int CustomControlsEngine::driveCustomControl(int parameter, float value)
{
    const int i = parameter - base_;
    if (!enabled_ || i < 0 || i >= kControlCount)
        return 0;
    // The read is refused while another thread edits, and this change then reaches no target. Once
    // taken, it is held through the whole loop, so a guarded edit on another thread cannot free
    // the routings in use.
    ControlsRead read(*this);
    if (!read)
        return 0;
    const CustomControl& c = controls_[i];
    if (c.kind == 0)
        return 0;
    for (int j = 0;; ++j) {
        const int target = c.routingTarget(j);
        if (target < 0)
            break;
        // A control never drives another control's parameter (no loops).
        const int t = target - base_;
        if (t >= 0 && t <= kControlCount)
            continue;
        setParameterAndNotifyHooks(target, 0, 0, controlTargetValue(i, j, value));
    }
    return 1;
}

int CustomControlsEngine::controlValueFromTargets(int i, float& value)
{
    if (i < 0 || i >= kControlCount || isLoading())
        return 0;
    const CustomControl& c = controls_[i];
    if (c.isStepped()) {
        int found = 0;
        // A step fits when every routing's target is within 1e-4 of its stored value, and the
        // lowest such step wins. If none fits, step 0 is reported and the answer is still 1.
        for (int s = 0; s < CustomControlRouting::kStepCount && c.getRoutingCount() > 0; ++s) {
            bool all = true;
            for (int j = 0; j < c.getRoutingCount() && all; ++j) {
                const int target = c.routingTarget(j);
                const float present = target >= 0 ? getParameter(target) : 0.0f;
                all = std::fabs(present - c.routingAt(j)->stepValues[s]) <= 1e-4f;
            }
            if (all) {
                found = s;
                break;
            }
        }
        value = indexToParameterValue(found);
        return 1;
    }
    if (c.getRoutingCount() == 0)
        return 0;
    int used = 0;
    // One routing is enough to work back the control's value. The first with a direction is
    // preferred, since a curve that turns may reach the same y at several x; if none has one,
    // routing 0 is used.
    for (int j = 0; j < c.getRoutingCount(); ++j) {
        if (c.routingAt(j)->monotonicDirection() != 0) {
            used = j;
            break;
        }
    }
    return c.controlValueForTarget(used, getParameter(c.routingTarget(used)), value) ? 1 : 0;
}

// ---- steps and scenes

int CustomControlsEngine::captureStepValue(int i, int step)
{
    if (step < 0 || step > 7)
        return 0;
    CustomControl* c = control(i);
    // The answer is 0 only for a step outside 0..7; a control that is missing or not stepped
    // changes nothing and still gives 1.
    if (c == nullptr || !c->isStepped())
        return 1;
    for (int j = 0; j < c->getRoutingCount(); ++j) {
        CustomControlRouting* r = c->routingAt(j);
        if (r->target >= 0)
            r->stepValues[step] = getParameter(r->target);
    }
    return 1;
}

int CustomControlsEngine::clearStepValue(int i, int step)
{
    if (step < 0 || step > 7)
        return 0;
    CustomControl* c = control(i);
    if (c == nullptr || !c->isRoutable())
        return 1;
    for (int j = 0; j < c->getRoutingCount(); ++j) {
        CustomControlRouting* r = c->routingAt(j);
        if (r->target >= 0)
            r->stepValues[step] = CustomControlRouting::kUnsetStep;
    }
    return 1;
}

int CustomControlsEngine::isStepDefined(int i, int step)
{
    const CustomControl* c = control(i);
    if (c == nullptr || step < 0 || step > 7 || !c->isStepped())
        return 0;
    bool anyTarget = false;
    for (int j = 0; j < c->getRoutingCount(); ++j) {
        const CustomControlRouting* r = c->routingAt(j);
        if (r->target < 0)
            continue;
        // One unset step among the routings with a target is enough for 0, and so is having no
        // target at all.
        anyTarget = true;
        if (!CustomControlRouting::isStepSet(r->stepValues[step]))
            return 0;
    }
    return anyTarget ? 1 : 0;
}

int CustomControlsEngine::captureScene(int s)
{
    // Checks the range of s and zeroes the scene, so a control that yields no value below keeps 0
    // instead of one from an earlier capture.
    if (clearScene(s) == 0)
        return 0;
    for (int i = 0; i < kControlCount; ++i) {
        if (!controls_[i].isRoutable())
            continue;
        float value = 0.0f;
        if (controlValueFromTargets(i, value))
            sceneValues_[s][i] = value;
    }
    sceneCaptured_[s] = 1;
    return 1;
}

int CustomControlsEngine::recallScene(int s)
{
    if (s < 0 || s >= kSceneCount || !sceneCaptured_[s])
        return 0;
    for (int i = 0; i < kControlCount; ++i) {
        const CustomControl& c = controls_[i];
        // Stricter than the capture: controls on kMlccPage are left alone even if the scene holds
        // a value for them. isLoading is asked again for each control, so a load that begins
        // midway stops the rest.
        if (isLoading() || !c.isRoutable() || c.kind == 19 || c.kind == 20 || c.page == CustomControl::kMlccPage)
            continue;
        setParameterAndNotifyHooks(base_ + i, 0, 1, sceneValues_[s][i]);
    }
    return 1;
}

int CustomControlsEngine::clearScene(int s)
{
    if (s < 0 || s >= kSceneCount)
        return 0;
    for (float& v : sceneValues_[s])
        v = 0.0f;
    sceneCaptured_[s] = 0;
    return 1;
}

int CustomControlsEngine::isSceneCaptured(int s) const
{
    return s >= 0 && s < kSceneCount ? sceneCaptured_[s] : 0;
}

int CustomControlsEngine::getSceneCount() const
{
    int n = 0;
    for (int flag : sceneCaptured_)
        n += flag ? 1 : 0;
    return n;
}

float CustomControlsEngine::getSceneValue(int s, int i) const
{
    if (s < 0 || s >= kSceneCount || i < 0 || i >= kControlCount)
        return 0.0f;
    return sceneValues_[s][i];
}

// ---- routings across controls

void CustomControlsEngine::findControlAndRouting(int parameter, int& controlIndex, int& routing)
{
    // Set first, so that -1 in both means not found. The lowest control index wins, then the
    // lowest routing.
    controlIndex = -1;
    routing = -1;
    for (int i = 0; i < kControlCount; ++i) {
        for (int j = 0; j < controls_[i].getRoutingCount(); ++j) {
            if (controls_[i].routingTarget(j) == parameter) {
                controlIndex = i;
                routing = j;
                return;
            }
        }
    }
}

CustomControlRouting* CustomControlsEngine::findRoutingForTarget(int parameter)
{
    int i, j;
    findControlAndRouting(parameter, i, j);
    return i >= 0 ? controls_[i].routingAt(j) : nullptr;
}

int CustomControlsEngine::removeRoutingsInRange(int first, int last)
{
    ControlsEdit edit(*this);
    int removed = 0;
    for (CustomControl& c : controls_) {
        // Runs backwards because a removal shifts the later routings down: after removing 2, the
        // old 3 becomes 2, and a forward loop would skip it.
        for (int j = c.getRoutingCount() - 1; j >= 0; --j) {
            const int target = c.routingTarget(j);
            if (target >= first && target <= last) {
                c.removeRouting(j);
                removed = 1;
            }
        }
    }
    return removed;
}

// ---- touch to assign

void CustomControlsEngine::armCustomControl(int i)
{
    if (i >= 0 && i < kControlCount)
        armed_.store(i, std::memory_order_release);
}

int CustomControlsEngine::assignTouchedParameter(int parameter, float value)
{
    CustomControlTouchListener* listener = touchListener_.load(std::memory_order_acquire);
    int index = armed_.load(std::memory_order_acquire);
    if (index < 0 || listener == nullptr)
        return 0;
    // Asked before the armed control is taken, so a refused touch leaves it armed for the next
    // one.
    if (!listener->acceptTouch(parameter, value))
        return 0;
    // Only the first touch takes the armed control; the routing itself is added on the
    // main thread (completeTouchAssignment), since this may run on the audio thread.
    if (!armed_.compare_exchange_strong(index, -1, std::memory_order_acq_rel))
        return 0;
    listener->touchAssigned(parameter, index, value);
    return 1;
}

int CustomControlsEngine::completeTouchAssignment(int control, int parameter)
{
    if (control < 0 || control >= kControlCount)
        return 0;
    ControlsEdit edit(*this);
    // Not forced, so a kind that takes no routings stays as it is, and the answer is still 1.
    controls_[control].addRoutingTo(parameter, 0);
    return 1;
}

// ---- import map

void CustomControlsEngine::clearImportMap()
{
    for (int k = 0; k < kControlCount; ++k)
        importStored_[k] = importControl_[k] = -1;
    importCount_ = 0;
}

void CustomControlsEngine::addImportPair(int stored, int controlIndex)
{
    // Room for a full set: every control of a complete set has its pair.
    const int k = importCount_ < kControlCount ? importCount_++ : kControlCount - 1;
    // Once the map is full, each further pair overwrites the last slot.
    importStored_[k] = stored;
    importControl_[k] = controlIndex;
}

void CustomControlsEngine::getImportPair(int k, int& stored, int& controlIndex) const
{
    const bool inside = k >= 0 && k < importCount_;
    stored = inside ? importStored_[k] : -1;
    controlIndex = inside ? importControl_[k] : -1;
}

int CustomControlsEngine::isImported(int stored) const
{
    // An empty map excludes nothing: every stored index then counts as imported.
    if (importCount_ == 0)
        return 1;
    for (int k = 0; k < importCount_; ++k)
        if (importStored_[k] == stored)
            return 1;
    return 0;
}

int CustomControlsEngine::mapImportedIndex(int stored, int strict) const
{
    // A stored index without a pair maps to itself, or to -1 when strict, which a caller has to
    // check before indexing. Every other result is clamped into the range of controls_.
    for (int k = 0; k < importCount_; ++k)
        if (importStored_[k] == stored)
            return std::min(std::max(importControl_[k], 0), kControlCount - 1);
    if (strict)
        return -1;
    return std::min(std::max(stored, 0), kControlCount - 1);
}

// ---- load hooks

int CustomControlsEngine::beforeXmlLoad(uint32_t flags)
{
    refreshPending_ = 0;
    // The reader takes controls by the engine's load flags (a patch load passes no
    // flags of its own): the reset follows the same word, or a patch's controls would
    // land beside the last patch's.
    if (((flags | getLoadFlags()) & kLoadCustomControls) && replace_) {
        // Mode 1 leaves the controls on kMlccPage in place, but the scenes are cleared for all
        // controls, theirs included.
        resetCustomControls(1);
        for (int s = 0; s < kSceneCount; ++s)
            clearScene(s);
    }
    return 1;
}

int CustomControlsEngine::afterXmlLoad(uint32_t)
{
    // Only a request raised since beforeXmlLoad counts, and it is sent once however often it was
    // raised. A negative refreshParameter_ sends nothing.
    if (refreshPending_ && refreshParameter_ >= 0)
        setParameterAndNotifyHooks(refreshParameter_, 0, 0, 1.0f);
    refreshPending_ = 0;
    return 1;
}
