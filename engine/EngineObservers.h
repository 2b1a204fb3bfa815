#pragma once
// The small interfaces through which other objects follow an engine: per
// parameter listeners, engine-wide value hooks, the observer of parameter
// attributes in XML, and the editor's program navigator.
#include <cstdint>

class RhEngine;
class SimpleString;
class XmlElement;

class ParameterListener {
public:
    virtual ~ParameterListener() = default;
    // A change of the parameter the listener was registered on; the result
    // becomes the set operation's answer when this listener was called last.
    virtual float parameterChanged(int index, intptr_t context, float value) = 0;
    // On listeners of parameter 0: modulation routings were added or removed
    // (-1 for the side that does not apply).
    virtual void routingChanged(int added, int removed) { (void)added; (void)removed; }
};

class ValueHook {
public:
    virtual ~ValueHook() = default;
    virtual float hookValue(int index, RhEngine* engine, float value) = 0;
};

// Told of every parameter attribute an engine writes or reads, by key and
// parameter index, so that bindings to parameters (MIDI learns) can follow
// the stored keys.
class SerializationObserver {
public:
    virtual ~SerializationObserver() = default;
    virtual void attributeWritten(XmlElement& element, const char* key, int index) = 0;
    virtual void attributeRead(XmlElement& element, const char* key, int index) = 0;
    // After a read: the controls' parameters at from[i] now live at to[i].
    virtual void controlParametersMoved(const int* from, const int* to, int count)
    {
        (void)from;
        (void)to;
        (void)count;
    }
};

// The editor's browser, which steps through and lists the programs an engine offers.
class ProgramNavigator {
public:
    virtual ~ProgramNavigator() = default;
    // Direction 1 forward, 0 back.
    virtual void stepProgram(int direction) = 0;
    virtual void selectProgram(int index) = 0;
    // The name of entry index; empty past the last entry.
    virtual void programName(int index, SimpleString& out) = 0;
};

// An object that writes its settings as the attributes of an element and reads
// them back (modules, parameter blocks): what preset files hold. `flags` is
// the caller's (a module's first parameter, for example).
class XmlSerializable {
public:
    virtual ~XmlSerializable() = default;
    virtual int serializeXml(XmlElement& element, int flags, int writing, RhEngine* engine) = 0;
};
