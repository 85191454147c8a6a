// One window per user: the program's own start-up runs in this process, and the real
// morvadel started beside it hands its request over and ends. The window carries the
// request out as its own command line would, once it is free for it.

#include "app/Devices.h"
#include "app/FZmain.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace morvadel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = MORVADEL_PROGRAM;

// A later start of the real program, in the background so that this process's event
// loop (the running window) can answer it.
struct LaterStart {
    testing::BackgroundProcess process;
    Clock::time_point started;
    int status = -1;
    std::chrono::milliseconds took{0};

    void Start(const fs::path& dir, const std::vector<std::string>& parameters, const fs::path& workDir) {
        std::vector<std::string> argv{kProgram, "-platform", "offscreen"};
        argv.insert(argv.end(), parameters.begin(), parameters.end());
        started = Clock::now();
        ASSERT_TRUE(process.Start(argv, dir / "later.out", dir / "later.err", {.workDir = workDir}));
    }
    //! True once it has ended; its status is then known.
    bool Ended() {
        const int result = process.Wait(std::chrono::milliseconds(0));
        if (process.Pid() > 0) return false;
        status = result;
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        return true;
    }
};

// The running window: the program's start-up in this process, driven by steps that the
// event loop runs one after another (each returns true when it is done), with every
// message box answered and its text kept.
struct RunningWindow {
    std::vector<std::function<bool(TForm1&)>> steps;
    std::vector<std::string> messages;
    std::function<void(TForm1&)> prepare;

    int Run() {
        std::vector<std::string> arguments{"morvadel", "-platform", "offscreen"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(arguments.size());
        std::size_t step = 0;
        UseDeviceModule(MORVADEL_DEVICES_MODULE);
        return MorvadelMain(argc, argv.data(), [&](TForm1& form) {
            if (prepare) prepare(form);
            auto* watch = new QTimer(qApp);
            QObject::connect(watch, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    box && box->isVisible() && box->button(QMessageBox::Ok)) {
                    messages.push_back(box->text().toStdString());
                    box->button(QMessageBox::Ok)->click();
                }
                while (step < steps.size() && steps[step](form)) ++step;
                if (step == steps.size()) QCoreApplication::exit(0);
            });
            watch->start(20);
            QTimer::singleShot(90000, qApp, [] { QCoreApplication::exit(3); });
        });
    }
};

//! What is at the socket's place before the window starts.
enum class Planted { Nothing, StaleSocket, OtherUsersSocket };

struct PlantCase {
    const char* name;
    Planted planted;
};

void PrintTo(const PlantCase& row, std::ostream* out) { *out << row.name; }

class HandOver : public ::testing::TestWithParam<PlantCase> {};

// A Unix socket at path: listening when listen is set, else closed again (left behind
// as by a crashed program). The listening descriptor, or -1.
int PlantSocket(const std::string& path, bool listen) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    if (!listen) {
        ::close(fd);
        return -1;
    }
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

TEST_P(HandOver, ConvertOfALaterStartRunsInTheRunningWindow) {
    const PlantCase& row = GetParam();
    if (row.planted == Planted::OtherUsersSocket && ::geteuid() != 0)
        GTEST_SKIP() << "a socket of another user needs root to plant";
    const testing::TempFolder folder("instance");
    const fs::path dir = folder.Path();
    testing::WriteBytes(dir / "Samples" / "kick.wav", testing::SawtoothWav16(22050, 3000));
    ::setenv("MORVADEL_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");

    const std::string socketPath = SingleInstance::SocketPath().toStdString();
    ASSERT_FALSE(socketPath.empty());
    ASSERT_FALSE(fs::exists(socketPath)) << "another window of this test's store is running";
    int foreign = -1;
    if (row.planted == Planted::StaleSocket) PlantSocket(socketPath, false);
    if (row.planted == Planted::OtherUsersSocket) {
        foreign = PlantSocket(socketPath, true);
        ASSERT_EQ(::chown(socketPath.c_str(), 65534, 65534), 0);
    }

    LaterStart later;
    QString initialDir;
    bool converted = false;
    RunningWindow window;
    window.prepare = [&](TForm1& form) {
        form.SaveDialogExecute = [&](TSaveDialog& dialog) {
            initialDir = dialog.InitialDir;
            dialog.FileName = QString::fromStdString((dir / "Samples" / "copy").string());
            dialog.FilterIndex = 4;
            converted = true;
            return true;
        };
    };
    window.steps = {
        [&](TForm1& form) { return form.isVisible() && !form.CommandLinePending; },
        [&](TForm1&) {
            // Our own socket now, for this user only.
            const QFileInfo socket(QString::fromStdString(socketPath));
            EXPECT_EQ(socket.ownerId(), ::geteuid());
            EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                      QFile::Permissions{});
            // A relative file, named in the later start's own working folder.
            later.Start(dir, {"/C", "kick.wav"}, dir / "Samples");
            return true;
        },
        [&](TForm1&) { return later.Ended(); },
        [&](TForm1&) { return converted; },
    };
    EXPECT_EQ(window.Run(), 0) << "the request never ran: " << testing::ReadText(dir / "later.err");

    EXPECT_EQ(later.status, 0) << testing::ReadText(dir / "later.err");
    std::cout << "[ measure ] later start handed over and ended in " << later.took.count() << " ms" << std::endl;
    EXPECT_EQ(initialDir.toStdString(), (dir / "Samples").string());
    EXPECT_GT(fs::file_size(dir / "Samples" / "copy.wav"), 6000u);
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    EXPECT_FALSE(fs::exists(socketPath)) << "the window left its socket behind";
    if (foreign >= 0) {
        pollfd waiting{.fd = foreign, .events = POLLIN, .revents = 0};
        EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the other user's socket was asked";
        ::close(foreign);
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, HandOver,
                         ::testing::Values(PlantCase{"Nothing", Planted::Nothing},
                                           PlantCase{"StaleSocket", Planted::StaleSocket},
                                           PlantCase{"OtherUsersSocket", Planted::OtherUsersSocket}),
                         [](const ::testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

// Requests that come while a dialog is open run after it has closed, in the order they
// came; a bad switch gets the command line's message; a plain start and a request that
// is not one change nothing.
TEST(HandOverWaits, RequestsRunWhenTheWindowIsFreeAndAreCheckedAsTheCommandLineIs) {
    const testing::TempFolder folder("instance");
    const fs::path dir = folder.Path();
    testing::WriteBytes(dir / "Samples" / "kick.wav", testing::SawtoothWav16(22050, 3000));
    const std::string file = (dir / "Samples" / "kick.wav").string();
    ::setenv("MORVADEL_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");

    LaterStart later;
    int conversions = 0;
    std::vector<std::string> messagesWhileOpen;
    QDialog* dialog = nullptr;   // the window's
    QLocalSocket* bad = nullptr;
    QByteArray badAnswer;
    Clock::time_point since;
    RunningWindow window;
    window.prepare = [&](TForm1& form) {
        form.SaveDialogExecute = [&](TSaveDialog& save) {
            save.FileName = QString::fromStdString((dir / "Samples" / ("copy" + std::to_string(++conversions))).string());
            save.FilterIndex = 4;
            return true;
        };
    };
    window.steps = {
        [&](TForm1& form) { return form.isVisible() && !form.CommandLinePending; },
        // Not a request: refused, and the window goes on serving.
        [&](TForm1&) {
            bad = new QLocalSocket(qApp);
            QObject::connect(bad, &QLocalSocket::readyRead, [&] { badAnswer += bad->readAll(); });
            bad->connectToServer(SingleInstance::SocketPath());
            bad->write(QByteArray("\x00\x00\x00\x05hello", 9));
            return true;
        },
        [&](TForm1&) { return badAnswer.contains('\n'); },
        [&](TForm1& form) {
            dialog = new QDialog(&form);
            dialog->setModal(true);
            dialog->show();
            later.Start(dir, {"/c", file}, dir);
            return true;
        },
        [&](TForm1&) { return later.Ended(); },
        [&](TForm1&) {
            EXPECT_EQ(later.status, 0) << testing::ReadText(dir / "later.err");
            later.Start(dir, {"-P", file}, dir);
            return true;
        },
        [&](TForm1&) { return later.Ended(); },
        [&](TForm1&) {
            EXPECT_EQ(later.status, 0) << testing::ReadText(dir / "later.err");
            since = Clock::now();
            return true;
        },
        // Both wait while the dialog is open.
        [&](TForm1&) { return Clock::now() - since > std::chrono::seconds(1); },
        [&](TForm1&) {
            EXPECT_EQ(conversions, 0) << "a request ran while a dialog was open";
            messagesWhileOpen = window.messages;
            dialog->close();
            return true;
        },
        [&](TForm1&) { return conversions == 1 && window.messages.size() == 1; },
        [&](TForm1&) {
            later.Start(dir, {}, dir);
            return true;
        },
        [&](TForm1&) { return later.Ended(); },
        [&](TForm1&) {
            EXPECT_EQ(later.status, 0) << testing::ReadText(dir / "later.err");
            since = Clock::now();
            return true;
        },
        [&](TForm1&) { return Clock::now() - since > std::chrono::milliseconds(500); },
    };
    EXPECT_EQ(window.Run(), 0) << "the requests never ran: " << testing::ReadText(dir / "later.err");

    EXPECT_EQ(badAnswer.toStdString(), "refused\n");
    EXPECT_TRUE(messagesWhileOpen.empty());
    EXPECT_EQ(window.messages, std::vector<std::string>{"'-P' is not a valid input parameter"});
    EXPECT_EQ(conversions, 1);
    EXPECT_TRUE(fs::exists(dir / "Samples" / "copy1.wav"));
}

// Starts at the same moment take turns: one waits while another holds the start lock,
// and a start that died holding it (killed) leaves nothing to wait for.
TEST(StartLock, AStartWaitsForAnotherAndNotForOneThatDied) {
    struct Case {
        const char* name;
        bool killed;        // the holder is a process killed while it holds the lock
        int minWaitMs;      // Claim waits at least this long
    };
    const Case cases[] = {{"held for a while", false, 300}, {"holder killed", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempFolder folder("instance");
        ::setenv("MORVADEL_REGISTRY_DIR", (folder.Path() / "registry").c_str(), 1);
        int argc = 1;
        char name[] = "morvadel";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        const std::string lockPath = (SingleInstance::SocketPath() + QStringLiteral(".lock")).toStdString();
        ASSERT_FALSE(lockPath.empty());
        auto take = [&] {
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? fd : -1;
        };
        std::thread holder;
        if (c.killed) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (take() >= 0 && ::write(ready[1], "x", 1) == 1) ::pause();
                ::_exit(1);
            }
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::close(ready[0]);
            ::close(ready[1]);
        } else {
            const int fd = take();
            ASSERT_GE(fd, 0);
            holder = std::thread([fd] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                ::close(fd);
            });
        }
        const auto started = Clock::now();
        SingleInstance instance;
        EXPECT_EQ(instance.Claim({}), SingleInstance::Start::Instance);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        EXPECT_GE(took, c.minWaitMs);
        EXPECT_LT(took, 5000);
        if (holder.joinable()) holder.join();
        instance.Close();
    }
}

} // namespace
} // namespace morvadel
