#pragma once
// One user-built control of a part's custom control pages: what it looks like
// on the pane (kind, style, position, label, choice texts, page and drawing
// layer) and its routings to target parameters.
#include "CustomControlRouting.h"
#include "PointerArray.h"
#include "SimpleString.h"
#include "StringList.h"

class RhEngine;
class XmlElement;

class CustomControl {
public:
    static constexpr int kMlccPage = 8;
    // The most routings a control keeps and the most choice texts it has.
    static constexpr int kMostRoutings = 47;
    static constexpr int kChoiceCount = 8;

    CustomControl();
    ~CustomControl();
    CustomControl(const CustomControl& other);
    CustomControl& operator=(const CustomControl& other);

    // Kind properties: routable controls may hold routings; stepped ones map
    // through step values instead of the curve.
    static bool isRoutableKind(int kind);
    static bool isSteppedKind(int kind);
    bool isRoutable() const { return isRoutableKind(kind); }
    bool isStepped() const { return isSteppedKind(kind); }

    // Deep copy; the routings are replaced by copies of the other's.
    void assign(const CustomControl& other);
    void clear(int deleteRoutings, int resetPosition);
    // Kinds 19, 20 and the kinds that are not routable drop every routing.
    void setKind(int newKind);

    int getRoutingCount() const { return routings.count(); }
    CustomControlRouting* routingAt(int j) const { return static_cast<CustomControlRouting*>(routings.at(j)); }
    // -1 when j is out of range.
    int routingTarget(int j) const;
    int getRouting(int j, CustomControlRouting& out) const;
    int setRouting(int j, const CustomControlRouting& routing);
    // Keeps one routing per target: a routing for a present target updates it.
    // A kind that is not routable takes nothing unless forced (the answer is
    // then count - 1). A new target beyond kMostRoutings routings is dropped
    // (-1). Answers the routing's index.
    int addRouting(const CustomControlRouting& routing, int force);
    int addRoutingTo(int parameter, int force);
    void removeRouting(int j);
    void removeAllRoutings();
    // For a control with a kind: the first routing with that target.
    bool findRouting(int parameter, int& j) const;
    int setRoutingPoint(int j, int p, float x, float y);
    int hasRouting(int j) const { return j >= 0 && j < getRoutingCount() ? 1 : 0; }
    // The set step values of routing 0.
    int countStepValues() const;
    // Routing j's curve at x, clamped to 0 .. 1; false (y = x) without a value.
    bool mapRoutingValue(int j, float x, float& y) const;
    // The control value that gives the target value through routing j.
    bool controlValueForTarget(int j, float targetValue, float& value) const;

    // Writes or reads the control's attributes and "ENUMCHOICETEXT" children;
    // a read keeps the routings and marks and takes "DLyr" from defaultLayer
    // when it is missing. The label is written through the engine.
    int serialize(XmlElement& xml, int writing, int readPositions, int defaultLayer, RhEngine* engine);

    int getChoiceCount() const { return choiceTexts.count(); }
    int getChoiceText(int i, SimpleString& out) const;
    // 0 for an index outside 0 .. kChoiceCount - 1, which writes nothing.
    int setChoiceText(int i, const char* text);

    SimpleString label;
    int displaySwitch = 1;
    int x = 0, y = 0;
    int markLeft = 0, markRight = 0;
    int labelOffset = 0;
    int width = 0;
    int style = 0;
    int polarity = 0;
    int labelSize = 2;
    int preferredTarget = 0;
    int kind = 0;
    StringList choiceTexts;
    PointerArray routings;  // owned CustomControlRouting
    int page = 0;
    int layer = 0;
};
