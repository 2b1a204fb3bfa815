/*
 * Hands out a fixed set of sound components, built up front, through two lists of integer
 * mappings: one for handles from 0 up, one for negative temporary handles. Each list runs in step
 * with a list of names, so an entry added to one needs its partner in the other. acquire turns a
 * handle into an active component by its mapping or by a search, and the lookups translate between
 * handle, index, name and pointer. A mapping and a component's active flag are separate state:
 * releasing a handle leaves the component as it is.
 */
#include "ModComponent.h"

#include "RandomNumbers.h"
#include "SimpleString.h"
#include "SoundComponent.h"

#include <cstdio>
#include <cstring>

namespace {

// The temporary entry of handle -k.
int tempEntry(int handle) { return -handle - 1; }

int randomBelow(int n)
{
    // The clamp covers a draw of 1, which would otherwise give n itself; with n = 999 the results
    // are 0 to 998.
    int v = static_cast<int>(randomUnipolar() * static_cast<float>(n));
    return v < 0 ? 0 : (v >= n ? n - 1 : v);
}

} // namespace

ModComponent::ModComponent(int count, bool withFilter)
{
    count_ = count < 0 ? 0 : (count > kMaxComponents ? kMaxComponents : count);
    for (int i = 0; i < count_; ++i) {
        components[i] = new SoundComponent(withFilter && i < kFixedIndexes);
        components[i]->reset();
    }
    // Handle 0 starts out mapped to component 0 under an empty name, so entry 0 of both lists
    // exists from the start.
    handles.add(0);
    handleNames.addCString("");
    // Virtual, but during construction the call runs this class's own version. The list is still
    // empty, so it just adds the two standing entries.
    resetTempHandles();
}

ModComponent::~ModComponent()
{
    for (int i = 0; i < count_; ++i)
        delete components[i];
    handles.freeAll();
    handleNames.freeAll();
    tempHandles.freeAll();
    tempHandleNames.freeAll();
}

int ModComponent::mapOf(int handle) const
{
    // -3 marks a handle beyond its list. It must stay distinct from -1 (free) and -2 (reserved),
    // which are mappings acquire may replace.
    if (handle >= 0)
        return handle < handles.count() ? handles.at(handle) : -3;
    int e = tempEntry(handle);
    return e < tempHandles.count() ? tempHandles.at(e) : -3;
}

void ModComponent::setMap(int handle, int index)
{
    if (handle >= 0) {
        if (handle < handles.count())
            handles.setAt(handle, index);
    } else if (tempEntry(handle) < tempHandles.count()) {
        tempHandles.setAt(tempEntry(handle), index);
    }
}

void ModComponent::setHandleNames(const StringList& names)
{
    // Handle 0 keeps its mapping across the rebuild. The others become free, but the components
    // they mapped to are not touched.
    int zero = handles.count() > 0 ? handles.at(0) : 0;
    handleNames.freeAll();
    handleNames.copyFrom(names, 1);
    handles.clear();
    handles.add(zero);
    for (int i = 1; i < names.count(); ++i)
        handles.add(-1);
}

// A mapping to index 0..253 is reused as it stands, even if the component is already active. Other
// mappings lead to a search, which overwrites the mapping when it succeeds. On failure status is
// left unwritten, so check the return value first.
int ModComponent::acquire(int handle, int* status, int first, int useFirst)
{
    int mapped = mapOf(handle);
    if (mapped == -3)
        return -2;
    if (mapped >= 0 && mapped < kFixedIndexes && mapped < count_) {
        components[mapped]->activate();
        if (status)
            *status = 0;
        return mapped;
    }
    // A component from index 254 up is not kept for the handle: it is reset and the search starts
    // afresh. Without first, a full pool of 255 offers that search just index 254.
    if (mapped >= kFixedIndexes && mapped < count_)
        components[mapped]->reset();
    int from = useFirst ? first : kFixedIndexes;
    if (from < 0)
        from = 0;
    for (int i = from; i < count_; ++i) {
        if (components[i]->active)
            continue;
        setMap(handle, i);
        components[i]->activate();
        if (status)
            *status = useFirst && i >= kFixedIndexes ? 2 : 1;
        return i;
    }
    return -1;
}

int ModComponent::release(int handle)
{
    int mapped = mapOf(handle);
    if (mapped == -3)
        return -1;
    // 0 is a real mapping, so in a non-empty pool a later acquire of this handle gets component 0
    // without a search. A handle that was free returns -1 too.
    setMap(handle, 0);
    return mapped;
}

void ModComponent::forEachActive(void (*visitor)(SoundComponent*, void*), void* argument)
{
    // The flag is read just before each visit, so a visitor that deactivates a later component
    // keeps it from being visited.
    for (int i = 0; i < count_; ++i)
        if (components[i]->active)
            visitor(components[i], argument);
}

void ModComponent::collectActive(SoundComponent** out, int* indexes, int* count)
{
    // count is read as the room in both arrays and overwritten at the end; without it the room is
    // 0 and nothing is collected.
    int room = count ? *count : 0;
    int found = 0;
    for (int i = 0; i < count_ && found < room; ++i) {
        if (!components[i]->active)
            continue;
        if (out)
            out[found] = components[i];
        if (indexes)
            indexes[found] = i;
        ++found;
    }
    if (count)
        *count = found;
}

SoundComponent* ModComponent::componentAt(int i) const
{
    return i >= 0 && i < count_ ? components[i] : nullptr;
}

int ModComponent::handleOfIndex(int i) const
{
    for (int h = 0; h < handles.count(); ++h)
        if (handles.at(h) == i)
            return h;
    for (int e = 0; e < tempHandles.count(); ++e)
        if (tempHandles.at(e) == i)
            return -e - 1;
    // The same answer as for an index held by handle 0; handleOfComponent gives kNoHandle when a
    // miss must be told apart.
    return 0;
}

SoundComponent* ModComponent::componentOfHandle(int handle) const
{
    int mapped = mapOf(handle);
    if (mapped >= 0 && mapped < count_)
        return components[mapped];
    return count_ > 0 ? components[0] : nullptr;
}

bool ModComponent::nameInUse(const char* name, int exceptHandle) const
{
    for (int h = 0; h < handleNames.count(); ++h)
        if (h != exceptHandle && std::strcmp(handleNames.textAt(h), name) == 0)
            return true;
    for (int e = 0; e < tempHandleNames.count(); ++e)
        if (-e - 1 != exceptHandle && std::strcmp(tempHandleNames.textAt(e), name) == 0)
            return true;
    return false;
}

void ModComponent::nameTempHandle(int handle, const char* name)
{
    if (handle >= 0 || tempEntry(handle) >= tempHandles.count())
        return;
    SimpleString text(name ? name : "");
    if (!text.isEmpty()) {
        // Bounded: with 999 numbers per round a free one turns up long before.
        for (int round = 0; nameInUse(text.text(), handle) && round < 10000; ++round) {
            // Each round starts again from the plain name, so the numbers replace each other:
            // lead417, then lead52, not lead41752.
            text.assign(name);
            text.appendFormat("%d", randomBelow(999));
        }
    }
    tempHandleNames.setItem(tempEntry(handle), text.text());
}

void ModComponent::handleName(int handle, SimpleString& text) const
{
    if (handle >= 0)
        text.assign(handle < handleNames.count() ? handleNames.textAt(handle) : "");
    else
        text.assign(tempEntry(handle) < tempHandleNames.count() ? tempHandleNames.textAt(tempEntry(handle)) : "");
}

int ModComponent::findHandleByName(const char* name) const
{
    if (!name)
        return 0;
    for (int h = 0; h < handleNames.count(); ++h)
        if (std::strcmp(handleNames.textAt(h), name) == 0)
            return h;
    for (int e = 2; e < tempHandleNames.count(); ++e)
        if (std::strcmp(tempHandleNames.textAt(e), name) == 0)
            return -e - 1;
    return 0;
}

int ModComponent::createTempHandles(const char* name, int n)
{
    if (n < 1)
        return 0;
    // A free run: unmapped, unnamed entries from the third on.
    int start = -1;
    // Both -1 and -2 count as free once the name is empty, so entries given up through
    // releaseTempHandle are used again.
    int run = 0;
    for (int e = 2; e < tempHandles.count() && run < n; ++e) {
        bool free = tempHandles.at(e) < 0 && tempHandleNames.textAt(e)[0] == 0;
        if (free) {
            if (run == 0)
                start = e;
            ++run;
        } else {
            run = 0;
        }
    }
    // A run touching the end of the list is extended: with 5 entries, just entry 4 free and n = 3,
    // start stays 4 and the list grows to 7, giving handles -5, -6 and -7.
    if (run < n) {
        if (run == 0)
            start = tempHandles.count() > 2 ? tempHandles.count() : 2;
        while (tempHandles.count() < start + n) {
            tempHandles.add(-1);
            tempHandleNames.addCString("");
        }
    }
    SimpleString base(name ? name : "");
    if (base.isEmpty()) {
        base.assign("SC_");
        base.appendFormat("%d", randomBelow(999));
    }
    for (int k = 0; k < n; ++k) {
        SimpleString text(base.text());
        if (k > 0)
            text.appendFormat("_%d", k);
        tempHandles.setAt(start + k, -1);
        tempHandleNames.setItem(start + k, text.text());
    }
    return -start - 1;
}

void ModComponent::setTempHandleName(int handle, const char* name)
{
    if (handle >= 0)
        return;
    int e = tempEntry(handle);
    // Entries are made on demand: handle -6 with two entries grows both lists to six.
    while (tempHandles.count() <= e) {
        tempHandles.add(-1);
        tempHandleNames.addCString("");
    }
    tempHandleNames.setItem(e, name ? name : "");
    tempHandles.setAt(e, -1);
}

void ModComponent::releaseTempHandle(int handle)
{
    if (handle >= 0 || tempEntry(handle) >= tempHandles.count())
        return;
    tempHandleNames.setItem(tempEntry(handle), "");
    tempHandles.setAt(tempEntry(handle), -2);
}

void ModComponent::resetTempHandles()
{
    for (int e = 0; e < tempHandles.count(); ++e)
        releaseTempHandle(-e - 1);
    tempHandles.clear();
    tempHandleNames.freeAll();
    // These stand for handles -1 and -2, which findHandleByName and createTempHandles pass over by
    // starting at entry 2.
    for (int e = 0; e < 2; ++e) {
        tempHandles.add(-1);
        tempHandleNames.addCString("");
    }
}

void ModComponent::resetAll()
{
    for (int i = 0; i < count_; ++i)
        components[i]->reset();
    // Handle 0 is freed as well, though componentOfHandle still answers component 0 for it through
    // its fallback. Temporary mappings stay.
    for (int h = 0; h < handles.count(); ++h)
        handles.setAt(h, -1);
}

void ModComponent::setSampleRate(float rate)
{
    for (int i = 0; i < count_; ++i)
        components[i]->setSampleRate(rate);
}

int ModComponent::indexOfComponent(const SoundComponent* component) const
{
    for (int i = 0; i < count_; ++i)
        if (components[i] == component)
            return i;
    return -1;
}

int ModComponent::handleOfComponent(const SoundComponent* component) const
{
    int index = indexOfComponent(component);
    if (index < 0)
        return kNoHandle;
    for (int h = 0; h < handles.count(); ++h)
        if (handles.at(h) == index)
            return h;
    for (int e = 0; e < tempHandles.count(); ++e)
        if (tempHandles.at(e) == index)
            return -e - 1;
    return kNoHandle;
}

int ModComponent::countFollowers(const SoundComponent* component) const
{
    int n = 0;
    // The null test keeps components without a master from counting as followers of a missing
    // component.
    for (int i = 0; i < count_; ++i)
        if (component && components[i]->master == component)
            ++n;
    return n;
}

int ModComponent::countFollowers(int index) const { return countFollowers(componentAt(index)); }

int ModComponent::chooseNewMaster(const SoundComponent* component) const
{
    int followers = countFollowers(component);
    if (followers == 0)
        return -2;
    if (followers == 1)
        return -1;
    for (int i = 0; i < count_; ++i)
        if (components[i]->master == component)
            return i;
    return -2;
}
