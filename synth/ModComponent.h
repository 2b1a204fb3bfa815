#pragma once
// ModComponent: the pool that owns sound components and hands them out by
// handle and by name. Positive handles 0, 1, 2 ... map to component indexes
// (-1 free); temporary handles -1, -2 ... map the same way (-1 free, -2
// reserved). A handle that maps to nothing gives component 0.
#include "IntArray.h"
#include "StringList.h"

class SimpleString;
class SoundComponent;

class ModComponent {
public:
    static constexpr int kMaxComponents = 255;
    static constexpr int kFixedIndexes = 254;
    static constexpr int kNoHandle = -876543;

    // `count` components (at most 255); with `withFilter` components 0..253
    // own a synthesis filter.
    ModComponent(int count, bool withFilter);
    virtual ~ModComponent();
    ModComponent(const ModComponent&) = delete;
    ModComponent& operator=(const ModComponent&) = delete;

    // Copies the names; one free handle per name after the first.
    virtual void setHandleNames(const StringList& names);
    // The component of the handle, activated: an existing mapping (status 0),
    // or the first inactive component from `first` (useFirst) or 254 upwards
    // (status 1; 2 when `first` was used and the index is 254 or more). -1
    // when none is free, -2 for a handle out of range.
    virtual int acquire(int handle, int* status, int first, int useFirst);
    // The handle's index; the handle then maps to 0.
    virtual int release(int handle);
    virtual bool isFixedIndex(int i) const { return i < kFixedIndexes; }
    virtual void forEachActive(void (*visitor)(SoundComponent*, void*), void* argument);
    // Up to *count active components and their indexes; *count gets the number found.
    virtual void collectActive(SoundComponent** components, int* indexes, int* count);
    virtual SoundComponent* componentAt(int i) const;
    // The first positive handle of the index, else the first temporary one; 0 when none.
    virtual int handleOfIndex(int i) const;
    // Component 0 for a handle that maps to no component.
    virtual SoundComponent* componentOfHandle(int handle) const;
    // Names a temporary handle; a name in use gets a random number appended.
    virtual void nameTempHandle(int handle, const char* name);
    // The handle's name into text ("" out of range).
    virtual void handleName(int handle, SimpleString& text) const;
    // A positive handle of that name, else a temporary one (from the third
    // entry on); 0 when none.
    virtual int findHandleByName(const char* name) const;
    // Reserves n consecutive temporary handles named name, name_1, name_2 ...
    // ("SC_<random>" without a name); gives the first.
    virtual int createTempHandles(const char* name, int n);
    virtual void setTempHandleName(int handle, const char* name);
    // Releases every temporary handle and leaves two unnamed free entries.
    virtual void resetTempHandles();
    virtual void resetAll();
    virtual void setSampleRate(float rate);
    virtual int tempHandleCount() const { return tempHandles.count(); }
    virtual int handleCount() const { return handles.count(); }
    virtual int unused() { return 0; }

    int count() const { return count_; }
    int indexOfComponent(const SoundComponent* component) const;
    // The component's handle, kNoHandle when it has none.
    int handleOfComponent(const SoundComponent* component) const;
    // Its name emptied, the entry reserved (-2).
    void releaseTempHandle(int handle);
    int countFollowers(int index) const;
    int countFollowers(const SoundComponent* component) const;
    // The index of the first follower, -1 when it has one follower, -2 when none.
    int chooseNewMaster(const SoundComponent* component) const;

private:
    int mapOf(int handle) const;
    void setMap(int handle, int index);
    bool nameInUse(const char* name, int exceptHandle) const;

    int count_ = 0;
    SoundComponent* components[kMaxComponents] = {};
    IntArray handles;
    StringList handleNames;
    IntArray tempHandles;
    StringList tempHandleNames;
};
