#pragma once
// A host program's render of a song, on two threads as a host runs a
// plug-in: the program's main thread loads the module and starts it through
// its entry point, restores a state, waits for the sound sources it loads and
// gives the plug-in its idle calls; an audio thread plays a Standard MIDI File
// into it block by block (each event at its frame inside the block, the
// host's timeline following the file's tempo map, the offline process level).
// The two hand over at block boundaries, so a render does not depend on
// thread timing. Output pair A becomes a stereo 24-bit WAV file.
#include <cstdint>
#include <string>
#include <vector>

struct RenderOptions {
    // The folder holding Brastel.vst, the bundle folder itself, or the module file.
    std::string module;
    double sampleRate = 44100.0;
    int blockSize = 512;
    std::string multiFile;
    std::string patchFile;
    double tailSeconds = 2.0;
    std::string midiFile;
    std::string wavFile;
    // Progress lines on the error stream for renders longer than this (seconds of audio).
    double progressAfterSeconds = 20.0;
    // The longest wait for the sound sources the state loads (seconds).
    double loadTimeoutSeconds = 120.0;
    // Hands each block over no earlier than its time in the song, as a host
    // playing live does, instead of as fast as the machine allows.
    bool realTime = false;
};

class SongRenderer {
public:
    // Events handed to the plug-in in one block at most; later ones of a
    // crowded block wait for the next block.
    static constexpr int kMaxEventsPerBlock = 1024;
    static constexpr int kMaxOutputs = 64;
    static constexpr int kMaxBlockSize = 8192;

    // 0 when the WAV file was written; otherwise 2 with a message in error()
    // and no WAV file left behind.
    int render(const RenderOptions& options);
    const std::string& error() const { return error_; }
    // Frames written by the last render.
    std::int64_t framesWritten() const { return framesWritten_; }
    // Wall time of the last render's block loop, and the part of it spent in
    // the plug-in's processEvents and processReplacing.
    double loopSeconds() const { return loopSeconds_; }
    double pluginSeconds() const { return pluginSeconds_; }
    // Wall time the audio thread spent handing over to the main thread and
    // waiting for its idle calls (the file writes run beside the blocks).
    double handOverSeconds() const { return handOverSeconds_; }
    // The part of it the main thread spent inside the plug-in's idle calls.
    double idleSeconds() const { return idleSeconds_; }
    // Wall time from the start of render() to the first block (module load,
    // state restore and the wait for sound sources).
    double startSeconds() const { return startSeconds_; }
    // Idle calls the main thread made during the block loop.
    long idleCalls() const { return idleCalls_; }
    // The parts that played and the notes they were sent, after a render.
    const std::vector<std::string>& report() const { return report_; }

    // The module file the options name.
    static std::string modulePath(const std::string& module);

private:
    int fail(const std::string& message);
    std::string error_;
    std::int64_t framesWritten_ = 0;
    double loopSeconds_ = 0.0;
    double pluginSeconds_ = 0.0;
    double handOverSeconds_ = 0.0;
    double idleSeconds_ = 0.0;
    double startSeconds_ = 0.0;
    long idleCalls_ = 0;
    std::vector<std::string> report_;
};
