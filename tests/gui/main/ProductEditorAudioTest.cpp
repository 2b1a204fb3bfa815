// The editor never breaks the audio: a chord held on part 1 and rendered by the
// test host on an audio thread of its own, while the main thread opens the
// product's editor, shows every page of parts 1 to 8, refreshes the parts 300
// times and loads a patch into part 2. numpy finds no silent 32-frame chunk in
// that render, and the render equal to the one of the same chord with no editor.
#include "Editor.h"
#include "render/LoadCountRequest.h"
#include "MasterPart.h"
#include "PartEditorInstalled.h"
#include "PartEditorInterface.h"
#include "ProductEditorSupport.h"
#include "ProductSoundSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace producteditoraudio {

constexpr int kBlock = 256;
// Room for the render of the main thread's work. The audio thread's pace slows as
// the room fills (see AudioThread::run), so that the work's end, not a count of
// blocks, ends the render however long a busy machine takes; a render that still
// runs out of it fails the test instead of growing on the audio thread.
constexpr int kMaxBlocks = 24000;
// Blocks at each pace: the first at one block each 6 ms, about a real host's pace at
// kBlock frames and 44.1 kHz, then each step half as fast. A faster first pace only
// made the render without the editor, which plays as many blocks, longer.
constexpr int kBlocksPerPace = 2000;
constexpr int kFirstPaceMs = 6;
const int kChord[] = {60, 64, 67, 71};

std::string builtInSynthPatch()
{
    const std::string module = BRASTEL_MODULE;
    return module.substr(0, module.rfind("/Contents/")) + "/Contents/Resources/Patches/Built-in Synth.prt_brs";
}

// The host's audio thread: the chord pressed on MIDI channel 1 before the first
// block, then blocks of kBlock frames (both channels, one after the other) until
// told to stop, or until `blocks` blocks when it is given. The buffer is made
// before the thread starts, so the thread itself never allocates.
class AudioThread {
public:
    explicit AudioThread(producteditor::Session& s) : s_(s), out_(size_t(kMaxBlocks) * 2 * kBlock) {}
    ~AudioThread()
    {
        if (thread_.joinable())
            stop();
    }
    void start(int blocks = -1)
    {
        limit_ = blocks;
        thread_ = std::thread([this] { run(); });
    }
    // Waits until the thread has rendered at least `blocks` blocks while the main
    // thread keeps the host's idle calls going.
    void waitForBlocks(int blocks)
    {
        while (rendered_.load(std::memory_order_acquire) < blocks && !full_.load())
            s_.idle();
    }
    int stop()
    {
        stop_.store(true, std::memory_order_release);
        thread_.join();
        return rendered_.load();
    }
    int rendered() const { return rendered_.load(std::memory_order_acquire); }
    bool ranOutOfRoom() const { return full_.load(); }
    std::vector<float> render() const { return std::vector<float>(out_.begin(), out_.begin() + size_t(rendered_) * 2 * kBlock); }

private:
    void run()
    {
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels_[i];
        for (int key : kChord)
            s_.host.sendMidi(0x90, key, 100);
        for (int b = 0; limit_ < 0 || b < limit_; ++b) {
            if (limit_ < 0 && stop_.load(std::memory_order_acquire))
                break;
            if (b == kMaxBlocks) {
                full_.store(true);
                break;
            }
            s_.host.processReplacing(nullptr, outputs, kBlock);
            std::copy(channels_[0], channels_[0] + kBlock, out_.begin() + size_t(b) * 2 * kBlock);
            std::copy(channels_[1], channels_[1] + kBlock, out_.begin() + size_t(b) * 2 * kBlock + kBlock);
            rendered_.store(b + 1, std::memory_order_release);
            // The pace of a real host at first: the editor's work meets many blocks.
            // Each kBlocksPerPace blocks the pace halves, so the room lasts for hours
            // of main-thread work (the last steps a block each few seconds), and
            // blocks still come during all of it. A stop ends the wait.
            if (limit_ < 0) {
                const int twoMsWaits = (kFirstPaceMs / 2) << (b / kBlocksPerPace);
                for (int w = 0; w < twoMsWaits && !stop_.load(std::memory_order_acquire); ++w)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

    producteditor::Session& s_;
    std::vector<float> out_;
    float channels_[16][kBlock] = {};
    int limit_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> full_{false};
    std::atomic<int> rendered_{0};
};

// Part 1 plays the built-in synth patch; the host plays at kBlock frames.
bool preparePartOne(producteditor::Session& s)
{
    if (!productsound::playsBuiltInSynthPatch(s, 0, 60))
        return false;
    s.host.startPlaying(productsound::kRate, kBlock);
    // As a renderer does before its first block: the work the resume left for the
    // main thread is done before the audio starts, so both renders start alike
    // however late the idle calls come on a busy machine.
    auto settled = [&] {
        std::int32_t loads = -1;
        return s.host.dispatch(kPluginVendorSpecific, kLoadCountIndex, kLoadCountValue, &loads) == kLoadCountAnswer &&
               loads == 0;
    };
    return brastel::test::eventually(settled, [&] { s.idle(); });
}

TEST(ProductEditorAudio, OpeningShowingRefreshingAndALoadLeaveTheHeldChordWholeAndUnchanged)
{
    PartEditorInstalled installed;
    std::vector<float> withEditor;
    int blocks = 0;
    {
        producteditor::Session s;
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(preparePartOne(s));
        AudioThread audio(s);
        audio.start();
        audio.waitForBlocks(8);

        ASSERT_TRUE(s.openEditor());
        MasterPane* window = s.window();
        for (int part = 0; part < 8; ++part) {
            window->showMainPage(part);
            s.idle();
            PartEditorInterface* pane = window->getPartPane(part);
            ASSERT_NE(pane, nullptr) << part;
            for (int page = 0; page < PartEditorInterface::kPageCount; ++page) {
                pane->showPartPage(page);
                s.idle();
            }
        }
        for (int r = 0; r < 300; ++r) {
            s.editor->updateAll_PC(r % 8, r % 3 == 0 ? 1 : 0, -1);
            if (r % 10 == 0)
                s.idle();
        }
        MasterPart* partTwo = s.master->part(1);
        ASSERT_NE(partTwo, nullptr);
        ASSERT_EQ(partTwo->loadPatchFile(builtInSynthPatch().c_str(), "", partTwo->patchLoadFlags()), 0);
        // The load's report refreshes part 2 through the editor's queue, which the
        // idle calls apply while more blocks play.
        audio.waitForBlocks(audio.rendered() + 16);
        audio.stop();
        ASSERT_FALSE(audio.ranOutOfRoom()) << "the editor's work outlasted " << kMaxBlocks << " blocks";
        withEditor = audio.render();
        blocks = int(withEditor.size() / (2 * kBlock));
        std::printf("%d blocks rendered beside the editor's work (room for %d)\n", blocks, kMaxBlocks);
    }
    ASSERT_GT(blocks, 8);

    std::vector<float> alone;
    {
        producteditor::Session s;
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(preparePartOne(s));
        AudioThread audio(s);
        audio.start(blocks);
        audio.waitForBlocks(blocks);
        audio.stop();
        alone = audio.render();
    }
    ASSERT_EQ(alone.size(), withEditor.size());

    const std::string arguments = productsound::writeRenders({withEditor, alone}, "editor_audio");
    const std::string script = brastel::test::sandboxDir() + "/editor_audio.py";
    // A chunk is silent when every sample of both channels in it is 0. The chord's
    // first chunk may be silent in both renders (the voices start within the first
    // block); the count runs from each render's first sounding chunk.
    brastel::test::writeFileBytes(script,
                                  "import numpy as n, sys\n"
                                  "b = " + std::to_string(kBlock) + "\n"
                                  "r = [n.fromfile(p, dtype=n.float32).astype(n.float64).reshape(-1, 2, b) for p in sys.argv[1:]]\n"
                                  "def silent(a):\n"
                                  "    c = n.abs(a.reshape(a.shape[0], 2, b // 32, 32)).max(axis=(1, 3)).reshape(-1)\n"
                                  "    s = n.nonzero(c > 0)[0]\n"
                                  "    return int((c[s[0]:] == 0).sum()) if len(s) else len(c)\n"
                                  "print(silent(r[0]), silent(r[1]), '%.9g' % n.abs(r[0] - r[1]).max(), '%.9g' % n.abs(r[1]).max())\n");
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + script + "'" + arguments, &out), 0)
        << out;
    std::istringstream figures(out);
    int silentWithEditor = -1, silentAlone = -1;
    double difference = -1, peak = -1;
    figures >> silentWithEditor >> silentAlone >> difference >> peak;
    EXPECT_GT(peak, 0.01) << "the chord sounds in the render without the editor";
    EXPECT_EQ(silentAlone, 0) << "the chord sounds on once it started";
    EXPECT_EQ(silentWithEditor, 0) << "silent 32-frame chunks over " << blocks << " blocks";
    EXPECT_LE(difference, 1e-6);
    std::printf("editor audio: %d blocks of %d frames, silent chunks %d (alone %d), largest difference %.3g, "
                "peak %.3g\n",
                blocks, kBlock, silentWithEditor, silentAlone, difference, peak);
}

} // namespace producteditoraudio
