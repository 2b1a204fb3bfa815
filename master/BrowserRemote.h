#pragma once
// What the master asks of the browser the user sees when a learned controller
// steps or picks browser items: step the selection, select an item, name an
// item, step one filter column. The main window registers its own, which hands
// each call on to the browser it shows; every browser offers the same four.
class SimpleString;

class BrowserRemote {
public:
    virtual ~BrowserRemote() = default;
    // Next (1) or previous (0) item, wrapping.
    virtual int remoteStepSelection(int next) = 0;
    virtual int remoteSelectItem(int index) = 0;
    // The name of an item (negative index: the selected one).
    virtual int remoteItemName(int index, SimpleString& out) = 0;
    virtual int remoteStepFilterColumn(int direction, int column, float value) = 0;
};
