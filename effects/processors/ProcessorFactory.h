#pragma once
// The one place where a processor type number becomes a processor: types 0
// to 57 of the effect units. The processors of the modelled units (types
// 38-42, 45-48, 51-54 and 57) live in a library above this one and register
// their constructors here by an explicit call when the program starts; type
// 56 joins two of them (46 and 38). Neither call runs on the audio thread.
#include "DspProcessor.h"

#include <memory>

using DspProcessorConstructor = DspProcessor* (*)();

// Registers (or, with null, forgets) the constructor of an outside type.
// False for a type that this library builds itself or that is empty.
bool registerDspProcessorType(int type, DspProcessorConstructor make);

// The processor of a type, owned by the caller; null for types 43, 44, 49,
// 55, values outside 0..57, and outside types not registered.
std::unique_ptr<DspProcessor> createDspProcessor(int type);

// A parameter's normalised position for a real value, from a processor of
// the type made for the question; -1 when the type gives no processor.
float processorParameterToNormalized(int type, int index, float value);
