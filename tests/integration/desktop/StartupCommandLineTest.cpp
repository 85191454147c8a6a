// The program's start-up with a shell verb's command line: Qt's own options come
// out before the two parameters are counted, and "/C" converts the file through
// the save dialog once the window is on the screen.

#include "app/FZmain.h"
#include "app/Startup.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace morvadel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a WAVE file's data chunk; empty when it has none.
std::vector<std::uint8_t> DataChunk(const std::vector<std::uint8_t>& file) {
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) |
                                   (static_cast<std::uint32_t>(file[at + 7]) << 24);
        if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                        file.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "data") {
            const std::size_t end = std::min<std::size_t>(file.size(), at + 8 + size);
            return {file.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                    file.begin() + static_cast<std::ptrdiff_t>(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

void WriteWav(const fs::path& file, int frames) {
    std::vector<std::uint8_t> bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    put(36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(44100, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(frames * 2, 4);
    for (int i = 0; i < frames; ++i) put(static_cast<std::uint16_t>((i * 131) % 30000 - 15000), 2);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(DesktopStartup, ConvertVerbRunsAfterTheFirstPaint) {
    const fs::path dir = fs::temp_directory_path() / ("morvadel-startup-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Samples");
    WriteWav(dir / "Samples" / "kick.wav", 3000);
    ::setenv("MORVADEL_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");

    std::vector<std::string> arguments = {"morvadel", "-platform", "offscreen", "/C",
                                          (dir / "Samples" / "kick.wav").string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());

    bool visible = false;
    QString initialDir;
    const int result = MorvadelMain(argc, argv.data(), [&](TForm1& form) {
        form.SaveDialogExecute = [&](TSaveDialog& dialog) {
            visible = form.isVisible();
            initialDir = dialog.InitialDir;
            dialog.FileName = QString::fromStdString((dir / "Samples" / "copy").string());
            dialog.FilterIndex = 4;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return true;
        };
        QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    });

    EXPECT_EQ(result, 0) << "the request never ran";
    EXPECT_TRUE(visible);
    EXPECT_EQ(initialDir.toStdString(), (dir / "Samples").string());
    const auto copy = DataChunk(Read(dir / "Samples" / "copy.wav"));
    EXPECT_EQ(copy.size(), 6000u);
    EXPECT_EQ(copy, DataChunk(Read(dir / "Samples" / "kick.wav")));
    fs::remove_all(dir);
}

} // namespace
} // namespace morvadel
