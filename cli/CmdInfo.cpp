// morvadel-cli info FILE: the audio record of a sound file, and the file header of a
// dump file.

#include "audio/Sound.h"
#include "cli/Cli.h"
#include "transfer/DumpFile.h"

#include <filesystem>
#include <iostream>

namespace morvadel::cli {

namespace {

constexpr const char* kInfoUsage = "info FILE";

void PrintAudioInfo(const TAudioInfo& info) {
    std::cout << "FormatTag=" << info.FormatTag << "\n"
              << "Channels=" << info.Channels << "\n"
              << "SampleRate=" << info.SampleRate << "\n"
              << "BitsPerSample=" << info.BitsPerSample << "\n"
              << "DataOffset=" << info.DataOffset << "\n"
              << "SampleCount=" << info.SampleCount << "\n"
              << "FileName=" << info.FileName << "\n"
              << "FormatName=" << info.FormatName << "\n";
}

void PrintDumpHeader(const DumpFileHeader& header) {
    std::cout << "DumpType=" << static_cast<int>(header.dumpType) << "\n"
              << "BankCount=" << static_cast<int>(header.bankCount) << "\n"
              << "VoiceCount=" << static_cast<int>(header.voiceCount) << "\n"
              << "DumpSize=" << header.dumpSize << "\n"
              << "WaveSize=" << header.waveSize << "\n";
}

int RunInfo(const Args& args) {
    if (args.positional.size() != 1 || !args.options.empty())
        return Usage(Command{"info", kInfoUsage, {}, nullptr});
    std::error_code ec;
    const std::string file = std::filesystem::absolute(args.positional.front(), ec).string();
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
        std::cerr << "File not found: '" << args.positional.front() << "'" << std::endl;
        return kFailed;
    }
    CliHost host;
    NoWaveOutSystem noWaveOut;   // the record only: nothing is played
    TSound sound(noWaveOut, host, SoundFormats());

    FileHeaderRead dump = ReadFileHeader(file);
    // A dump file that is no voice is not a sound either: its header is what it shows.
    const HandlerResult loaded = sound.LoadFromFile(file);
    if (loaded) PrintAudioInfo(sound.AudioInfo());
    if (dump.result == FileHeaderRead::kOk) PrintDumpHeader(dump.header);
    sound.Unload();
    std::cout.flush();
    if (!loaded && dump.result != FileHeaderRead::kOk) {
        host.ShowMessage(loaded.Text(kCouldNotLoadText));
        return kFailed;
    }
    return std::cout ? kOk : kFailed;
}

} // namespace

MORVADEL_CLI_COMMAND("info", kInfoUsage, {}, &RunInfo);

} // namespace morvadel::cli
