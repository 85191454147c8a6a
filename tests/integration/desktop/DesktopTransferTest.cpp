// The desktop program against fzsim over a real JACK server (scripts/test-services):
// a voice received by pressing Receive, and "/S file.fzv" on the command line sending
// the file, which the virtual FZ stores byte for byte.

#include "app/Devices.h"
#include "app/FZmain.h"
#include "app/RadioGroup.h"
#include "app/Startup.h"
#include "tests/support/Files.h"
#include "tests/support/FzSimProcess.h"
#include "tests/support/Skip.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace morvadel {
namespace {

using testing::FileHolds;
using testing::FzSimProcess;
namespace fs = std::filesystem;

constexpr const char* kReminder = "Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE.";

//! What one run of the program did: the texts of the message boxes it showed (each
//! answered with OK) and the status texts seen while the transfer ran.
struct ProgramRun {
    int result = -1;
    bool transferred = false;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::string finalStatus;
    bool enabledAtEnd = false;
};

class DesktopTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        MORVADEL_REQUIRE_JACK();
        UseDeviceModule(MORVADEL_DEVICES_MODULE);
        fs::create_directories(dir_ / "files");
        ::setenv("MORVADEL_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
        ::setenv("TMPDIR", dir_.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        fz_ = std::make_unique<FzSimProcess>(dir_ / "fz", "desk" + std::to_string(::getpid()));
    }

    void TearDown() override { fz_.reset(); }

    //! Starts the desktop program with these parameters, the window's ports set to
    //! fzsim's; prepare() sees the window before it is shown and start() runs once it
    //! is on the screen. Returns when a transfer has run and ended, or after 60 s.
    ProgramRun RunProgram(std::vector<std::string> parameters, const std::function<void(TForm1&)>& prepare,
                   const std::function<void(TForm1&)>& start = {}) {
        std::vector<std::string> arguments{"morvadel", "-platform", "offscreen"};
        arguments.insert(arguments.end(), parameters.begin(), parameters.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(arguments.size());

        ProgramRun run;
        bool busySeen = false;
        run.result = MorvadelMain(argc, argv.data(), [&](TForm1& form) {
            form.CreateMidiDriversLate();   // the lists now, not after the first paint
            const int in = form.InBox->findText(QString::fromStdString(fz_->OutPort()));
            const int out = form.OutBox->findText(QString::fromStdString(fz_->InPort()));
            EXPECT_GE(in, 0) << "fzsim's output is not among the MIDI inputs";
            EXPECT_GE(out, 0) << "fzsim's input is not among the MIDI outputs";
            form.InBox->setCurrentIndex(in);
            form.OutBox->setCurrentIndex(out);
            form.ShowDirectory(QString::fromStdString((dir_ / "files").string()));
            if (prepare) prepare(form);

            // Answers each message box and follows the transfer from start to end.
            auto* watch = new QTimer(qApp);
            QObject::connect(watch, &QTimer::timeout, [&run, &busySeen, &form] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    box && box->isVisible() && box->button(QMessageBox::Ok)) {
                    run.messages.push_back(box->text().toStdString());
                    box->button(QMessageBox::Ok)->click();
                }
                const std::string status = form.StatusText().toStdString();
                if (form.Transfer().IsBusy()) {
                    busySeen = true;
                    if (run.statuses.empty() || run.statuses.back() != status)
                        run.statuses.push_back(status);
                } else if (busySeen && !QApplication::activeModalWidget()) {
                    run.transferred = true;
                    run.finalStatus = status;
                    run.enabledAtEnd = form.isEnabled();
                    QCoreApplication::exit(0);
                }
            });
            watch->start(10);
            if (start) QTimer::singleShot(100, &form, [&form, start] { start(form); });
            QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(3); });
        });
        return run;
    }

    testing::TempFolder folder_{"desktop"};
    fs::path dir_ = folder_.Path();
    std::unique_ptr<FzSimProcess> fz_;
};

TEST_F(DesktopTransferTest, ReceiveButtonStoresTheVoice) {
    fz_->Start({"--voice", "1=PIANO 1:3"});
    ASSERT_FALSE(HasFatalFailure());

    ProgramRun run = RunProgram({},
                         [](TForm1& form) { form.BVGrp->Button(0)->click(); },   // Current
                         [](TForm1& form) { form.RecButt->click(); });
    EXPECT_TRUE(fz_->Stop()) << "fzsim did not end cleanly";

    EXPECT_EQ(run.result, 0) << "the receive did not end";
    EXPECT_TRUE(run.transferred);
    EXPECT_EQ(run.messages, std::vector<std::string>{kReminder});
    EXPECT_TRUE(FileHolds(dir_ / "files" / "PIANO 1.fzv", fzsim::DumpFileBytes(*fz_->Options().memory.voices[0])));
    EXPECT_FALSE(fs::exists(dir_ / "files" / "fz_tmp.fz"));
    // Whatever the status line showed while the voice came in was its progress.
    for (const std::string& status : run.statuses) {
        if (status == "Ready") continue;
        EXPECT_TRUE(status.starts_with("Receiving voice [ PIANO 1 ], ") &&
                    status.ends_with(" kB left,  0 voices left"))
            << status;
    }
    // At the end the status line says what was stored, its size and the time it took.
    EXPECT_TRUE(run.finalStatus.starts_with("Received PIANO 1.fzv, 4 kB in ")) << run.finalStatus;
    EXPECT_TRUE(run.enabledAtEnd);
    EXPECT_EQ(fz_->Incoming().front(), "F0 44 02 00 70 7F 7F 7F 01 00 F7");
}

TEST_F(DesktopTransferTest, SendSwitchOnTheCommandLineSendsTheFile) {
    const Bytes bytes = fzsim::DumpFileBytes(fzsim::MakeVoice("BASS 2", 2, 11));
    const fs::path file = dir_ / "files" / "BASS 2.fzv";
    testing::WriteBytes(file, bytes);
    fz_->Start({});
    ASSERT_FALSE(HasFatalFailure());

    ProgramRun run = RunProgram({"/S", file.string()}, {});
    EXPECT_TRUE(fz_->Stop()) << "fzsim did not end cleanly";

    EXPECT_EQ(run.result, 0) << "the send did not end";
    EXPECT_TRUE(run.transferred);
    EXPECT_EQ(run.messages, std::vector<std::string>{kReminder});
    EXPECT_TRUE(FileHolds(fz_->SaveDir() / "received-1.fzv", bytes));
    EXPECT_TRUE(FileHolds(file, bytes));
    const auto incoming = fz_->Incoming();
    ASSERT_FALSE(incoming.empty());
    EXPECT_EQ(incoming.front(), "F0 44 02 00 70 7F 7F 7F 01 01 F7");
    EXPECT_TRUE(run.finalStatus.starts_with("Sent BASS 2.fzv, 3 kB in ")) << run.finalStatus;
    EXPECT_TRUE(run.enabledAtEnd);
}

} // namespace
} // namespace morvadel
