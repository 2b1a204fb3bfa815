#pragma once
// What part panes, pages and browsers ask of the main window. The window
// supplies the queries; this interface keeps the batch-update flag and the
// page-return memory that every window has. What the browsers ask is their own
// interface (below the main window), which this one takes on.
#include "BrowserOwner.h"

#include <cstdint>

class Index;
class PluginEditorBase;
class ThinRule;

class MainWindowServices : public BrowserOwner {
public:
    ~MainWindowServices() override = default;

    // The part a control belongs to; the layer out is -1 when the window cannot tell.
    virtual int partOfControl(void* control, int* layer)
    {
        (void)control;
        if (layer)
            *layer = -1;
        return 0;
    }
    // Set while a batch of parameter values is being applied, so that panes can
    // hold back work they would otherwise do for every single value.
    virtual void setBatchUpdate(bool on) { batchUpdate_ = on; }
    virtual bool isBatchUpdate() const { return batchUpdate_; }
    virtual bool isMaster399On() = 0;
    // An integer setting of the sample database, and a copy of its thinning rule
    // (false when there is no database to copy from).
    virtual void setSampleDatabaseSetting(std::int32_t value) = 0;
    virtual bool getSampleDatabaseRecord(ThinRule& out) = 0;
    virtual void reserved() {}
    // A browser of the shown part page opened (true) or closed.
    virtual void browserShown(bool shown) { (void)shown; }
    virtual Index* getPatchSearchIndex() { return nullptr; }
    // The editor whose update queue carries background work to the main thread
    // (PluginEditorBase::queueWork); null while the window has no editor.
    virtual PluginEditorBase* updateQueue() { return nullptr; }

    std::int32_t returnMode() const { return returnMode_; }
    std::int32_t returnPage() const { return returnPage_; }
    void setReturn(std::int32_t mode, std::int32_t page)
    {
        returnMode_ = mode;
        returnPage_ = page;
    }

private:
    bool batchUpdate_ = false;
    std::int32_t returnMode_ = 0;
    std::int32_t returnPage_ = -1;
};
