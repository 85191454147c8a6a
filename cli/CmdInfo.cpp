// morvadel-cli info FILE: the audio record of a sound file, and the file header of a
// dump file.

#include "audio/SampleStream.h"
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

    FileHeaderRead dump = ReadFileHeader(file);
    // A dump file that is no voice is not a sound either: its header is what it shows.
    // The header alone: no sample is read.
    TAudioInfo info;
    std::unique_ptr<SampleSource> samples;
    const HandlerResult loaded = OpenSoundFile(SoundFormats(), file, info, samples);
    if (loaded) PrintAudioInfo(info);
    if (dump.result == FileHeaderRead::kOk) PrintDumpHeader(dump.header);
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
