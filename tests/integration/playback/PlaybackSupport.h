#pragma once
// What the playback tests share: a PulseAudio null sink of the test's own, a
// recording of a sink's monitor with parec, test sounds, and the comparison of a
// recording with the sound that was played. Folders, files and processes come from
// tests/support.

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/Skip.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvadel::testing {

//! Runs Qt's events until done() is true or timeoutMs have passed; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

//! A null sink that only this test plays on, 44100 Hz stereo like the shared ones.
class PrivateSink {
public:
    PrivateSink();
    ~PrivateSink();
    //! The sink's name; its description (what device lists show) is the same.
    const std::string& name() const { return name_; }
    bool ok() const { return module_ >= 0; }

private:
    std::string name_;
    int module_ = -1;
};

//! One recording of sink's monitor, from construction (once data flows) to Stop.
class Capture {
public:
    Capture(const std::string& sink, const std::string& file);
    ~Capture();
    bool started() const { return started_; }
    //! Stops parec with SIGINT and reads what it recorded.
    void Stop();
    int rate = 0;
    int channels = 0;
    std::vector<std::vector<float>> samples;   // per channel, -1..1

private:
    std::string file_;
    BackgroundProcess parec_;
    bool started_ = false;
};

//! A sound as the wave output gets it: interleaved 8-bit unsigned or 16-bit signed LE.
struct TestSound {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::vector<float>> reference;   // per channel, the samples as floats
    double seconds() const { return rate ? static_cast<double>(reference[0].size()) / rate : 0; }
};

//! A sweep from 200 Hz to 3 kHz at half scale, lasting seconds; the second channel of a
//! stereo sound is a 440 Hz tone, so that swapped or mixed channels show.
TestSound MakeSweep(int rate, int channels, int bits, double seconds);

//! How well a recorded channel matches a reference channel played at refRate.
struct Match {
    double correlation = 0;     // at the best offset, over the whole reference
    double tailCorrelation = 0; // over the last tenth of the reference
    double gainDb = 0;
    double startSeconds = 0;    // where the sound begins in the recording
    double afterRms = 1;        // level of the recording after the sound's end
    bool whole = false;         // the recording holds the whole length of the sound
    std::string Describe() const;
};

//! Resamples the reference to the recording's rate (libsoxr, very high quality), finds
//! the offset near the recording's first sound and compares.
Match Compare(const std::vector<float>& recorded, int recordedRate, const std::vector<float>& reference,
              int referenceRate);

//! Highest correlation of the reference with the recording within +-searchSeconds of
//! aroundSeconds (0 when the recording is silent there).
double PeakCorrelation(const std::vector<float>& recorded, int recordedRate,
                       const std::vector<float>& reference, int referenceRate, double aroundSeconds,
                       double searchSeconds);

//! Writes a PCM WAVE file.
void WriteWav(const std::string& file, const TestSound& sound);

//! Seconds from the first to the last sample louder than 1% of full scale; -1 when
//! the recording is silent.
double HeardSeconds(const std::vector<float>& recording, int rate);

//! The index of name in the "Wave out:" section of `morvadel-cli ports`, or -1.
int WaveOutNumber(const std::string& portsOutput, const std::string& name);

} // namespace morvadel::testing
