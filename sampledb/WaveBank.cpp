/*
 * Loads a bank of sampled instruments from a RIFF file in the SoundFont 2 layout and finds the
 * wave for an instrument, key and velocity. loadBank drives readChunk, which passes the tables on
 * in file order: instruments reserve zones, bags give the zones their generator ranges, generators
 * fill them in, and sample headers connect them to waves. The later steps use the counts and
 * arrays of the earlier ones, so the order matters. A wave is known by its slot number, which
 * headers_, taps_ and hasTap_ share. The taps read their regions from the bank file itself, and
 * both halves of a stereo pair can share one tap.
 */
#include "WaveBank.h"

#include "DiagnosticsLog.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace {

const int kPreloadMinimum = 50000;
const int kFormat16Bit = 5;

// One bit for each table already taken, so that a repeated chunk of the same kind cannot replace
// arrays that zones and waves point into.
enum TableBit : unsigned { kSamples = 1, kInstruments = 2, kBags = 4, kGenerators = 8, kHeaders = 16 };

uint16_t read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The result is signed, so a stored size of 2 GB or more comes out negative, and readChunk turns
// it away.
int32_t read32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
                                | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// a + b held to the int32 range: loop offsets add up over any number of
// generators a bank file lists.
int32_t saturatingAdd(int32_t a, int64_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(sum, INT32_MIN), INT32_MAX));
}

// The first 19 characters of a 20-byte name field, always terminated.
void copyName(char* out, const uint8_t* field)
{
    std::memcpy(out, field, 19);
    out[19] = '\0';
}

} // namespace

// The flags start out false, so a wave counts as playable only after its tap was opened. The taps
// themselves are made on demand.
WaveBank::WaveBank()
    : headers_(new WaveHeader[kWaveSlots])
    , taps_(new std::unique_ptr<SampleFileSpigot>[kWaveSlots])
    , hasTap_(new bool[kWaveSlots]())
    , bankPath_(nullptr, SimpleString::zeroed)
{
}

WaveBank::~WaveBank() = default;

// Returns 0 only when the file cannot be opened, which includes a null path. A bank with missing
// or damaged tables still returns 1 and simply holds fewer instruments or waves.
int WaveBank::loadBank(const char* path, int tapMode)
{
    bankPath_.assign(path ? path : "");
    previousWaveName_[0] = '\0';
    std::FILE* file = std::fopen(bankPath_.text(), "rb");
    if (!file)
        return 0;
    struct stat info;
    // When the size cannot be found, 0 stands in for it; readChunk then sees no bytes left and
    // reads no bodies.
    fileSize_ = ::fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;

    // The fixed order of a bank file: the RIFF form, the information list
    // (dropped), the sample-data list with its sample chunk, the list of the
    // instrument tables; then the table chunks one after the other.
    readChunk(file, 0, 1, tapMode);
    readChunk(file, 1, 1, tapMode);
    readChunk(file, 0, 1, tapMode);
    readChunk(file, 1, 0, tapMode);
    readChunk(file, 0, 1, tapMode);
    // The walk ends at the first chunk that returns 0: the end of the file, a size of zero or
    // less, or a body there was no memory for.
    while (readChunk(file, 1, 0, tapMode)) {
    }
    std::fclose(file);

    // The taps were opened with the loop and root key of the sample record, before zones could
    // change them. This pass gives them the final values, and has to wait until the sample headers
    // are read.
    for (int i = 0; i < instrumentCount_; ++i) {
        WaveInstrument& instrument = instruments_[i];
        for (int z = 0; z < instrument.zoneCount; ++z) {
            WaveHeader* wave = instrument.zones[z].wave;
            if (!wave)
                continue;
            const int index = static_cast<int>(wave - headers_.get());
            // Only a wave whose data was opened has a tap to play it.
            if (hasTap_[index])
                taps_[index]->setPlayRange(wave->length, wave->loopStart, wave->loopEnd, wave->rootKey);
        }
    }
    return 1;
}

// With list set, the four-byte list type after the head is read as well. With readBody 0 the file
// stays just behind the head, so the next call reads the first chunk inside the list. Returns 1
// when the walk may go on, even for a chunk of a kind not used here.
int WaveBank::readChunk(std::FILE* file, int readBody, int list, int tapMode)
{
    uint8_t head[8];
    if (std::fread(head, 1, 8, file) != 8)
        return 0;
    char type[4] = {};
    if (list && std::fread(type, 1, 4, file) != 4)
        return 0;
    int64_t size = read32(head + 4);
    if (size <= 0)
        return 0;
    if (trace_)
        logMessage("Type: %.4s, Data size: %lld", reinterpret_cast<const char*>(head),
                   static_cast<long long>(size));
    if (!readBody)
        return 1;
    const long position = std::ftell(file);
    // A size the file cannot hold is cut to the bytes that are left.
    const int64_t left = fileSize_ - (position < 0 ? 0 : position) + (list ? 4 : 0);
    if (size > left)
        size = left;
    if (size <= 0)
        return 0;
    // Bodies are padded to an even length in the file, so the pad byte is read too, to leave the
    // file at the next head.
    int64_t rounded = (size + 1) & ~int64_t(1);
    int64_t toRead = list ? rounded - 4 : rounded;
    std::vector<uint8_t> body;
    try {
        body.assign(static_cast<size_t>(rounded + 4), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (toRead > 0) {
        const size_t got = std::fread(body.data(), 1, static_cast<size_t>(toRead), file);
        // What the file did not hold reads as zeros; the size stays the one
        // that fit, so no record reaches past the data read.
        if (static_cast<int64_t>(got) < toRead)
            size = std::min<int64_t>(size, static_cast<int64_t>(got));
    }
    const int32_t usable = static_cast<int32_t>(size);

    if (std::memcmp(head, "smpl", 4) == 0) {
        // Only the position and size of the samples are noted, for openTap to find them in the
        // file. The buffer has one float for each 16-bit word, and waves point into it by their
        // start word.
        if (!(tablesRead_ & kSamples)) {
            tablesRead_ |= kSamples;
            sampleDataPosition_ = position;
            sampleDataSize_ = usable;
            sampleWordCount_ = usable / 2;
            if (usable >= 2)
                sampleBuffer_.reset(new (std::nothrow) float[static_cast<size_t>(sampleWordCount_)]);
        }
    } else if (std::memcmp(head, "inst", 4) == 0) {
        if (!(tablesRead_ & kInstruments)) {
            tablesRead_ |= kInstruments;
            readInstruments(body.data(), usable);
        }
    } else if (std::memcmp(head, "ibag", 4) == 0) {
        if (!(tablesRead_ & kBags) && usable >= 4) {
            tablesRead_ |= kBags;
            readBags(body.data(), usable);
        }
    } else if (std::memcmp(head, "igen", 4) == 0) {
        if (!(tablesRead_ & kGenerators) && usable >= 4) {
            tablesRead_ |= kGenerators;
            readGenerators(body.data(), usable);
        }
    } else if (std::memcmp(head, "shdr", 4) == 0) {
        if (!(tablesRead_ & kHeaders) && usable >= 46) {
            tablesRead_ |= kHeaders;
            readSampleHeaders(body.data(), usable, tapMode);
        }
    }
    return 1;
}

// Each 22-byte record holds a name and its first bag; the last bag is known only from the next
// record. First bags of 0, 2 and 5 give instrument 0 the bags 0 to 1 and instrument 1 the bags 2
// to 4, and the third record is the closing one.
void WaveBank::readInstruments(const uint8_t* body, int32_t size)
{
    const int n = size / 22;
    if (n <= 0)
        return;
    instruments_.reset(new WaveInstrument[static_cast<size_t>(n)]);
    for (int k = 0; k < n; ++k) {
        const uint8_t* record = body + 22 * k;
        const int32_t bag = read16(record + 20);
        if (k > 0)
            instruments_[k - 1].lastBag = bag - 1;
        WaveInstrument& instrument = instruments_[k];
        copyName(instrument.name, record);
        instrument.firstBag = instrument.lastBag = bag;
    }
    // The closing record only marks the end of the last bag range.
    instrumentCount_ = n - 1;
    for (int k = 0; k < instrumentCount_; ++k) {
        WaveInstrument& instrument = instruments_[k];
        const int32_t zones = instrument.lastBag - instrument.firstBag + 1;
        // Bag numbers that run backwards, or a range larger than the wave limit, leave the
        // instrument without zones. It keeps its place for now, and removeDuplicateInstruments
        // drops it later.
        if (zones < 1 || zones > kMaximumWaves) {
            instrument.zoneCount = 0;
            continue;
        }
        instrument.zoneCount = zones;
        instrument.zones.reset(new WaveZone[static_cast<size_t>(zones)]);
    }
}

// Each 4-byte record starts with the zone's first generator. Bags starting at generators 0, 4 and
// 9 in one instrument give ranges 0 to 3, 4 to 8, and 9 onwards. Two bags with the same start
// leave the first with an empty range, which matches no generator.
void WaveBank::readBags(const uint8_t* body, int32_t size)
{
    // The zone set up just before, in bag order, ends where the next begins.
    WaveZone* previous = nullptr;
    const int bags = size / 4;
    for (int b = 0; b < bags; ++b) {
        const int32_t generator = read16(body + 4 * b);
        for (int k = 0; k < instrumentCount_; ++k) {
            WaveInstrument& instrument = instruments_[k];
            if (!instrument.zones || b < instrument.firstBag || b > instrument.lastBag)
                continue;
            // Zones are filled in bag order, and zonesFilled is the next free one, so it must stay
            // below the size of the array.
            if (instrument.zonesFilled >= instrument.zoneCount)
                continue;
            WaveZone& zone = instrument.zones[instrument.zonesFilled];
            zone = WaveZone();
            zone.firstGenerator = generator;
            // Up to the end of the generators until the next zone begins (a
            // fixed bound would cut off the last zones of large banks).
            zone.lastGenerator = INT32_MAX;
            if (previous)
                previous->lastGenerator = generator - 1;
            previous = &zone;
            ++instrument.zonesFilled;
        }
    }
}

// Each generator is one setting, applied to the zones whose range holds its index. Loop offsets
// add up, while for the other settings the last one wins.
void WaveBank::readGenerators(const uint8_t* body, int32_t size)
{
    const int generators = size / 4;
    for (int i = 0; i < generators; ++i) {
        const uint16_t op = read16(body + 4 * i);
        const int16_t amount = static_cast<int16_t>(read16(body + 4 * i + 2));
        // Ranges pack two bounds into one amount, low byte first: 0x7F3C gives low 60 and high
        // 127.
        const uint8_t low = static_cast<uint8_t>(amount & 0xff);
        const uint8_t high = static_cast<uint8_t>((amount >> 8) & 0xff);
        for (int k = 0; k < instrumentCount_; ++k) {
            WaveInstrument& instrument = instruments_[k];
            for (int z = 0; z < instrument.zoneCount; ++z) {
                WaveZone& zone = instrument.zones[z];
                if (i < zone.firstGenerator || i > zone.lastGenerator)
                    continue;
                switch (op) {
                case 2: zone.loopStartOffset = saturatingAdd(zone.loopStartOffset, amount); break;
                case 3: zone.loopEndOffset = saturatingAdd(zone.loopEndOffset, amount); break;
                case 43: zone.keyLow = low; zone.keyHigh = high; break;
                case 44: zone.velocityLow = low; zone.velocityHigh = high; break;
                // The coarse offsets count in steps of 32768 words, so an amount of 2 adds 65536
                // to the fine offset. The product is 64-bit, and saturatingAdd holds the sum in
                // range.
                case 45: zone.loopStartOffset = saturatingAdd(zone.loopStartOffset, amount * 32768LL); break;
                case 50: zone.loopEndOffset = saturatingAdd(zone.loopEndOffset, amount * 32768LL); break;
                case 51: zone.coarseTune = amount; break;
                case 52: zone.fineTune = amount; break;
                case 53: zone.waveIndex = amount; break;
                case 54: zone.sampleModes = low; break;
                case 58: zone.overridingRootKey = amount; break;
                default: break;
                }
            }
        }
    }
    // Has to come after all generators, since instruments are compared by the wave numbers set
    // above, and before the sample headers, which connect only the instruments that are kept.
    removeDuplicateInstruments();
}

// Two instruments count as the same when they have equally many zones with the same wave numbers
// in the same order; key ranges, tuning and loops are not compared. The earlier one stays. Closing
// the gaps changes the numbering, so an instrument index after loading need not be its record
// number in the file.
void WaveBank::removeDuplicateInstruments()
{
    for (int k = 1; k < instrumentCount_; ++k) {
        WaveInstrument& later = instruments_[k];
        for (int j = 0; j < k; ++j) {
            const WaveInstrument& earlier = instruments_[j];
            if (earlier.zoneCount != later.zoneCount)
                continue;
            bool same = true;
            for (int z = 0; z < later.zoneCount && same; ++z)
                same = earlier.zones[z].waveIndex == later.zones[z].waveIndex;
            if (same) {
                later.zones.reset();
                later.zoneCount = 0;
                break;
            }
        }
    }
    int kept = 0;
    for (int k = 0; k < instrumentCount_; ++k) {
        // Drops the duplicates just emptied and also the instruments that never had zones.
        if (instruments_[k].zoneCount == 0)
            continue;
        if (kept != k)
            instruments_[kept] = std::move(instruments_[k]);
        ++kept;
    }
    instrumentCount_ = kept;
}

// Turns each 46-byte record into the wave of the same slot. Positions in the file count from the
// start of all sample data, while the wave keeps them relative to its own start: start 1000, end
// 5000 and loop 1500 to 4900 become length 4000 and loop 500 to 3900.
void WaveBank::readSampleHeaders(const uint8_t* body, int32_t size, int tapMode)
{
    const int records = std::min(size / 46, kWaveSlots);
    const int32_t words = sampleWordCount_;
    for (int h = 0; h < records; ++h) {
        const uint8_t* record = body + 46 * h;
        const int32_t start = read32(record + 20);
        const int32_t end = read32(record + 24);
        const int32_t recordLoopStart = read32(record + 28);
        const int32_t recordLoopEnd = read32(record + 32);
        const int32_t rate = read32(record + 36);
        WaveHeader& wave = headers_[h];
        wave = WaveHeader();
        copyName(wave.name, record);
        wave.length = static_cast<int32_t>(static_cast<int64_t>(end) - start);
        wave.loopStart = static_cast<int32_t>(static_cast<int64_t>(recordLoopStart) - start);
        wave.loopEnd = static_cast<int32_t>(static_cast<int64_t>(recordLoopEnd) - start);
        // Kept apart because the wave's loop may be replaced below, while connectZones adds the
        // zone offsets to what the record gave.
        const int32_t relativeLoopStart = wave.loopStart;
        const int32_t relativeLoopEnd = wave.loopEnd;
        wave.rootKey = record[40];
        wave.sampleRate = static_cast<float>(std::min(std::max(rate, 500), 500000));

        // The wave's data is opened only when it lies inside the sample chunk.
        const bool inside = start >= 0 && start <= end && end <= words;
        if (sampleBuffer_ && inside) {
            wave.sampleData = sampleBuffer_.get() + start;
            int32_t link = static_cast<int16_t>(read16(record + 42));
            const uint16_t sampleType = read16(record + 44);
            bool pairedByName = false;
            // Two records in a row with the same name and length are taken as a stereo pair
            // whatever their type says, unless the earlier one already has a partner.
            if (h > 0 && std::strcmp(wave.name, previousWaveName_) == 0
                && headers_[h - 1].partner == -1 && headers_[h - 1].length == wave.length) {
                link = h - 1;
                pairedByName = true;
            }
            // Opens the wave's region of the bank file on the given tap. Positions count 16-bit
            // words, hence the factor 2 for bytes. Only channel 0 marks the tap as usable.
            auto openTap = [&](int tapIndex, int channel) {
                std::unique_ptr<SampleFileSpigot>& tap = taps_[tapIndex];
                if (!tap)
                    tap.reset(new (std::nothrow) SampleFileSpigot);
                if (!tap)
                    return;
                const int result = tap->openRegion(
                    bankPath_.text(), sampleDataPosition_ + 2 * static_cast<int64_t>(start), 2 * wave.length,
                    channel, wave.length, 440.0f, wave.sampleRate, 1.0f, wave.loopStart, wave.loopEnd,
                    wave.rootKey, kFormat16Bit, tapMode, kPreloadMinimum);
                if (result == 0 && channel == 0)
                    hasTap_[tapIndex] = true;
            };
            if (pairedByName || sampleType == 2 || sampleType == 4) {
                if (link >= 0 && link < kWaveSlots) {
                    wave.partner = link;
                    // Slots are reset as the loop reaches them, so a partner can be written back
                    // only into a lower slot. If waves 5 and 6 link to each other, wave 5 opens
                    // tap 5 as channel 0, then wave 6 sets partner 6 on wave 5 and joins tap 5 as
                    // channel 1.
                    if (link < h) {
                        headers_[link].partner = h;
                        if (hasTap_[link])
                            openTap(link, 1);
                    } else {
                        openTap(h, 0);
                    }
                }
            } else {
                openTap(h, 0);
            }
        } else if (!inside && trace_) {
            logMessage("Wave: %d lies outside the sample data", h);
        }
        std::memcpy(previousWaveName_, wave.name, sizeof previousWaveName_);
        if (waveCount_ < kMaximumWaves)
            ++waveCount_;

        int32_t loopStart = wave.loopStart;
        int32_t loopEnd = wave.loopEnd;
        if (loopStart == 0 && loopEnd == 0) {
            wave.loopEnd = loopEnd = words - 1;
            wave.loopStart = loopStart = words - 2;
        }
        // A wave that fails this test is connected to no zone, and findWave passes over zones
        // without a wave.
        if (inside && 0 <= loopStart && loopStart < loopEnd && loopStart < words && loopEnd < words)
            connectZones(h, relativeLoopStart, relativeLoopEnd);

        // The limits are applied after connectZones, because zone offsets and the short end loop
        // can move the loop outside the wave.
        if (wave.length < 0) {
            wave.sampleData = nullptr;
        } else {
            if (wave.loopStart < 0)
                wave.loopStart = 0;
            if (wave.loopEnd > wave.length)
                wave.loopEnd = wave.length - 1;
        }
    }
}

// Gives wave h to the zones that ask for it and lets them adjust it. The wave is shared, so when
// several zones use it, the last one to set a value wins.
void WaveBank::connectZones(int h, int32_t recordLoopStart, int32_t recordLoopEnd)
{
    WaveHeader& wave = headers_[h];
    for (int k = 0; k < instrumentCount_; ++k) {
        WaveInstrument& instrument = instruments_[k];
        if (!instrument.zones)
            continue;
        bool looping = false;
        bool took = false;
        for (int z = 0; z < instrument.zoneCount; ++z) {
            WaveZone& zone = instrument.zones[z];
            // Checked before the wave number, so one looping zone anywhere in the instrument
            // counts for the whole instrument.
            if (zone.sampleModes != 0)
                looping = true;
            if (zone.waveIndex != h)
                continue;
            zone.wave = &wave;
            took = true;
            if (zone.overridingRootKey > 0)
                wave.rootKey = zone.overridingRootKey;
            // A semitone is a frequency step of about 5.946 percent, applied here in a straight
            // line over the cents. A fine tune of 50 gives 440 * (1 - 0.02973), about 426.9.
            wave.referenceFrequency = 440.0f * (1.0f - zone.fineTune / 100.0f * 0.05946f);
            if (zone.loopStartOffset != 0) {
                // Starts from the record's loop, not the wave's current one, so a second zone on
                // the same wave does not add its offset on top of the first.
                wave.loopStart = saturatingAdd(zone.loopStartOffset, recordLoopStart);
                wave.loopEnd = saturatingAdd(zone.loopEndOffset, recordLoopEnd);
                looping = true;
            }
        }
        // Without looping, the loop is parked on the last few samples: a length of 4000 gives 3990
        // to 3998. For a wave shorter than 10 the start goes negative, and readSampleHeaders then
        // raises it to 0.
        if (!looping && took) {
            wave.loopEnd = wave.length - 2;
            wave.loopStart = wave.length - 10;
        }
    }
}

// The buffer must hold 20 bytes, the terminator included. An index out of range gives an empty
// name.
void WaveBank::instrumentName(int index, char* out) const
{
    if (!out)
        return;
    if (index < 0 || index >= instrumentCount_) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, instruments_[index].name, 20);
}

// The first zone whose key and velocity ranges both hold the note wins. If none does, the first
// zone with a wave is used, so a note outside all ranges still sounds; null comes back only for a
// bad index or an instrument without connected zones.
WaveHeader* WaveBank::findWave(int instrument, unsigned key, unsigned velocity) const
{
    if (instrument < 0 || instrument >= instrumentCount_)
        return nullptr;
    const WaveInstrument& entry = instruments_[instrument];
    WaveHeader* fallback = nullptr;
    for (int z = 0; z < entry.zoneCount; ++z) {
        const WaveZone& zone = entry.zones[z];
        if (!zone.wave)
            continue;
        if (key >= zone.keyLow && key <= zone.keyHigh && velocity >= zone.velocityLow
            && velocity <= zone.velocityHigh)
            return zone.wave;
        if (!fallback)
            fallback = zone.wave;
    }
    return fallback;
}

// Returns 1 as soon as a wave is found, with or without a partner. The partner is null unless its
// slot was loaded and its length is equal. When no wave is found, wave is set to null but partner
// is left untouched, so check the result first.
int WaveBank::findWavePair(int instrument, unsigned key, unsigned velocity, WaveHeader** wave,
                           WaveHeader** partner) const
{
    WaveHeader* found = findWave(instrument, key, velocity);
    if (wave)
        *wave = found;
    if (!found)
        return 0;
    if (partner) {
        const int index = found->partner;
        WaveHeader* candidate = index >= 0 && index < waveCount_ ? &headers_[index] : nullptr;
        *partner = candidate && candidate->length == found->length ? candidate : nullptr;
    }
    return 1;
}

// The header has to point into this bank's own array, since its position there is the tap number.
// The result is null for a wave that no tap was made for, such as a second stereo half that joined
// its partner's tap.
SampleFileSpigot* WaveBank::tapOfWave(const WaveHeader* header)
{
    if (!header || header < headers_.get() || header >= headers_.get() + kWaveSlots)
        return nullptr;
    return taps_[header - headers_.get()].get();
}

// Instruments are listed by their numbers after duplicates were removed. Zones print the high
// bound before the low one, and a zone no wave was connected to shows NULL.
void WaveBank::dump(std::FILE* out) const
{
    if (!out)
        return;
    std::fprintf(out, "++++++++++++++++++\nNSamples: %d\nNInst: %d\n", waveCount_, instrumentCount_);
    for (int k = 0; k < instrumentCount_; ++k) {
        const WaveInstrument& instrument = instruments_[k];
        std::fprintf(out, " %s  %d %d %d\n", instrument.name, instrument.firstBag, instrument.lastBag,
                     instrument.zoneCount);
        for (int z = 0; z < instrument.zoneCount; ++z) {
            const WaveZone& zone = instrument.zones[z];
            if (zone.wave)
                std::fprintf(out, "      %d %d %d %d %d %s\n", zone.keyHigh, zone.keyLow, zone.velocityHigh,
                             zone.velocityLow, zone.waveIndex, zone.wave->name);
            else
                std::fprintf(out, "      %d %d %d NULL\n", zone.keyHigh, zone.keyLow, zone.waveIndex);
        }
        std::printf("Samples:\n");
        for (int w = 0; w < waveCount_; ++w)
            std::printf("      %d %d\n", w, headers_[w].length);
    }
}
