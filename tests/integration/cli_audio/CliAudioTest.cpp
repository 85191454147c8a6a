// morvadel-cli info and convert: the printed records, the files written, and the
// exit codes 0 (done), 1 (failed or refused) and 2 (usage).

#include "fz/VoiceRecord.h"
#include "tests/integration/playback/PlaybackSupport.h"
#include "transfer/DumpFile.h"
#include "transfer/FzProtocol.h"

#include <algorithm>
#include <filesystem>

namespace morvadel {
namespace {

using testing::MakeSweep;
using testing::RunProcess;
using testing::TempFolder;

// Runs the morvadel-cli program as a user would and checks its exit status, its two output streams
// and the bytes of the files it writes. Inputs are made in a temporary folder by SoX, by WriteWav
// from a generated sweep, or byte by byte where a certain header is needed. Cli() starts the
// program; the tests then compare the printed record or pick fields out of the voice, WAV and dump
// files. A table of refused commands at the end checks the exit codes and that each refusal prints
// a single line.
const std::string kCli = MORVADEL_CLI;

using testing::ProcessResult;
using testing::ReadBytes;
using testing::WriteBytes;

// Takes the arguments without the program name, which it puts in front.
ProcessResult Cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::RunProcess(argv);
}

TEST(CliInfo, PrintsTheAudioRecordOfAWavFileMadeBySox) {
    TempFolder folder;
    std::string wav = folder / "tone.wav";
    // A quarter of a second at 36000 Hz gives the 9000 samples expected below.
    ASSERT_EQ(RunProcess({"sox", "-D", "-n", "-r", "36000", "-c", "1", "-b", "16", wav, "synth", "0.25", "sine", "440"}).status, 0)
        << "sox is needed (scripts/packages.txt)";
    ProcessResult r = Cli({"info", wav});
    EXPECT_EQ(r.status, 0) << r.err;
    // The data starts at 44, after 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk
    // header. The voice needs 19 KB: 9000 samples fill 18 blocks of 512, a kilobyte each, and one
    // more holds the header.
    EXPECT_EQ(r.out, "FormatTag=1\nChannels=1\nSampleRate=36000\nBitsPerSample=16\nDataOffset=44\n"
                     "SampleCount=9000\nFileName=" + wav + "\nFormatName=PCM, Microsoft Corporation\n"
                     // Then what the FZ makes of it.
                     "FZPitch=36000 Hz: plays at its own pitch on the FZ\n"
                     "FZVoice=Voice: 0.25 s at 36000 Hz, 9000 samples, 19 KB; about 13.2 s over MIDI\n"
                     "FZMemory1MB=fits\nFZMemory2MB=fits\n");
}

TEST(CliInfo, NamesTheFileByItsFullPath) {
    TempFolder folder;
    testing::WriteWav(folder / "st.wav", MakeSweep(22050, 2, 8, 0.1));
    // The program runs inside the folder and gets only the bare name, so the full path in its
    // output has to be worked out by the program.
    ProcessResult r = RunProcess({kCli, "info", "st.wav"}, {.workDir = folder.Path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Channels=2\nSampleRate=22050\nBitsPerSample=8\n"), std::string::npos) << r.out;
    // 0.1 s at 22050 Hz is 2205 frames, and the count covers both channels.
    EXPECT_NE(r.out.find("SampleCount=4410\n"), std::string::npos) << r.out;
    // canonical() resolves symbolic links, since the temporary folder may be reached through one
    // and the program's own view of its working folder would then differ.
    EXPECT_NE(r.out.find("FileName=" + std::filesystem::canonical(folder.Path()).string() + "/st.wav\n"), std::string::npos) << r.out;
}

TEST(CliConvert, WavToVoiceFileAndItsInfoShowsSoundAndDumpHeader) {
    TempFolder folder;
    testing::WriteWav(folder / "in.wav", MakeSweep(36000, 1, 16, 0.5));
    ProcessResult convert = Cli({"convert", folder / "in.wav", folder / "kick.fzv", "--voice-name", "KICK"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    std::vector<std::uint8_t> fzv = ReadBytes(folder / "kick.fzv");
    // The header must be there in full before the name is read from it by offset.
    ASSERT_GE(fzv.size(), kFileHeaderEnd);
    // The name field has a fixed length of 12 and is filled up with spaces, so the expected text
    // needs its trailing ones.
    EXPECT_EQ(std::string(fzv.begin() + kVoiceNameOffset, fzv.begin() + kVoiceNameOffset + kDumpNameLength),
              "KICK        ");

    ProcessResult info = Cli({"info", folder / "kick.fzv"});
    EXPECT_EQ(info.status, 0) << info.err;
    // 18000 samples fill 36 blocks of 512; the file is those and one kilobyte of header.
    EXPECT_EQ(info.out, "FormatTag=1\nChannels=1\nSampleRate=36000\nBitsPerSample=16\nDataOffset=1024\n"
                        "SampleCount=18432\nFileName=" + (folder / "kick.fzv").string() + "\nFormatName=Casio FZ Voice File\n"
                        "DumpType=1\nBankCount=0\nVoiceCount=1\nDumpSize=37\nWaveSize=36\n"
                        "UnityNote=72\nFZPitch=36000 Hz: plays at its own pitch on the FZ\n"
                        "FZVoice=Voice: 0.51 s at 36000 Hz, 18432 samples, 37 KB; about 25.8 s over MIDI\n"
                        "FZMemory1MB=fits\nFZMemory2MB=fits\nMidiTime=25.8 s\n");
}

TEST(CliConvert, WithoutAVoiceNameTheProposedNameIsUsed) {
    TempFolder folder;
    testing::WriteWav(folder / "in.wav", MakeSweep(18000, 2, 8, 0.1));
    // Nobody can answer a question here, so the conversion has to go through with the name it
    // would have offered.
    ProcessResult convert = Cli({"convert", folder / "in.wav", folder / "out.fzv"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    std::vector<std::uint8_t> fzv = ReadBytes(folder / "out.fzv");
    ASSERT_GE(fzv.size(), kFileHeaderEnd);
    EXPECT_EQ(std::string(fzv.begin() + kVoiceNameOffset, fzv.begin() + kVoiceNameOffset + kDumpNameLength),
              "FZ voice    ");
}

TEST(CliConvert, WavSurvivesTheRoundTripThroughTx16wAndWav) {
    TempFolder folder;
    testing::TestSound sound = MakeSweep(44100, 1, 16, 0.2);
    testing::WriteWav(folder / "in.wav", sound);
    ASSERT_EQ(Cli({"convert", folder / "in.wav", folder / "copy.wav"}).status, 0);
    std::vector<std::uint8_t> copy = ReadBytes(folder / "copy.wav");
    ASSERT_GE(copy.size(), 44u);
    // The samples are compared from the end of the file backwards, so the length of the header
    // does not matter, but nothing may follow the sound data.
    EXPECT_EQ(std::vector<std::uint8_t>(copy.end() - static_cast<std::ptrdiff_t>(sound.bytes.size()), copy.end()),
              sound.bytes);
    ProcessResult tx = Cli({"convert", folder / "in.wav", folder / "in.txw"});
    EXPECT_EQ(tx.status, 0) << tx.err;
    ProcessResult info = Cli({"info", folder / "in.txw"});
    EXPECT_EQ(info.status, 0) << info.err;
    // Only the format's name is checked after this step: TX16W keeps 12 bits, so the bytes would
    // not match the source.
    EXPECT_NE(info.out.find("FormatName=Yamaha TX16W Wave File\n"), std::string::npos) << info.out;
}

// A looped TX16W wave made by hand: 3000 samples at 33 kHz, the attack 1000 samples,
// the loop the 500 after it.
std::vector<std::uint8_t> LoopedTx16w() {
    std::vector<std::uint8_t> file = {'L', 'M', '8', '9', '5', '3'};
    // The header takes 32 bytes, and the packed samples are appended after it.
    file.resize(32, 0);
    for (std::size_t i = 18; i < 22; ++i) file[i] = 0x7F;
    file[22] = 0x49;                                  // looped
    file[23] = 1;                                     // 33 kHz
    // Writes a length as low byte and high byte, followed by a marker byte that shares the field
    // and tells the rate: 1000 becomes E8 03 06, and 500 becomes F4 01 52.
    const auto length = [&](std::size_t at, int value, std::uint8_t marker) {
        file[at] = static_cast<std::uint8_t>(value & 0xFF);
        file[at + 1] = static_cast<std::uint8_t>(value >> 8);
        file[at + 2] = marker;
    };
    length(24, 1000, 0x06);                           // the attack, then 33 kHz's first marker
    length(27, 500, 0x52);                            // the loop, then the second marker
    // Two 12-bit samples share three bytes, so 3000 samples take 4500 bytes. That is more than
    // attack and loop together, which leaves 1500 samples after the loop.
    for (int i = 0; i < 4500; ++i) file.push_back(static_cast<std::uint8_t>(i * 7));
    return file;
}

TEST(CliConvert, ATx16wLoopBecomesTheVoicesSustainLoopAndTheWavsSmplLoop) {
    TempFolder folder;
    WriteBytes(folder / "loop.txw", LoopedTx16w());
    ProcessResult info = Cli({"info", folder / "loop.txw"});
    EXPECT_EQ(info.status, 0) << info.err;
    // All samples in the file count, not just the 1500 up to the end of the loop.
    EXPECT_NE(info.out.find("SampleCount=3000\n"), std::string::npos) << info.out;
    // Both ends belong to the loop: it starts after the 1000 samples of the attack and ends at
    // 1000 + 500 - 1 = 1499.
    EXPECT_NE(info.out.find("Loop=1000-1499\n"), std::string::npos) << info.out;

    ProcessResult convert = Cli({"convert", folder / "loop.txw", folder / "loop.fzv", "--voice-name", "LOOP"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    const std::vector<std::uint8_t> fzv = ReadBytes(folder / "loop.fzv");
    // The place of the voice record is taken from the layout for a dump with a single voice, and
    // the size check that follows keeps the view inside the file.
    const std::size_t record = fz::LayoutOf(fz::kDumpVoice, 0, 1, 0).VoiceOffset(0);
    ASSERT_GE(fzv.size(), record + fz::kVoiceRecordSize);
    const fz::VoiceRecordView voice(fzv.data() + record);
    EXPECT_EQ(voice.SustainLoop(), 0);
    // Loop points are stored as addresses on the same scale as the start of the wave, so that
    // start is subtracted to get sample numbers.
    EXPECT_EQ(voice.LoopStart(0) - voice.WaveStart(), 1000u);
    EXPECT_EQ(voice.LoopEnd(0) - voice.WaveStart(), 1499u);

    convert = Cli({"convert", folder / "loop.txw", folder / "loop.wav"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    const std::vector<std::uint8_t> wav = ReadBytes(folder / "loop.wav");
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16) | (wav[at + 3] << 24));
    };
    const std::string tag = "smpl";
    const auto smpl = std::search(wav.begin(), wav.end(), tag.begin(), tag.end());
    ASSERT_NE(smpl, wav.end()) << "no smpl chunk";
    // Skips the chunk's four letters and its four-byte size, so the offsets below count from the
    // start of its content.
    const auto body = static_cast<std::size_t>(smpl - wav.begin()) + 8;
    // 36 bytes of fixed fields and 24 for one loop make 60, the least a chunk with a loop can
    // hold.
    ASSERT_GE(wav.size(), body + 60);
    EXPECT_EQ(le32(body + 28), 1u) << "one loop";
    // Within a loop entry the start is at offset 8 and the end at 12. The end names the last
    // sample played, so 1499 carries over unchanged.
    EXPECT_EQ(le32(body + 36 + 8), 1000u);
    EXPECT_EQ(le32(body + 36 + 12), 1499u);
}

TEST(CliInfo, ADumpFileThatIsNoVoiceShowsItsHeaderOnly) {
    TempFolder folder;
    // Three kilobytes agree with the dumpSize of 3 set below; apart from the header fields all
    // bytes stay zero, which gives the empty names and sample counts in the output.
    std::vector<std::uint8_t> bank(3 * kKilobyte, 0);
    DumpFileHeader header;
    header.dumpType = kDumpBank;
    header.bankCount = 1;
    header.voiceCount = 2;
    header.dumpSize = 3;
    header.waveSize = 1;
    PutFileHeader(bank, header);
    WriteBytes(folder / "b.fzb", bank);
    // No FormatTag or other sound fields are expected: a bank dump is not a single sound, yet info
    // succeeds with status 0.
    ProcessResult r = Cli({"info", folder / "b.fzb"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Then its transfer time, its bank and its (empty) voices.
    EXPECT_EQ(r.out, "DumpType=2\nBankCount=1\nVoiceCount=2\nDumpSize=3\nWaveSize=1\nMidiTime=2.1 s\n"
                     "Bank.1.Name=\nBank.1.Voices=\n"
                     "Voice.1.Name=\nVoice.1.SampleRate=36000\nVoice.1.SampleCount=0\nVoice.1.Loop=none\n"
                     "Voice.2.Name=\nVoice.2.SampleRate=36000\nVoice.2.SampleCount=0\nVoice.2.Loop=none\n");
}

// what also becomes part of the test's name, so it may hold only letters, digits and underscores
// and must differ from row to row.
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
    testing::WriteText(folder / "text.wav", "not a sound\n");
    std::vector<std::string> args;
    // The argument is copied because the table's rows are const and shared; the placeholders are
    // replaced in the copy.
    for (std::string a : r.args) {
        if (a == "$WAV") a = folder / "in.wav";
        if (a == "$TEXT") a = folder / "text.wav";
        // $DIR is replaced as a prefix, so "$DIR/none.wav" becomes the folder's path followed by
        // "/none.wav". The other two have to be the whole argument.
        if (a.rfind("$DIR", 0) == 0) a = folder.Path().string() + a.substr(4);
        args.push_back(a);
    }
    ProcessResult run = Cli(args);
    EXPECT_EQ(run.status, r.exitCode) << run.err;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    // Counting the line breaks makes sure the reason is given once and is not followed by a
    // second, more general message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
}

// Status 2 is for a command line that is wrong in itself, such as a missing argument or an unknown
// option; status 1 is for a well-formed command that could not be carried out. The AIFF row
// belongs to the second kind: the input loads, but saving in that format is refused.
INSTANTIATE_TEST_SUITE_P(
    InfoAndConvert, CliRefusals,
    ::testing::Values(
        Refusal{.what = "InfoWithoutFile",
                .args = {"info"},
                .exitCode = 2,
                .message = "usage: morvadel-cli info FILE"},
        Refusal{.what = "InfoWithOption",
                .args = {"info", "$WAV", "--all", "1"},
                .exitCode = 2,
                .message = "usage: morvadel-cli info FILE"},
        Refusal{.what = "InfoMissingFile",
                .args = {"info", "$DIR/none.wav"},
                .exitCode = 1,
                .message = "File not found"},
        Refusal{.what = "InfoNotASound",
                .args = {"info", "$TEXT"},
                .exitCode = 1,
                .message = "Could not load the file"},
        Refusal{.what = "ConvertOneFile",
                .args = {"convert", "$WAV"},
                .exitCode = 2,
                .message = "usage: morvadel-cli convert IN OUT"},
        Refusal{.what = "ConvertUnknownOption",
                .args = {"convert", "$WAV", "$DIR/o.fzv", "--name", "X"},
                .exitCode = 2,
                .message = "usage: morvadel-cli convert IN OUT"},
        Refusal{.what = "ConvertMissingFile",
                .args = {"convert", "$DIR/none.wav", "$DIR/o.wav"},
                .exitCode = 1,
                .message = "File not found"},
        Refusal{.what = "ConvertNotASound",
                .args = {"convert", "$TEXT", "$DIR/o.wav"},
                .exitCode = 1,
                .message = "Could not load the file"},
        Refusal{.what = "ConvertToAiff",
                .args = {"convert", "$WAV", "$DIR/o.aif"},
                .exitCode = 1,
                .message = "Could not save the file"},
        Refusal{.what = "ConvertWithoutExtension",
                .args = {"convert", "$WAV", "$DIR/o"},
                .exitCode = 1,
                .message = "No file extension is specified"},
        Refusal{.what = "ConvertIntoMissingFolder",
                .args = {"convert", "$WAV", "$DIR/no/such/o.wav"},
                .exitCode = 1,
                .message = "Could not create file."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

} // namespace
} // namespace morvadel
