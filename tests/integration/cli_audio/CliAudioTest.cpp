// morvadel-cli info and convert: the printed records, the files written, and the
// exit codes 0 (done), 1 (failed or refused) and 2 (usage).

#include "tests/integration/playback/PlaybackSupport.h"
#include "transfer/DumpFile.h"
#include "transfer/FzProtocol.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace morvadel {
namespace {

using testing::MakeSweep;
using testing::RunProgram;
using testing::TempFolder;

const std::string kCli = MORVADEL_CLI;

std::vector<std::uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

struct CliRun {
    int code = -1;
    std::string out, err;
};

CliRun Cli(const std::vector<std::string>& args) {
    CliRun r;
    std::vector<std::string> argv = {kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    r.code = RunProgram(argv, &r.out, &r.err);
    return r;
}

TEST(CliInfo, PrintsTheAudioRecordOfAWavFileMadeBySox) {
    TempFolder folder;
    std::string wav = folder / "tone.wav";
    ASSERT_EQ(RunProgram({"sox", "-D", "-n", "-r", "36000", "-c", "1", "-b", "16", wav, "synth", "0.25", "sine", "440"}), 0)
        << "sox is needed (scripts/packages.txt)";
    CliRun r = Cli({"info", wav});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "FormatTag=1\nChannels=1\nSampleRate=36000\nBitsPerSample=16\nDataOffset=44\n"
                     "SampleCount=9000\nFileName=" + wav + "\nFormatName=PCM, Microsoft Corporation\n");
}

TEST(CliInfo, NamesTheFileByItsFullPath) {
    TempFolder folder;
    testing::WriteWav(folder / "st.wav", MakeSweep(22050, 2, 8, 0.1));
    std::string out, err;
    std::vector<std::string> argv = {"sh", "-c", "cd '" + folder.path() + "' && exec '" + kCli + "' info st.wav"};
    ASSERT_EQ(RunProgram(argv, &out, &err), 0) << err;
    EXPECT_NE(out.find("Channels=2\nSampleRate=22050\nBitsPerSample=8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SampleCount=4410\n"), std::string::npos) << out;
    EXPECT_NE(out.find("FileName=" + std::filesystem::canonical(folder.path()).string() + "/st.wav\n"), std::string::npos) << out;
}

TEST(CliConvert, WavToVoiceFileAndItsInfoShowsSoundAndDumpHeader) {
    TempFolder folder;
    testing::WriteWav(folder / "in.wav", MakeSweep(36000, 1, 16, 0.5));
    CliRun convert = Cli({"convert", folder / "in.wav", folder / "kick.fzv", "--voice-name", "KICK"});
    ASSERT_EQ(convert.code, 0) << convert.err;
    std::vector<std::uint8_t> fzv = ReadBytes(folder / "kick.fzv");
    ASSERT_GE(fzv.size(), kFileHeaderEnd);
    EXPECT_EQ(std::string(fzv.begin() + kVoiceNameOffset, fzv.begin() + kVoiceNameOffset + kDumpNameLength),
              "KICK        ");

    CliRun info = Cli({"info", folder / "kick.fzv"});
    EXPECT_EQ(info.code, 0) << info.err;
    // 18000 samples fill 36 blocks of 512; the file is those and one kilobyte of header.
    EXPECT_EQ(info.out, "FormatTag=1\nChannels=1\nSampleRate=36000\nBitsPerSample=16\nDataOffset=1024\n"
                        "SampleCount=18432\nFileName=" + folder / "kick.fzv" + "\nFormatName=Casio FZ Voice File\n"
                        "DumpType=1\nBankCount=0\nVoiceCount=1\nDumpSize=37\nWaveSize=36\n");
}

TEST(CliConvert, WithoutAVoiceNameTheProposedNameIsUsed) {
    TempFolder folder;
    testing::WriteWav(folder / "in.wav", MakeSweep(18000, 2, 8, 0.1));
    CliRun convert = Cli({"convert", folder / "in.wav", folder / "out.fzv"});
    ASSERT_EQ(convert.code, 0) << convert.err;
    std::vector<std::uint8_t> fzv = ReadBytes(folder / "out.fzv");
    ASSERT_GE(fzv.size(), kFileHeaderEnd);
    EXPECT_EQ(std::string(fzv.begin() + kVoiceNameOffset, fzv.begin() + kVoiceNameOffset + kDumpNameLength),
              "FZ voice    ");
}

TEST(CliConvert, WavSurvivesTheRoundTripThroughTx16wAndWav) {
    TempFolder folder;
    testing::TestSound sound = MakeSweep(44100, 1, 16, 0.2);
    testing::WriteWav(folder / "in.wav", sound);
    ASSERT_EQ(Cli({"convert", folder / "in.wav", folder / "copy.wav"}).code, 0);
    std::vector<std::uint8_t> copy = ReadBytes(folder / "copy.wav");
    ASSERT_GE(copy.size(), 44u);
    EXPECT_EQ(std::vector<std::uint8_t>(copy.end() - static_cast<std::ptrdiff_t>(sound.bytes.size()), copy.end()),
              sound.bytes);
    CliRun tx = Cli({"convert", folder / "in.wav", folder / "in.txw"});
    EXPECT_EQ(tx.code, 0) << tx.err;
    CliRun info = Cli({"info", folder / "in.txw"});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("FormatName=Yamaha TX16W Wave File\n"), std::string::npos) << info.out;
}

TEST(CliInfo, ADumpFileThatIsNoVoiceShowsItsHeaderOnly) {
    TempFolder folder;
    std::vector<std::uint8_t> bank(3 * kKilobyte, 0);
    DumpFileHeader header;
    header.dumpType = kDumpBank;
    header.bankCount = 1;
    header.voiceCount = 2;
    header.dumpSize = 3;
    header.waveSize = 1;
    PutFileHeader(bank, header);
    WriteBytes(folder / "b.fzb", bank);
    CliRun r = Cli({"info", folder / "b.fzb"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "DumpType=2\nBankCount=1\nVoiceCount=2\nDumpSize=3\nWaveSize=1\n");
}

struct Refusal {
    const char* what;
    std::vector<std::string> args;   // "$WAV", "$TEXT" and "$DIR" stand for the test's files
    int exitCode;
    const char* message;             // part of stderr; the refusal adds no second message
};

class CliRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(CliRefusals, ExitWithTheirCodeAndOneMessage) {
    const Refusal& r = GetParam();
    TempFolder folder;
    testing::WriteWav(folder / "in.wav", MakeSweep(18000, 1, 16, 0.05));
    { std::ofstream(folder / "text.wav") << "not a sound\n"; }
    std::vector<std::string> args;
    for (std::string a : r.args) {
        if (a == "$WAV") a = folder / "in.wav";
        if (a == "$TEXT") a = folder / "text.wav";
        if (a.rfind("$DIR", 0) == 0) a = folder.path() + a.substr(4);
        args.push_back(a);
    }
    CliRun run = Cli(args);
    EXPECT_EQ(run.code, r.exitCode) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    InfoAndConvert, CliRefusals,
    ::testing::Values(
        Refusal{"InfoWithoutFile", {"info"}, 2, "usage: morvadel-cli info FILE"},
        Refusal{"InfoWithOption", {"info", "$WAV", "--all", "1"}, 2, "usage: morvadel-cli info FILE"},
        Refusal{"InfoMissingFile", {"info", "$DIR/none.wav"}, 1, "File not found"},
        Refusal{"InfoNotASound", {"info", "$TEXT"}, 1, "Could not load the file"},
        Refusal{"ConvertOneFile", {"convert", "$WAV"}, 2, "usage: morvadel-cli convert IN OUT"},
        Refusal{"ConvertUnknownOption", {"convert", "$WAV", "$DIR/o.fzv", "--name", "X"}, 2,
                "usage: morvadel-cli convert IN OUT"},
        Refusal{"ConvertMissingFile", {"convert", "$DIR/none.wav", "$DIR/o.wav"}, 1, "File not found"},
        Refusal{"ConvertNotASound", {"convert", "$TEXT", "$DIR/o.wav"}, 1, "Could not load the file"},
        Refusal{"ConvertToAiff", {"convert", "$WAV", "$DIR/o.aif"}, 1, "Could not save the file"},
        Refusal{"ConvertWithoutExtension", {"convert", "$WAV", "$DIR/o"}, 1, "No file extension is specified"},
        Refusal{"ConvertIntoMissingFolder", {"convert", "$WAV", "$DIR/no/such/o.wav"}, 1, "Could not create file."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

} // namespace
} // namespace morvadel
