#pragma once
// The effects rack's class operations: the table of the 59 effect types (and
// type 0, "No Effect") that answers, without creating a unit, everything the
// engine and the editor ask about a type, and the unit factory.
//
// Queries (all through queryType, which first clears every output):
//   0 getParameterKind   control kind of a parameter (0 knob, 1 menu of value
//                        texts, 2 switch, 3 read-out, 4 model menu, 8 widens
//                        the menu before it)
//   1 getParameterCount  2 getTypeName   3 getDefaultValue
//   4 getValueText       text of one choice; "" past the last
//   5 getModelMenu       folder menu of the unit's impulse files
//   6 getControlPictures 7 getParameterMarks   8 needsRecreate
//   9 keepsFirstParameterOnLoad
// Types outside 1..59 answer as type 0.
//
// The unit classes live in libraries above this one; they register their
// constructors (and the impulse folder of the modelled units) once at start-up.
#include "SimpleString.h"

class EffectUnit;

constexpr int kEffectTypeCount = 60;  // types 0 .. 59

// Everything a query may answer; queryType clears it first.
struct EffectTypeAnswer {
    int kind = 0;
    int count = 0;
    int flag = 0;
    float defaultValue = 0.5f;
    SimpleString* text = nullptr;  // names, value texts and menus (emptied first)
    int pictures[6] = {};          // knob, switch, switch states, strip, strip states, button
};

using EffectUnitConstructor = EffectUnit* (*)();
// The impulse folder of the modelled units (without the unit's name).
using ImpulseFolderFunction = void (*)(SimpleString& folder);

class EffectsRack {
public:
    enum Query {
        kQueryKind = 0,
        kQueryCount = 1,
        kQueryName = 2,
        kQueryDefault = 3,
        kQueryValueText = 4,
        kQueryModelMenu = 5,
        kQueryPictures = 6,
        kQueryMarks = 7,
        kQueryRecreate = 8,
        kQueryKeepFirst = 9,
    };

    // The one dispatcher behind the queries.
    static void queryType(int query, int type, int index, int valueIndex, EffectTypeAnswer& answer);

    static int getParameterKind(int type, int index);
    static int getParameterCount(int type);
    static void getTypeName(int type, SimpleString& name);
    static float getDefaultValue(int type, int index);
    static void getValueText(int type, int index, int valueIndex, SimpleString& text);
    // Types 46 and 52 to 59 write their model menu; others leave text untouched.
    static void getModelMenu(int type, SimpleString& text);
    static void getControlPictures(int type, int pictures[6]);
    static void getParameterMarks(int type, int index);
    static int needsRecreate(int type);
    static int keepsFirstParameterOnLoad(int type);

    // The first type whose name equals name exactly (case-sensitive); -1 for none.
    static int findTypeByName(const SimpleString& name);
    // A new unit of the type (the caller owns it), or null for type 0, types
    // outside 1..59 and types whose unit is not registered.
    static EffectUnit* createUnit(int type);

    // Registration, once at start-up by the unit libraries (null unregisters).
    static void registerUnit(int type, EffectUnitConstructor constructor);
    static void registerImpulseFolder(ImpulseFolderFunction function);
};
