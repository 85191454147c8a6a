// The program's start-up with a shell verb's command line: Qt's own options come
// out before the two parameters are counted, and "/C" converts the file through
// the save dialog once the window is on the screen. The MIDI and sound libraries come
// only after the first paint.

#include "app/Devices.h"
#include "app/FZmain.h"
#include "app/Startup.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace morvadel {
namespace {

namespace fs = std::filesystem;

// The bytes of a WAVE file's data chunk; empty when it has none.
std::vector<std::uint8_t> DataChunk(const std::vector<std::uint8_t>& file) {
    // Chunks start at offset 12, after the RIFF tag, the size and the WAVE tag. The loop needs a
    // full 8-byte chunk header, so a file shorter than 20 bytes gives an empty result. With a
    // 16-byte fmt chunk first, at goes from 12 to 36 and the data bytes start at 44.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        // The size is little-endian. The top byte is widened to unsigned before the shift, since
        // 0x80 or more would not fit a signed int after moving up 24 bits.
        const std::uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) |
                                   (static_cast<std::uint32_t>(file[at + 7]) << 24);
        if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                        file.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "data") {
            // A size that runs past the end of the file is cut to what is there, which keeps the
            // end iterator in range.
            const std::size_t end = std::min<std::size_t>(file.size(), at + 8 + size);
            return {file.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                    file.begin() + static_cast<std::ptrdiff_t>(end)};
        }
        // Chunks are padded to an even length and the pad byte is not in size: a size of 5 moves
        // on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// The libraries of this process whose file names contain any of names.
std::vector<std::string> LoadedLibraries(const std::vector<std::string>& names) {
    // dl_iterate_phdr takes a plain function pointer, so the lambda cannot capture; the names and
    // the results reach it through its void pointer.
    struct Search {
        const std::vector<std::string>* names;
        std::vector<std::string> found;
    } search{&names, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            const std::string file = info->dlpi_name ? info->dlpi_name : "";
            // A file whose path contains two of the names is listed twice.
            for (const std::string& name : *s.names)
                if (file.find(name) != std::string::npos) s.found.push_back(fs::path(file).filename().string());
            // Any other value would end the walk at this library.
            return 0;
        },
        &search);
    return search.found;
}

TEST(DesktopStartup, TheMidiAndSoundLibrariesComeAfterTheFirstPaint) {
    const testing::TempFolder folder("startup");
    ::setenv("MORVADEL_REGISTRY_DIR", (folder.Path() / "registry").c_str(), 1);
    const std::vector<std::string> deviceLibraries{"librtmidi", "libjack", "libasound", "libQt6Multimedia",
                                                   "libpulse", "morvadel-devices"};
    // A library that is in the process already would still be there in beforePaint, whatever the
    // start-up does.
    ASSERT_EQ(LoadedLibraries(deviceLibraries), std::vector<std::string>{}) << "the test itself links them";
    std::vector<std::string> arguments = {"morvadel", "-platform", "offscreen"};
    std::vector<char*> argv;
    // The pointers lead into the strings' own buffers, so arguments must stay unchanged until
    // MorvadelMain returns. argc leaves out the closing null: 3 arguments, 4 entries in argv.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());

    UseDeviceModule(MORVADEL_DEVICES_MODULE);
    std::vector<std::string> beforePaint, afterLists;
    const int result = MorvadelMain(argc, argv.data(), [&](TForm1&) {
        beforePaint = LoadedLibraries(deviceLibraries);
        auto* watch = new QTimer(qApp);
        QObject::connect(watch, &QTimer::timeout, [&] {
            // Looks again every 10 ms until the device module is there; only then is the second
            // list worth taking.
            if (!LoadedDevices()) return;
            afterLists = LoadedLibraries(deviceLibraries);
            QCoreApplication::exit(0);
        });
        watch->start(10);
        // Ends a run in which the module never loads; the 3 makes the result check below fail
        // instead of hanging.
        QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    });
    EXPECT_EQ(result, 0) << "the device module never came";
    EXPECT_EQ(beforePaint, std::vector<std::string>{});
    // Only these three are required afterwards; the other names serve just the check that nothing
    // came early.
    for (const char* library : {"morvadel-devices.so", "librtmidi", "libQt6Multimedia"})
        EXPECT_TRUE(std::ranges::any_of(afterLists, [&](const std::string& file) { return file.starts_with(library); }))
            << library;
}

TEST(DesktopStartup, ConvertVerbRunsAfterTheFirstPaint) {
    const testing::TempFolder folder("startup");
    const fs::path dir = folder.Path();
    fs::create_directories(dir / "Samples");
    testing::WriteBytes(dir / "Samples" / "kick.wav", testing::SawtoothWav16(22050, 3000));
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
            // Taken at the moment the dialog is asked for, as the window's state after the run
            // would not show the order.
            visible = form.isVisible();
            initialDir = dialog.InitialDir;
            dialog.FileName = QString::fromStdString((dir / "Samples" / "copy").string());
            dialog.FilterIndex = 4;
            // The exit waits for the event loop, so this handler can first return true and let its
            // caller go on with the conversion.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return true;
        };
        QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    });

    EXPECT_EQ(result, 0) << "the request never ran";
    EXPECT_TRUE(visible);
    EXPECT_EQ(initialDir.toStdString(), (dir / "Samples").string());
    const auto copy = DataChunk(testing::ReadBytes(dir / "Samples" / "copy.wav"));
    // 3000 samples of 2 bytes each.
    EXPECT_EQ(copy.size(), 6000u);
    // Only the sample data is compared, so the two files may differ in their other chunks.
    EXPECT_TRUE(testing::SameBytes(copy, DataChunk(testing::ReadBytes(dir / "Samples" / "kick.wav"))));
}

} // namespace
} // namespace morvadel
