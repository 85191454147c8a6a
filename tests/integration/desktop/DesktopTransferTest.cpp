// The desktop program against fzsim over a real JACK server (scripts/test-services):
// a voice received by pressing Receive, and "/S file.fzv" on the command line sending
// the file, which the virtual FZ stores byte for byte.

#include "app/FZmain.h"
#include "app/RadioGroup.h"
#include "app/Startup.h"
#include "tools/fzsim/Options.h"
#include "transfer/DumpFile.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace morvadel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kReminder = "Make sure DUMP DEV = MIDI and your FZ is set to REMOTE MODE.";

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes ReadBytes(const fs::path& path) {
    const std::string text = Slurp(path);
    return {text.begin(), text.end()};
}

//! The file a receiver writes for this dump: its bytes with the file header at 999..1015.
Bytes ExpectedFile(const std::optional<fzsim::Dump>& dump) {
    if (!dump) return {};
    DumpFileHeader header;
    header.dumpType = dump->dumpType;
    header.bankCount = dump->bankCount;
    header.voiceCount = dump->voiceCount;
    header.dumpSize = static_cast<std::int16_t>(
        DumpSizeK(dump->dumpType, dump->bankCount, dump->voiceCount, dump->waveSize));
    header.waveSize = dump->waveSize;
    Bytes file = dump->data;
    PutFileHeader(file, header);
    return file;
}

//! The memory fzsim starts with for these options.
fzsim::FzMemory FzMemoryOf(const std::vector<std::string>& options) {
    std::vector<const char*> argv{"fzsim"};
    for (const std::string& option : options) argv.push_back(option.c_str());
    fzsim::Options parsed;
    std::string error;
    EXPECT_TRUE(fzsim::ParseOptions(static_cast<int>(argv.size()), argv.data(), parsed, error)) << error;
    return parsed.memory;
}

//! fzsim as a process with ports of its own name, its log and its save folder.
class FzSim {
public:
    explicit FzSim(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(SaveDir()); }
    ~FzSim() { Stop(); }

    //! Starts fzsim and waits until its ports are open; false with the reason in error.
    bool Start(std::vector<std::string> options, std::string& error) {
        const std::string name = "desk" + std::to_string(::getpid());
        const fs::path ready = dir_ / "fzsim.ready";
        options.insert(options.end(), {"--name", name, "--ready-file", ready.string(), "--log",
                                       (dir_ / "fzsim.log").string(), "--save", SaveDir().string()});
        std::vector<std::string> all{FZSIM_PATH};
        all.insert(all.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "fzsim.out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "fzsim.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int rc = posix_spawn(&pid_, FZSIM_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            error = "could not start fzsim";
            return false;
        }
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!fs::exists(ready)) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_ || Clock::now() > deadline) {
                error = "fzsim did not open its ports: " + Slurp(dir_ / "fzsim.err");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::istringstream lines(Slurp(ready));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("in=", 0) == 0) in_ = line.substr(3);
            if (line.rfind("out=", 0) == 0) out_ = line.substr(4);
        }
        return true;
    }

    //! SIGTERM and wait; true when fzsim ended cleanly.
    bool Stop() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    //! fzsim's input port, which the program writes to, and its output port.
    const std::string& InPort() const { return in_; }
    const std::string& OutPort() const { return out_; }
    fs::path SaveDir() const { return dir_ / "saved"; }
    //! The lines of the log that carry a message the program sent.
    std::vector<std::string> Incoming() const {
        std::vector<std::string> lines;
        std::istringstream log(Slurp(dir_ / "fzsim.log"));
        for (std::string line; std::getline(log, line);)
            if (line.rfind("in ", 0) == 0) lines.push_back(line.substr(3));
        return lines;
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    std::string in_, out_;
};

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
        if (!std::getenv("MORVADEL_TEST_JACK")) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << "CI=true but no JACK server";
            GTEST_SKIP() << "MORVADEL_TEST_JACK is not set";
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("morvadel-desktop-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "files");
        dir_ = fs::canonical(dir_);
        ::setenv("MORVADEL_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
        ::setenv("TMPDIR", dir_.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        fz_ = std::make_unique<FzSim>(dir_ / "fz");
    }

    void TearDown() override {
        fz_.reset();
        if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    }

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

    fs::path dir_;
    std::unique_ptr<FzSim> fz_;
};

TEST_F(DesktopTransferTest, ReceiveButtonStoresTheVoice) {
    const std::vector<std::string> options{"--voice", "1=PIANO 1:3"};
    std::string error;
    ASSERT_TRUE(fz_->Start(options, error)) << error;

    ProgramRun run = RunProgram({},
                         [](TForm1& form) { form.BVGrp->Button(0)->click(); },   // Current
                         [](TForm1& form) { form.RecButt->click(); });
    EXPECT_TRUE(fz_->Stop()) << "fzsim did not end cleanly";

    EXPECT_EQ(run.result, 0) << "the receive did not end";
    EXPECT_TRUE(run.transferred);
    EXPECT_EQ(run.messages, std::vector<std::string>{kReminder});
    EXPECT_EQ(ReadBytes(dir_ / "files" / "PIANO 1.fzv"), ExpectedFile(FzMemoryOf(options).voices[0]));
    EXPECT_FALSE(fs::exists(dir_ / "files" / "fz_tmp.fz"));
    // Whatever the status line showed while the voice came in was its progress.
    for (const std::string& status : run.statuses) {
        if (status == "Ready") continue;
        EXPECT_TRUE(status.starts_with("Receiving voice [ PIANO 1 ], ") &&
                    status.ends_with(" kB left,  0 voices left"))
            << status;
    }
    EXPECT_EQ(run.finalStatus, "Ready");
    EXPECT_TRUE(run.enabledAtEnd);
    EXPECT_EQ(fz_->Incoming().front(), "F0 44 02 00 70 7F 7F 7F 01 00 F7");
}

TEST_F(DesktopTransferTest, SendSwitchOnTheCommandLineSendsTheFile) {
    const Bytes bytes = ExpectedFile(fzsim::MakeVoice("BASS 2", 2, 11));
    const fs::path file = dir_ / "files" / "BASS 2.fzv";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string error;
    ASSERT_TRUE(fz_->Start({}, error)) << error;

    ProgramRun run = RunProgram({"/S", file.string()}, {});
    EXPECT_TRUE(fz_->Stop()) << "fzsim did not end cleanly";

    EXPECT_EQ(run.result, 0) << "the send did not end";
    EXPECT_TRUE(run.transferred);
    EXPECT_EQ(run.messages, std::vector<std::string>{kReminder});
    EXPECT_EQ(ReadBytes(fz_->SaveDir() / "received-1.fzv"), bytes);
    EXPECT_EQ(ReadBytes(file), bytes);
    const auto incoming = fz_->Incoming();
    ASSERT_FALSE(incoming.empty());
    EXPECT_EQ(incoming.front(), "F0 44 02 00 70 7F 7F 7F 01 01 F7");
    EXPECT_EQ(run.finalStatus, "Ready");
    EXPECT_TRUE(run.enabledAtEnd);
}

} // namespace
} // namespace morvadel
