// A browser's own remote interface: what a browser learn does to the browser the
// window hands it on to. A step moves the item list's selection and loads the item,
// a selection picks a row, a name is a row's text, and a filter step moves one of
// the filter columns.
#include "BrowserPane.h"

#include "SimpleString.h"

int BrowserPane::remoteStepSelection(int next)
{
    stepSelection(next != 0);
    return 1;
}

int BrowserPane::remoteSelectItem(int index)
{
    selectRow(index);
    return 1;
}

int BrowserPane::remoteItemName(int index, SimpleString& out)
{
    getRowName(index, out);
    return out.isEmpty() ? 0 : 1;
}

int BrowserPane::remoteStepFilterColumn(int direction, int column, float value)
{
    stepLevelColumn(direction != 0, column, value);
    return 1;
}
