#pragma once
// What the main window asks of a browser it holds, beside what the browser asks of
// the window (BrowserOwner): the browser's own remote interface (the four steps a
// browser learn makes), whether the user made it independent of the browsers it
// would follow, the browsers that follow it, and the items another browser added
// to a project. And the weights of the similarity sort that the window supplies.
#include "BrowserRemote.h"

#include <string>
#include <vector>

class StringList;

class BrowserLink : public BrowserRemote {
public:
    ~BrowserLink() override = default;

    int remoteStepSelection(int next) override
    {
        (void)next;
        return 0;
    }
    int remoteSelectItem(int index) override
    {
        (void)index;
        return 0;
    }
    int remoteItemName(int index, SimpleString& out) override
    {
        (void)index;
        (void)out;
        return 0;
    }
    int remoteStepFilterColumn(int direction, int column, float value) override
    {
        (void)direction;
        (void)column;
        (void)value;
        return 0;
    }
    // Marked by the user as not following the other browsers.
    virtual bool isIndependent() const { return false; }
    // The browsers that move along with this one.
    virtual void setFollowingBrowsers(const std::vector<BrowserLink*>& browsers) { (void)browsers; }
    // Items another browser added to a project.
    virtual void addToProject(const StringList& items, const char* project)
    {
        (void)items;
        (void)project;
    }
    // The browser's multi-level kind: the multi browser.
    virtual bool isMultiBrowser() const { return false; }
    // Selects the library in the first filter column (the first entry when none is
    // named), puts the other columns back to their first entries and lists only the
    // items whose names begin with the prefix.
    virtual void selectLibraryAndPrefix(const char* library, const char* prefix)
    {
        (void)library;
        (void)prefix;
    }
};

// The weights of the similarity sort: what one shared attribute value, one shared
// word of the item names and one shared keyword add to a candidate's score.
class SorvelleWeights {
public:
    virtual ~SorvelleWeights() = default;
    virtual double attributeWeight(const char* name) = 0;
    // The weight of each shared word of the names, and of each shared keyword.
    virtual float nameWordWeight() { return 1.0f; }
    virtual float keywordWeight() { return 1.0f; }
    // The same weights given the candidate's own words, for a supplier that weighs
    // candidates by their words; the plain weights otherwise.
    virtual double nameWordWeight(const std::vector<std::string>& entryWords)
    {
        (void)entryWords;
        return nameWordWeight();
    }
    virtual double keywordWeight(const std::vector<std::string>& entryWords)
    {
        (void)entryWords;
        return keywordWeight();
    }
};
