/*
 * Sets up PulseAudio sinks and recordings by running pactl and parec, makes test sounds, and
 * measures how closely a recording follows the sound that was played. A test makes a sink, starts
 * a Capture on it, plays a sound and calls Capture::Stop, which alone fills in the recorded rate,
 * channels and samples. Compare and PeakCorrelation then take one recorded channel and one channel
 * of TestSound::reference, bring the reference to the recording's rate and slide it along the
 * recording. HeardSeconds needs no reference and only measures how long something was audible.
 */
#include "tests/integration/playback/PlaybackSupport.h"
#include "tests/support/Wav.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvadel::testing {

namespace {

// A sound counts as begun at the first sample above this level. Compare applies it to recording
// and reference alike, so both onsets are found by the same rule.
constexpr float kOnsetLevel = 0.01f;

std::vector<float> Resample(const std::vector<float>& in, int from, int to) {
    if (from == to || in.empty()) return in;
    // The length scales with the rates: 18000 frames at 36000 Hz become 18000 * 44100 / 36000 =
    // 22050 frames at 44100 Hz.
    std::size_t outLen = static_cast<std::size_t>(std::llround(in.size() * static_cast<double>(to) / from));
    std::vector<float> out(outLen);
    std::size_t done = 0;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), outLen,
                                      &done, &io, &quality, nullptr);
    if (error) ADD_FAILURE() << "soxr: " << error;
    // Only the frames soxr reports as produced are kept. If it fails and leaves done at 0, the
    // result is empty and Compare returns its default Match.
    out.resize(done);
    return out;
}

std::ptrdiff_t FirstAbove(const std::vector<float>& x, float level) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > level) return static_cast<std::ptrdiff_t>(i);
    // Silence gives -1, which Compare must rule out before it subtracts the onsets.
    return -1;
}

//! Normalised correlation of ref[from, to) with rec shifted by offset; 0 for silence.
double CorrelationAt(const std::vector<float>& rec, const std::vector<float>& ref, std::ptrdiff_t offset,
                     std::size_t from, std::size_t to) {
    double cr = 0, cc = 0, rr = 0;
    for (std::size_t i = from; i < to; ++i) {
        std::ptrdiff_t j = offset + static_cast<std::ptrdiff_t>(i);
        // Positions outside the recording count as silence while the reference still adds its
        // energy to rr, so a cut-off recording scores lower. With half of the reference's energy
        // missing and the rest exact, the result is 0.5 / sqrt(0.5 * 1), about 0.71.
        double c = (j >= 0 && j < static_cast<std::ptrdiff_t>(rec.size())) ? rec[static_cast<std::size_t>(j)] : 0.0;
        cr += c * ref[i];
        cc += c * c;
        rr += static_cast<double>(ref[i]) * ref[i];
    }
    // Dividing by both energies takes the volume out: a recording at half level still gives 1,
    // which is why Compare works out the gain separately.
    return (cc > 0 && rr > 0) ? cr / std::sqrt(cc * rr) : 0.0;
}

// Walks the RIFF chunks, takes the format from "fmt " and splits the first "data" chunk into
// channels. It returns false for another file type, for samples that are not 16-bit, and when no
// data chunk is found; rate and channels may already have been changed by then.
bool ReadWav(const std::string& file, int& rate, int& channels, std::vector<std::vector<float>>& out) {
    const Bytes b = ReadBytes(file);
    // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
    // by 24 would not fit in an int.
    auto u32 = [&](std::size_t p) { return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | std::uint32_t(b[p + 3]) << 24; };
    auto u16 = [&](std::size_t p) { return static_cast<unsigned>(b[p] | b[p + 1] << 8); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    std::size_t pos = 12;
    int bits = 0;
    while (pos + 8 <= b.size()) {
        std::uint32_t size = u32(pos + 4);
        // The 24 bytes are the 8-byte chunk header and the 16-byte PCM format body, so the fields
        // read below, up to the bit depth at 22, lie inside the buffer.
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && pos + 24 <= b.size()) {
            channels = static_cast<int>(u16(pos + 10));
            rate = static_cast<int>(u32(pos + 12));
            bits = static_cast<int>(u16(pos + 22));
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            // parec may leave the size unset; take what is there.
            std::size_t avail = b.size() - pos - 8;
            std::size_t n = (size == 0 || size > avail) ? avail : size;
            // bits is still 0 when no format chunk came before the data, so that order is refused
            // here too.
            if (bits != 16 || channels <= 0) return false;
            // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give 2
            // frames.
            std::size_t frames = n / (2 * static_cast<std::size_t>(channels));
            out.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
            for (std::size_t f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c) {
                    std::size_t p = pos + 8 + (f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 2;
                    // MakeSweep divides its 16-bit reference by the same 32768, so a sound that
                    // comes back unchanged shows a gain of 0 dB.
                    out[static_cast<std::size_t>(c)][f] = static_cast<std::int16_t>(u16(p)) / 32768.0f;
                }
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return false;
}

// Tells apart the sinks of one process; the process id in the name tells apart test programs
// running at the same time.
std::atomic<int> sinkCounter{0};

} // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition that came true during the last round of events still counts.
    // Callers that pass a function returning false simply run events for the given time.
    return done();
}

PrivateSink::PrivateSink() {
    name_ = "morvadel_pb_" + std::to_string(getpid()) + "_" + std::to_string(sinkCounter++);
    ProcessResult loaded = RunProcess({"pactl", "load-module", "module-null-sink", "sink_name=" + name_,
                                       "sink_properties=device.description=" + name_, "rate=44100",
                                       "channels=2", "norewinds=1"});
    // pactl prints the index of the module it loaded, and the destructor needs that index to
    // unload it. On failure module_ stays -1, so ok() is false and nothing is unloaded.
    if (loaded.status == 0) module_ = std::atoi(loaded.out.c_str());
}

PrivateSink::~PrivateSink() {
    if (module_ >= 0) RunProcess({"pactl", "unload-module", std::to_string(module_)});
}

Capture::Capture(const std::string& sink, const std::string& file) : file_(file) {
    std::vector<std::string> args = {"parec",        "-d",         sink + ".monitor", "--latency-msec=20",
                                     "--format=s16le", "--rate=44100", "--channels=2",   "--file-format=wav",
                                     file};
    if (!parec_.Start(args, file + ".log", file + ".log")) return;
    // Recording has begun once the file holds more than its header.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The constructor blocks here until data arrives, for at most 10 seconds. When none does,
    // started_ stays false, so callers check started() before they play.
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat st {};
        // 44 bytes is the usual PCM WAVE header and 4 * 441 bytes are 10 ms of 16-bit stereo at
        // 44100 Hz, so the file must exceed 1808 bytes.
        if (stat(file_.c_str(), &st) == 0 && st.st_size > 44 + 4 * 441) {
            started_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Capture::~Capture() = default;

// Without a running parec this returns at once and samples stays as it was, so a test must have
// seen started() before it indexes samples[0]. The file is read last, after parec has been waited
// for, so that it holds everything recorded.
void Capture::Stop() {
    if (parec_.Pid() <= 0) return;
    parec_.Signal(SIGINT);
    parec_.Wait(std::chrono::seconds(5));
    parec_.Stop(std::chrono::milliseconds(0));   // killed if SIGINT did not end it
    if (!ReadWav(file_, rate, channels, samples)) ADD_FAILURE() << "could not read the recording " << file_;
}

// channels must be 1 or 2, since only two signals are computed below, and each depth other than 8
// is written as 16 bits. The reference is taken from the rounded integers, so rounding to the
// sample format does not count as a playback error.
TestSound MakeSweep(int rate, int channels, int bits, double seconds) {
    TestSound s;
    s.rate = rate;
    s.channels = channels;
    s.bits = bits;
    std::size_t frames = static_cast<std::size_t>(std::llround(seconds * rate));
    s.reference.assign(static_cast<std::size_t>(channels), std::vector<float>(frames));
    const double f0 = 200, f1 = 3000;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        // This is the integral of a frequency rising evenly from f0 to f1. Halfway through a 0.6 s
        // sweep the pitch is 200 + 2800 / 2 = 1600 Hz.
        double phase = 2 * M_PI * (f0 * t + (f1 - f0) * t * t / (2 * seconds));
        double v[2] = {0.5 * std::sin(phase), 0.4 * std::sin(2 * M_PI * 440 * t)};
        for (int c = 0; c < channels; ++c) {
            float x = static_cast<float>(v[c]);
            if (bits == 8) {
                // 8-bit samples are unsigned around 128: 0.5 becomes 64 + 128 = 192 and reads back
                // as 0.5. The clamp holds a full-scale 1.0, which would give 256, at 255.
                auto u = static_cast<std::uint8_t>(std::clamp(std::lrint(x * 128) + 128, 0L, 255L));
                s.bytes.push_back(u);
                x = (u - 128) / 128.0f;
            } else {
                // Scaling by 32767 keeps a value of 1.0 inside 16 bits.
                auto w = static_cast<std::int16_t>(std::lrint(x * 32767));
                s.bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
                s.bytes.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
                x = w / 32768.0f;
            }
            s.reference[static_cast<std::size_t>(c)][i] = x;
        }
    }
    return s;
}

std::string Match::Describe() const {
    std::ostringstream os;
    os << "correlation " << correlation << ", tail " << tailCorrelation << ", gain " << gainDb
       << " dB, starts at " << startSeconds << " s, after the end " << afterRms << " rms"
       << (whole ? "" : ", NOT WHOLE");
    return os.str();
}

Match Compare(const std::vector<float>& recorded, int recordedRate, const std::vector<float>& reference,
              int referenceRate) {
    Match m;
    std::vector<float> ref = Resample(reference, referenceRate, recordedRate);
    std::ptrdiff_t recOnset = FirstAbove(recorded, kOnsetLevel);
    std::ptrdiff_t refOnset = FirstAbove(ref, kOnsetLevel);
    // The default Match fails the tests' checks on correlation, tail, wholeness and the level
    // after the end, so silence cannot pass for a good recording.
    if (recOnset < 0 || refOnset < 0 || ref.empty()) return m;
    // With the recording's onset at sample 5000 and the reference's at 20, the guess is 4980 and
    // offsets 4916 to 5044 are tried. The margin covers onsets that noise or a changed level moved
    // by a few samples.
    std::ptrdiff_t guess = recOnset - refOnset;
    std::ptrdiff_t best = guess;
    for (std::ptrdiff_t off = guess - 64; off <= guess + 64; ++off) {
        double c = CorrelationAt(recorded, ref, off, 0, ref.size());
        // m.correlation starts at 0, so an inverted copy is never chosen and leaves the result at
        // 0.
        if (c > m.correlation) {
            m.correlation = c;
            best = off;
        }
    }
    // The last tenth is scored at the same offset, because a missing end lowers the score over the
    // whole sound only a little.
    m.tailCorrelation = CorrelationAt(recorded, ref, best, ref.size() - ref.size() / 10, ref.size());
    double cc = 0, rr = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        std::ptrdiff_t j = best + static_cast<std::ptrdiff_t>(i);
        double c = (j >= 0 && j < static_cast<std::ptrdiff_t>(recorded.size())) ? recorded[static_cast<std::size_t>(j)] : 0.0;
        cc += c * c;
        rr += static_cast<double>(ref[i]) * ref[i];
    }
    // cc and rr are energies, hence the factor 10: half the amplitude is a quarter of the energy,
    // about -6 dB. A recording that is silent there gets -1000.
    m.gainDb = (cc > 0 && rr > 0) ? 10 * std::log10(cc / rr) : -1000;
    m.startSeconds = static_cast<double>(best) / recordedRate;
    m.whole = best >= 0 && best + static_cast<std::ptrdiff_t>(ref.size()) <= static_cast<std::ptrdiff_t>(recorded.size());
    // The level after the end is measured from 10 ms past it, for up to 200 ms: at 44100 Hz, 8820
    // samples starting 441 after the end. If the recording stops before that, afterRms is 0, so
    // tests keep recording a little longer.
    std::size_t from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, best + static_cast<std::ptrdiff_t>(ref.size())))
                       + static_cast<std::size_t>(recordedRate / 100);
    std::size_t to = std::min(recorded.size(), from + static_cast<std::size_t>(recordedRate / 5));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(recorded[i]) * recorded[i];
    m.afterRms = to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
    return m;
}

double PeakCorrelation(const std::vector<float>& recorded, int recordedRate, const std::vector<float>& reference,
                       int referenceRate, double aroundSeconds, double searchSeconds) {
    std::vector<float> ref = Resample(reference, referenceRate, recordedRate);
    auto centre = static_cast<std::ptrdiff_t>(aroundSeconds * recordedRate);
    auto span = static_cast<std::ptrdiff_t>(searchSeconds * recordedRate);
    // The absolute value below lets an inverted copy count as well, unlike in Compare. Each offset
    // runs over the whole reference, so the cost grows with both the search span and the sound's
    // length.
    double peak = 0;
    // Every 4th offset is close enough for a sweep that starts at 200 Hz.
    for (std::ptrdiff_t off = centre - span; off <= centre + span; off += 4)
        peak = std::max(peak, std::fabs(CorrelationAt(recorded, ref, off, 0, ref.size())));
    return peak;
}

void WriteWav(const std::string& file, const TestSound& sound) {
    WriteBytes(file, PcmWav(sound.rate, sound.channels, sound.bits, sound.bytes));
}

// Only the first and last loud samples matter, so a gap between them counts as heard. Loud samples
// from 4410 to 26460 at 44100 Hz give 0.5 s, and a single one gives 0, not -1.
double HeardSeconds(const std::vector<float>& recording, int rate) {
    std::ptrdiff_t first = -1, last = -1;
    for (std::size_t i = 0; i < recording.size(); ++i)
        if (std::fabs(recording[i]) > 0.01f) {
            if (first < 0) first = static_cast<std::ptrdiff_t>(i);
            last = static_cast<std::ptrdiff_t>(i);
        }
    return first < 0 ? -1 : static_cast<double>(last - first) / rate;
}

int WaveOutNumber(const std::string& portsOutput, const std::string& name) {
    std::istringstream lines(portsOutput);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Wave out:") {
            inSection = true;
        } else if (line == "MIDI in:" || line == "MIDI out:") {
            // Another heading ends the section, so a MIDI port with the same name is not taken for
            // a wave output.
            inSection = false;
        } else if (inSection) {
            auto colon = line.find(": ");
            // The line is split at its first ": ", so the name may contain one itself; "1:
            // Headphones" gives 1.
            if (colon != std::string::npos && line.substr(colon + 2) == name) return std::stoi(line.substr(0, colon));
        }
    }
    return -1;
}

} // namespace morvadel::testing
