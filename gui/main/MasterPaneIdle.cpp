// The base part of the main window's idle cycle, every 10 ms on the main
// thread: what the master and the pool's jobs left for the window (notices, the
// pending message, progress texts, activity marks, memory figures, the update
// check's result) is taken here and shown.
//
// Other threads never touch a view: the audio thread leaves whole numbers in
// atomics and its notices in the board's lock-free queue, which this cycle
// drains; the notice texts and the pending message are copied out under the
// board's mutex, so no half-written text is ever shown.
#include "MasterPane.h"
#include "HeldNoteTraining.h"
#include "MasterPaneIdle.h"

#include "Alerts.h"
#include "ArtStyle.h"
#include "BrowserPane.h"
#include "DadudOzuduv.h"
#include "MemoryUtilities.h"
#include "MidiLearn.h"
#include "NoteNames.h"
#include "PathTexts.h"
#include "ProgressDisplays.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SimpleString.h"
#include "TextLabel.h"
#include "ThreadPool.h"
#include "Timers.h"
#include "WellKnownFolders.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace idlecycle {

ProgressText parseProgressText(const char* text)
{
    ProgressText result;
    if (!text)
        return result;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Digits only, at most nine of them: a longer run is no percentage and must
    // not overflow.
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (digits < 9)
            value = value * 10 + (*p - '0');
        ++digits;
        ++p;
    }
    result.value = digits ? int(negative ? -value : value) : 0;
    result.previewReady = std::strchr(text, 'R') != nullptr;
    return result;
}

void formatMemoryText(std::uint64_t usedBytes, std::uint64_t availableBytes, SimpleString& out)
{
    const std::uint64_t mebibyte = 1024 * 1024;
    char text[96];
    if (availableBytes != 0)
        std::snprintf(text, sizeof text, "Memory used %s mb (avail. %s)", formatThousands(usedBytes / mebibyte),
                      formatThousands(availableBytes / mebibyte));
    else
        std::snprintf(text, sizeof text, "Memory used %s mb", formatThousands(usedBytes / mebibyte));
    out.assign(text);
}

void formatDiagnosticsLine(const DiagnosticsFigures& f, SimpleString& out)
{
    const long spare = f.spareCounter > 0 ? long(f.spareCounter) : 0L;
    const double secondSpare = f.secondSpareCounter > 0 ? double(f.secondSpareCounter) / 1000000.0 : 0.0;
    const double megabytes = f.streamingBytes > 0 ? double(f.streamingBytes) / 1000000.0 : 0.0;
    const std::uint64_t second = f.secondCounter > 0 ? std::uint64_t(f.secondCounter) : 0;
    char text[192];
    std::snprintf(text, sizeof text, "%d/%d(%d) %d(%ld)/%s  %.0f/%.0f %d", f.waitingJobs, f.threadCount,
                  f.runningJobs, int(f.firstCounter), spare, formatThousands(second), secondSpare, megabytes,
                  f.underruns);
    out.assign(text);
}

bool readStandaloneHostPath(const char* folder, SimpleString& out)
{
    if (!folder || !*folder)
        return false;
    // The folder must be the user's own and closed to others: a file another
    // user could plant there must not steer an import.
    struct stat folderInfo;
    if (lstat(folder, &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        return false;
    if (folderInfo.st_uid != geteuid() || (folderInfo.st_mode & 077) != 0)
        return false;
    SimpleString path(folder);
    appendPathComponent(path, kStandaloneHostFile);
    const int fd = open(path.text(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat fileInfo;
    if (fstat(fd, &fileInfo) != 0 || !S_ISREG(fileInfo.st_mode)) {
        close(fd);
        return false;
    }
    char buffer[kStandaloneHostPathBytes + 1];
    int filled = 0;
    while (filled < kStandaloneHostPathBytes) {
        const ssize_t n = read(fd, buffer + filled, size_t(kStandaloneHostPathBytes - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        filled += int(n);
    }
    close(fd);
    if (filled <= 0)
        return false;
    buffer[filled] = 0;
    out.assign(buffer);
    return true;
}

} // namespace idlecycle

namespace {

// Shared by every window of the process; only main threads advance it, but a
// host may run two editors' timers on two threads.
std::atomic<std::uint32_t> gIdleTicks{0};

// The progress display's bar colour of each state; the track is the style's (the frame
// and text colours of each state are the same light grey).
const kit::Color kPreviewReadyBar(224, 174, 49);
const kit::Color kPleaseWaitBar(210, 67, 50);
const kit::Color kCompleteBar(52, 151, 46);

} // namespace

std::uint32_t MasterPane::idleTicks() { return gIdleTicks.load(std::memory_order_relaxed); }

void MasterPane::setIdleTicks(std::uint32_t ticks) { gIdleTicks.store(ticks, std::memory_order_relaxed); }

std::int32_t MasterPane::idle() { return runBaseIdle(); }

std::int32_t MasterPane::runBaseIdle()
{
    // 1. A popup menu of the window is open: nothing moves under it.
    if (menuOpen_)
        return 0;
    // 2. Out of memory since the product's check: the hint says so.
    if (outOfMemoryFlag()) {
        showHintAtHome("Out of Memory");
        return 1;
    }
    // A thinning panel's training collects the notes held now.
    if (thinningTraining_)
        thinningTraining_->poll();
    // 3. The tick counter.
    std::uint32_t tick = gIdleTicks.load(std::memory_order_relaxed);
    tick = tick >= kLastTick ? 0 : tick + 1;
    gIdleTicks.store(tick, std::memory_order_relaxed);

    // 4. The progress display hides once its countdown has run out.
    if (progressCountdown_ >= 0) {
        const std::int32_t was = progressCountdown_--;
        if (was == 0 && idleProgress_)
            idleProgress_->setVisible(false);
    }

    // 5. Activity lights: each part's mark is taken (and reset) once per tick.
    updateActivityLights();

    if (engine_) {
        // What the audio thread queued joins the board first.
        engine_->drainAudioNotices();
        // 6. The pending message becomes notice 1.
        SimpleString text;
        if (engine_->takePendingMessage(text))
            engine_->postNotice(text.text(), 1);
        // 7. The notices, slot by slot; a slot posted twice shows its last text once.
        for (int slot = 0; slot < NoticeBoard::kSlots; ++slot)
            if (engine_->takeNotice(slot, text))
                handleNotice(slot, text);
    }

    // 8. The held notes on the Stack page.
    if (shownPage_ == kMultiPageIndex)
        showStackActivity();
    // 9. The diagnostics line on the settings page.
    if (shownPage_ == getSettingsPageIndex())
        updateDiagnosticsLine();
    // 10. The memory job.
    if (engine_ && tick % kMemoryJobTicks == 0)
        engine_->requestMemoryUsage(0);
    // 11. The hint label's countdown.
    tickHint();
    // 12. The idle clients.
    runIdleClients(tick % kIdleClientTicks == 0);
    // 13. The GUI-link follow memory.
    expireFollowMemory();
    // 14. The memory display.
    updateMemoryText();
    // 15. The update check.
    stepUpdateCheck();
    return 0;
}

void MasterPane::handleNotice(int slot, const SimpleString& text)
{
    switch (slot) {
    case 0:
        showHintAtHome(text.text());
        break;
    case 1:
        showNotice(text.text(), "Notice");
        break;
    case 2:
        showHint(nullptr, false, nullptr, false);
        break;
    case 3:
        showProgressText(text.text());
        break;
    case 4:
        if (engine_ && engine_->isGuiLinkEnabled())
            followGuiLink(static_cast<const MidiLearn*>(engine_->noticeValue()), int(engine_->noticeNumber()));
        break;
    case 5:
        if (engine_)
            recordGuiLink(static_cast<const MidiLearn*>(engine_->noticeValue()), int(engine_->noticeNumber()));
        break;
    case 6:
        importStandaloneHostPath();
        break;
    default:
        break;
    }
}

void MasterPane::showProgressText(const char* text)
{
    const idlecycle::ProgressText progress = idlecycle::parseProgressText(text);
    progressCountdown_ = -1;
    if (progress.value >= 100)
        progressCountdown_ = kProgressHideTicks;
    if (!idleProgress_)
        return;
    idleProgress_->setVisible(true);
    idleProgress_->setPercent(progress.value);
    if (progress.value >= 100) {
        idleProgress_->setColors(kCompleteBar, kit::art::kProgressTrack);
        idleProgress_->setStatusText("Complete");
    } else if (progress.previewReady) {
        idleProgress_->setColors(kPreviewReadyBar, kit::art::kProgressTrack);
        idleProgress_->setStatusText("Preview Ready");
    } else {
        idleProgress_->setColors(kPleaseWaitBar, kit::art::kProgressTrack);
        idleProgress_->setStatusText("Please Wait");
    }
}

void MasterPane::updateDiagnosticsLine()
{
    if (!diagnosticsLabel_)
        return;
    idlecycle::DiagnosticsFigures figures;
    figures.runningJobs = ThreadPool::getSubPoolStatus(1, &figures.waitingJobs, &figures.threadCount);
    if (SampleDatabaseWithSpigots* database = engine_ ? engine_->sampleDatabase() : nullptr) {
        figures.firstCounter = database->settings.firstCounter;
        figures.secondCounter = database->settings.secondCounter;
    }
    figures.streamingBytes = SampleFileSpigot::streamingMemoryBytes();
    figures.underruns = SampleFileSpigot::underrunCount();
    SimpleString line;
    idlecycle::formatDiagnosticsLine(figures, line);
    // Unchanged text: no redraw.
    if (std::strcmp(line.text(), diagnosticsLabel_->text()) != 0)
        diagnosticsLabel_->setText(line);
}

void MasterPane::updateMemoryText()
{
    if (!engine_)
        return;
    std::uint64_t used = 0, available = 0;
    engine_->getMemoryUse(used, available);
    idlecycle::formatMemoryText(used, available, memoryText_);
    if (memoryDisplay_)
        memoryDisplay_->poll();
}

void MasterPane::stepUpdateCheck()
{
    std::int32_t state = updateCheckState_.load(std::memory_order_acquire);
    if (state == 0) {
        updateCheckState_.store(1, std::memory_order_release);
        updateJobActive_.store(true, std::memory_order_release);
        if (!ThreadPool::addJob(this, &MasterPane::runUpdateCheck, 2, 0, false, true, &MasterPane::dropUpdateCheck)) {
            // The pool refused (it is shutting down): the next tick asks again.
            updateJobActive_.store(false, std::memory_order_release);
            updateCheckState_.store(0, std::memory_order_release);
        }
        return;
    }
    if (state >= 2 && state <= 4) {
        showUpdateNotice(state);
        updateCheckState_.store(5, std::memory_order_release);
    }
}

void MasterPane::runUpdateCheck(void* argument)
{
    auto* window = static_cast<MasterPane*>(argument);
    std::int32_t found = window->checkForUpdates();
    if (found < 2 || found > 4)
        found = 4;
    window->updateCheckState_.store(found, std::memory_order_release);
    // The window's teardown waits for this: the last touch of the window.
    window->updateJobActive_.store(false, std::memory_order_release);
}

void MasterPane::dropUpdateCheck(void* argument)
{
    // A check that never ran asks again at a later tick; the teardown no longer
    // waits for it.
    auto* window = static_cast<MasterPane*>(argument);
    window->updateCheckState_.store(0, std::memory_order_release);
    window->updateJobActive_.store(false, std::memory_order_release);
}

void MasterPane::finishUpdateCheck()
{
    // A fetch under way ends at once instead of running into its time-outs.
    stopUpdateCheck();
    while (updateJobActive_.load(std::memory_order_acquire))
        sleepMicroseconds(1000);
}

void MasterPane::importStandaloneHostPath()
{
    if (!engine_ || engine_->noticeNumber() != 0.0f)
        return;
    SimpleString folder;
    temporaryPath(folder, nullptr);
    SimpleString path;
    if (idlecycle::readStandaloneHostPath(folder.text(), path))
        importFromStandaloneHost(path.text(), 1);
}

void MasterPane::importFromStandaloneHost(const char* path, int flag)
{
    if (auto* browser = dynamic_cast<BrowserPane*>(getMultiLevelPane()))
        browser->importFromStandaloneHost(path, flag);
}
