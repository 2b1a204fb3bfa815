// Undo and redo over the multi's shared undo ring: the window finds the step to
// undo or redo, names it, applies it to the engine and moves the ring's position.
// Main thread. The ring is shared with the engine's threads that record steps, so
// every look at it happens under its mutex, which is let go before a question is
// asked or a step applied; a step is copied while the mutex is held and applied
// from the copy, and one that left the ring meanwhile is not applied.
#include "MasterPane.h"

#include "Alerts.h"
#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "HostListener.h"
#include "MasterPart.h"
#include "RhEngine.h"
#include "SimpleString.h"
#include "UndoManager.h"

#include <cstring>
#include <mutex>

UndoManager* MasterPane::undoManager() const { return engine_; }

UndoStep* MasterPane::stepToUndo()
{
    UndoManager* ring = undoManager();
    return ring ? ring->undoTarget() : nullptr;
}

UndoStep* MasterPane::stepToRedo()
{
    UndoManager* ring = undoManager();
    return ring ? ring->redoTarget() : nullptr;
}

void MasterPane::undo(int ask)
{
    UndoManager* ring = undoManager();
    if (!ring)
        return;
    UndoStep* step = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ring->mutex());
        if (!ring->currentStep()) {
            step = ring->getStep(ring->stepCount() - 1);
            // The newest edit may not know its result yet: the present value (or
            // state) becomes its after-state, so that a redo can restore it.
            if (step)
                engine_->completeLastUndoStep(nullptr);
        } else if (ring->lastAction() == 0) {
            step = ring->stepBeforeCurrent();
        } else {
            step = ring->currentStep();
        }
    }
    if (!step)
        return;
    if (ask) {
        describeUndoStep(step);
        SimpleString question;
        {
            std::lock_guard<std::recursive_mutex> lock(ring->mutex());
            if (ring->indexOfStep(step) < 0)
                return;
            question.appendFormat("Undo %s?", step->label.text());
        }
        if (QuestionBox(0).askCaution(question.text()) != 1)
            return;
    }
    applyUndoStep(step, 0);
}

void MasterPane::redo()
{
    UndoManager* ring = undoManager();
    if (!ring)
        return;
    UndoStep* step = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ring->mutex());
        if (!ring->currentStep())
            return;
        step = ring->lastAction() == 1 ? ring->stepAfterCurrent() : ring->currentStep();
    }
    if (step)
        applyUndoStep(step, 1);
}

void MasterPane::applyUndoStep(UndoStep* step, int redo)
{
    UndoManager* ring = undoManager();
    if (!ring || !step)
        return;
    // What the step holds, taken while the ring still holds it.
    int kind, index, restoreAll, key;
    float value;
    RhEngine* partEngine;
    SimpleString path;
    int64_t size;
    uint64_t print, serial;
    {
        std::lock_guard<std::recursive_mutex> lock(ring->mutex());
        if (ring->indexOfStep(step) < 0)
            return;
        kind = step->kind;
        index = step->changeId;
        key = step->key;
        value = redo ? step->valueAfter : step->valueBefore;
        partEngine = step->engine;
        restoreAll = step->restoreAll;
        path = redo ? step->afterPath : step->beforePath;
        size = redo ? step->afterSize : step->beforeSize;
        print = redo ? step->afterPrint : step->beforePrint;
        serial = redo ? step->afterSerial : step->beforeSerial;
    }
    if (kind == 0) {
        // Through the plug-in, as an edit in the window goes: the host hears of
        // it and the window shows it; the suspension keeps it from being recorded.
        ring->suspend(kParameterUndoToken);
        if (HostListener* host = engine_->getHostListener())
            host->parameterChanged(index, 1, 0, value);
        else
            engine_->setParameter(index, 0, 1, value);
        ring->resume(kParameterUndoToken);
    } else if (kind == 1) {
        // A step of the window's own (a page's arrangement): the page applies it.
        ring->suspend(kParameterUndoToken);
        applyWindowStep(index, key, value);
        ring->resume(kParameterUndoToken);
    } else if (kind == 2 && partEngine) {
        SimpleString text;
        if (!path.isEmpty() && size >= 0) {
            if (!UndoManager::isRingFileCurrent(serial) || !UndoManager::readRingFile(path.text(), size, print, text)) {
                // The ring's file was taken again or is not what was written:
                // this step cannot be restored.
                logMessage("Undo: the state of step \"%s\" is gone", path.text());
                std::lock_guard<std::recursive_mutex> lock(ring->mutex());
                const int at = ring->indexOfStep(step);
                if (at >= 0)
                    ring->removeStepAt(at);
                return;
            }
            // The part editor resumes recording once it has refreshed after
            // this load: the cleared mark tells it the load was this one.
            ring->suspend(kStateUndoToken);
            partEngine->patchLoadedMark = 0;
            const std::uint32_t flags = restoreAll ? kAllLoadFlags : kStateLoadFlags;
            partEngine->setLoadFlags(flags);
            partEngine->loadStateText(text, flags);
            partEngine->setLoadFlags(kAllLoadFlags);
        }
    }
    ring->setCurrentStep(step, redo);
}

void MasterPane::describeUndoStep(UndoStep* step)
{
    UndoManager* ring = undoManager();
    if (!ring || !step || !engine_)
        return;
    std::lock_guard<std::recursive_mutex> lock(ring->mutex());
    if (ring->indexOfStep(step) < 0)
        return;
    const int index = step->changeId;
    int partParameter = -1, part = -1;
    engine_->splitParameterIndex(index, &partParameter, &part, nullptr, nullptr);
    if (step->kind == 0) {
        SimpleString name;
        if (index >= DadudOzuduv::kFirstPartParameter && part >= 0) {
            char text[64] = {};
            if (MasterPart* partEngine = engine_->part(part))
                partEngine->copyParameterDisplayName(partParameter, text, sizeof text);
            name.assign(text);
            if (text[0] && step->part > 0)
                name.appendFormat(" (part %d)", step->part + 1);
        } else if (index >= 0) {
            engine_->getMasterParameterName(index, name, false, nullptr);
        }
        if (name.isEmpty())
            name.assign("last edit");
        step->label = name;
        return;
    }
    if (step->kind == 2) {
        if (index >= DadudOzuduv::kFirstPartParameter && !std::strchr(step->label.text(), '[')) {
            char text[64] = {};
            if (MasterPart* first = engine_->part(0))
                first->copyParameterDisplayName(partParameter, text, sizeof text);
            if (text[0])
                step->label.appendFormat(" [%s]", text);
        }
        if (!std::strstr(step->label.text(), "(part") && step->part > 0)
            step->label.appendFormat(" (part %d)", step->part + 1);
    }
}

void MasterPane::partRefreshedAfterLoad(int part)
{
    RhEngine* partEngine = engine_ ? engine_->getPartEngine(part) : nullptr;
    UndoManager* ring = undoManager();
    if (!partEngine || !ring || partEngine->patchLoadedMark)
        return;
    ring->resume(kStateUndoToken);
    partEngine->patchLoadedMark = 1;
}
