// morvadel-cli info FILE: the audio record of a sound file, and the file header of a
// dump file.

#include "audio/DumpVoices.h"
#include "audio/Resample.h"
#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "audio/VoiceMemory.h"
#include "cli/Cli.h"
#include "cli/TerminalText.h"
#include "transfer/DumpFile.h"

#include <filesystem>
#include <iostream>

namespace morvadel::cli {

namespace {

// Prints what can be learned of a file as Key=Value lines. RunInfo tries the file both as a dump,
// through ReadFileHeader, and as a sound, through OpenSoundFile, and the two results are
// independent: a file may pass both and then shows both sets of lines. The print functions only
// format what they are given, while RunInfo decides which of them run. The command reports a load
// error only when both attempts failed.
constexpr const char* kInfoUsage = "info FILE";

void PrintAudioInfo(const TAudioInfo& info) {
    // The file name goes through TerminalSafe because a name may hold control characters, which a
    // terminal would act on instead of showing.
    std::cout << "FormatTag=" << info.FormatTag << "\n"
              << "Channels=" << info.Channels << "\n"
              << "SampleRate=" << info.SampleRate << "\n"
              << "BitsPerSample=" << info.BitsPerSample << "\n"
              << "DataOffset=" << info.DataOffset << "\n"
              << "SampleCount=" << info.SampleCount << "\n"
              << "FileName=" << TerminalSafe(info.FileName) << "\n"
              << "FormatName=" << info.FormatName << "\n";
}

void PrintDumpHeader(const DumpFileHeader& header) {
    // The casts make these fields print as numbers; a byte-sized value would otherwise come out as
    // a character.
    std::cout << "DumpType=" << static_cast<int>(header.dumpType) << "\n"
              << "BankCount=" << static_cast<int>(header.bankCount) << "\n"
              << "VoiceCount=" << static_cast<int>(header.voiceCount) << "\n"
              << "DumpSize=" << header.dumpSize << "\n"
              << "WaveSize=" << header.waveSize << "\n";
}

// What the FZ makes of a sound: its pitch there unresampled, the voice it becomes, its
// loop and unity note.
void PrintVoiceInfo(const TAudioInfo& info) {
    if (info.Loop) std::cout << "Loop=" << info.Loop->Start << "-" << info.Loop->End << "\n";
    // A negative note means that the sound has none; 0 is a valid note and is printed.
    if (info.UnityNote >= 0) std::cout << "UnityNote=" << info.UnityNote << "\n";
    // Must come before the division by Channels below. The loop and the note need neither value,
    // so they are printed first.
    if (info.Channels <= 0 || info.SampleRate <= 0) return;
    // SampleCount counts the samples of all channels together: 88200 samples in 2 channels are
    // 44100 frames.
    const auto frames = static_cast<std::uint64_t>(info.SampleCount / info.Channels);
    const std::int32_t rate = CodedRateFor("voice.fzv", info.SampleRate);
    std::cout << "FZPitch=" << FzPitchText(info.SampleRate) << "\n"
              << "FZVoice=" << VoiceCostText(frames, rate) << "\n";
    for (int megabytes : {1, 2}) {
        // An empty text means that the voice fits; otherwise the text itself says why not and is
        // printed as the value.
        const std::string refusal = VoiceTooLargeText(frames, FzMemorySamples(megabytes));
        std::cout << "FZMemory" << megabytes << "MB=" << (refusal.empty() ? "fits" : refusal) << "\n";
    }
}

// The banks and voices of a full or bank dump, numbered from 1.
void PrintDumpVoices(const DumpVoices& dump) {
    int n = 0;
    for (const DumpBank& bank : dump.Banks()) {
        ++n;
        std::cout << "Bank." << n << ".Name=" << bank.name << "\n" << "Bank." << n << ".Voices=";
        // Areas hold voice indexes from 0, printed from 1 to match the "Voice.N" keys below: 0, 0
        // and 3 give "1,1,4".
        for (std::size_t a = 0; a < bank.areas.size(); ++a) std::cout << (a ? "," : "") << bank.areas[a].voice + 1;
        std::cout << "\n";
    }
    n = 0;
    for (const DumpVoice& voice : dump.Voices()) {
        ++n;
        const std::string key = "Voice." + std::to_string(n) + ".";
        std::cout << key << "Name=" << voice.name << "\n"
                  << key << "SampleRate=" << voice.sampleRate << "\n"
                  << key << "SampleCount=" << voice.frames << "\n"
                  << key << "Loop=";
        if (voice.loop) std::cout << voice.loop->Start << "-" << voice.loop->End << "\n";
        else std::cout << "none\n";
    }
}

int RunInfo(const Args& args) {
    if (args.positional.size() != 1 || !args.options.empty())
        return Usage(Command{"info", kInfoUsage, {}, nullptr});
    std::error_code ec;
    const std::string file = std::filesystem::absolute(args.positional.front(), ec).string();
    // Tests the error of fs::absolute first, since is_regular_file sets ec anew.
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
        std::cerr << "File not found: '" << args.positional.front() << "'" << std::endl;
        return kFailed;
    }
    CliHost host;

    FileHeaderRead dump = ReadFileHeader(file);
    // A dump file that is no voice is not a sound either: its header is what it shows.
    // The header alone: no sample is read.
    TAudioInfo info;
    std::unique_ptr<SampleSource> samples;
    const HandlerResult loaded = OpenSoundFile(SoundFormats(), file, info, samples);
    if (loaded) PrintAudioInfo(info);
    if (dump.result == FileHeaderRead::kOk) PrintDumpHeader(dump.header);
    if (loaded) PrintVoiceInfo(info);
    if (dump.result == FileHeaderRead::kOk) {
        // A negative dumpSize turned into an unsigned value would become an enormous one, so it is
        // raised to 0 before the cast.
        std::cout << "MidiTime=" << DurationText(MidiTransferSeconds(static_cast<std::uint64_t>(std::max<int>(dump.header.dumpSize, 0))))
                  << "\n";
        try {
            // A dump that is neither full nor bank gives an empty result, and nothing more is
            // printed for it.
            if (const std::optional<DumpVoices> voices = DumpVoices::Read(file)) PrintDumpVoices(*voices);
        } catch (const std::exception& error) {
            // Sends out the lines printed so far, so that they come before the message. The error
            // does not change the exit code, as the header has been shown.
            std::cout.flush();
            host.ShowMessage(error.what());
        }
    }
    std::cout.flush();
    // One readable view is enough for success, so a dump that is no sound is not reported as a
    // load error.
    if (!loaded && dump.result != FileHeaderRead::kOk) {
        host.ShowMessage(loaded.Text(kCouldNotLoadText));
        return kFailed;
    }
    // After the flush the stream's state tells whether the output was really written, for instance
    // to a full disk.
    return std::cout ? kOk : kFailed;
}

} // namespace

MORVADEL_CLI_COMMAND("info", kInfoUsage, {}, &RunInfo);

} // namespace morvadel::cli
