#include "app/SingleInstance.h"

#include "platform/TempDir.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#else
#include <QLocalServer>
#include <QLocalSocket>
#endif

namespace morvadel {

namespace {

// A request: a 4-byte big-endian length, then a CBOR map {marker, version, folder,
// parameters}. The answer is one line: "ok", "full" (too many wait) or "refused".
constexpr const char* kMarker = "morvadel-request";
constexpr qint64 kVersion = 1;
constexpr quint32 kMaxRequest = 64 * 1024;
constexpr qsizetype kMaxParameters = 16;
constexpr int kConnectMs = 2000;
// The running window answers from its event loop, which may still be building the window.
constexpr int kAnswerMs = 10000;
// A connection that has not sent a whole request by then is dropped.
constexpr int kRequestMs = 5000;
constexpr int kRetryMs = 200;

const QByteArray kOk = "ok\n";
const QByteArray kFull = "full\n";
const QByteArray kRefused = "refused\n";

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is set and, as Qt checks,
// a folder of this user that nobody else may enter; else our own private temporary folder.
QString PrivateRuntimeFolder() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty()) return runtime;
    }
    const QString own = QString::fromStdString(PrivateTempDir());
    return own.isEmpty() ? QString() : QDir::cleanPath(own);
}

// One window per settings store and display: a start on another display (a second
// login of the same user, an ssh -X session) gets a window of its own there.
QString SocketName() {
    const QString store = qEnvironmentVariable("MORVADEL_REGISTRY_DIR").trimmed();
    const QStringList key{store.isEmpty() ? QString() : QDir::cleanPath(QDir(store).absolutePath()),
                          qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY")};
    QString name = QStringLiteral("morvadel-instance");
    if (!key.join(QString()).isEmpty()) {
        const QByteArray hash = QCryptographicHash::hash(key.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256);
        name += QLatin1Char('-') + QString::fromLatin1(hash.toHex().left(16));
    }
    return name;
}

QByteArray EncodeRequest(const std::vector<std::string>& parameters) {
    QCborArray list;
    for (const std::string& parameter : parameters) list.append(QString::fromStdString(parameter));
    // The file is made absolute here, where the working folder is the one it was named in.
    if (parameters.size() == 2)
        list[1] = QFileInfo(QString::fromStdString(parameters[1])).absoluteFilePath();
    QCborMap map;
    map[QLatin1String("marker")] = QLatin1String(kMarker);
    map[QLatin1String("version")] = kVersion;
    map[QLatin1String("folder")] = QDir::currentPath();
    map[QLatin1String("parameters")] = list;
    const QByteArray body = map.toCborValue().toCbor();
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

// The parameters of a well-formed request, with a relative file taken from its folder;
// false for anything else.
bool DecodeRequest(const QByteArray& body, std::vector<std::string>& parameters) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(body, &error);
    if (error.error != QCborError::NoError || !value.isMap()) return false;
    const QCborMap map = value.toMap();
    if (map.value(QLatin1String("marker")).toString() != QLatin1String(kMarker)) return false;
    if (map.value(QLatin1String("version")).toInteger(-1) != kVersion) return false;
    const QString folder = map.value(QLatin1String("folder")).toString();
    const QCborValue list = map.value(QLatin1String("parameters"));
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !list.isArray()) return false;
    const QCborArray items = list.toArray();
    if (items.size() > kMaxParameters) return false;
    parameters.clear();
    for (const QCborValue& item : items) {
        if (!item.isString()) return false;
        parameters.push_back(item.toString().toStdString());
    }
    if (parameters.size() == 2)
        parameters[1] = QDir(folder).absoluteFilePath(QString::fromStdString(parameters[1])).toStdString();
    return true;
}

// Sends the request to the window listening at path: its answer, "" when it gave none
// in time, nothing when nobody listens there (a socket left by a crashed start).
#ifdef Q_OS_UNIX
// A plain local socket: Qt Network and the libraries it brings would cost every start
// some 2 ms before the window could paint.
bool SocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray file = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (file.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, file.constData(), static_cast<std::size_t>(file.size()));
    return true;
}

std::optional<QByteArray> Send(const QString& path, const std::vector<std::string>& parameters) {
    sockaddr_un address;
    if (!SocketAddress(path, address)) return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const timeval sending{kConnectMs / 1000, (kConnectMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sending, sizeof sending);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray request = EncodeRequest(parameters);
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, static_cast<std::size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += n;
    }
    QByteArray answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
    while (!answer.contains('\n') && answer.size() < 64) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}
#else
std::optional<QByteArray> Send(const QString& path, const std::vector<std::string>& parameters) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs)) return std::nullopt;
    socket.write(EncodeRequest(parameters));
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64 && socket.waitForReadyRead(kAnswerMs))
        answer += socket.readAll();
    return answer;
}
#endif

// Makes simultaneous starts take turns while it lives; false from Held when the other
// start did not let go in time.
#ifdef Q_OS_UNIX
// An flock on a file in the private runtime folder: the kernel lets go when its holder
// ends, however it ends, so no stale lock is left to guess about, and no data has to
// reach the disk (QLockFile syncs its file, milliseconds where the folder is not in
// memory). The file stays, so every start locks the same file.
class StartLock {
public:
    StartLock(const QString& path, int waitMs) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        held_ = true;
    }
    ~StartLock() {
        if (fd_ >= 0) ::close(fd_);   // closing lets go
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};
#else
class StartLock {
public:
    StartLock(const QString& path, int waitMs) : lock_(path) { held_ = lock_.tryLock(waitMs); }
    bool Held() const { return held_; }

private:
    QLockFile lock_;
    bool held_ = false;
};
#endif

} // namespace

#ifdef Q_OS_UNIX
// The listening socket, for this user only, and the connections that have not been
// answered and closed yet.
struct SingleInstance::Server {
    struct Connection {
        std::unique_ptr<QSocketNotifier> readable;
        std::unique_ptr<QTimer> deadline;
        QByteArray received;
    };

    explicit Server(SingleInstance& owner) : owner_(owner) {}
    ~Server() {
        for (auto& [client, connection] : connections_) {
            connection->readable.reset();
            ::close(client);
        }
        connections_.clear();
        listening_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(QFile::encodeName(path_).constData());   // the socket file goes with it
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The caller has made sure that nobody answers at path.
    bool Listen(const QString& path) {
        sockaddr_un address;
        if (!SocketAddress(path, address)) return false;
        const QByteArray file = QFile::encodeName(path);
        ::unlink(file.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(file.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        path_ = path;
        listening_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(listening_.get(), &QSocketNotifier::activated, &owner_, [this] { Accept(); });
        return true;
    }

private:
    void Accept() {
        for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            auto connection = std::make_unique<Connection>();
            connection->readable = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
            QObject::connect(connection->readable.get(), &QSocketNotifier::activated, &owner_,
                             [this, client] { Read(client); });
            // A connection that has not sent a whole request by then is dropped.
            connection->deadline = std::make_unique<QTimer>();
            connection->deadline->setSingleShot(true);
            QObject::connect(connection->deadline.get(), &QTimer::timeout, &owner_, [this, client] { Drop(client); });
            connection->deadline->start(kRequestMs);
            connections_[client] = std::move(connection);
            Read(client);
        }
    }

    void Read(int client) {
        const auto found = connections_.find(client);
        if (found == connections_.end()) return;
        Connection& connection = *found->second;
        bool ended = false;
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n > 0) {
                // More than a request may hold is refused as soon as its length says so.
                if (connection.received.size() <= static_cast<qsizetype>(kMaxRequest) + 4) connection.received.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        if (const std::optional<QByteArray> answer = owner_.Take(connection.received)) {
            ::send(client, answer->constData(), static_cast<std::size_t>(answer->size()), MSG_NOSIGNAL);
            ended = true;   // one request per connection
        }
        if (ended) Drop(client);
    }

    void Drop(int client) {
        const auto found = connections_.find(client);
        if (found == connections_.end()) return;
        std::unique_ptr<Connection> connection = std::move(found->second);
        connections_.erase(found);
        // Either may be the one whose signal runs this.
        connection->readable->setEnabled(false);
        connection->readable.release()->deleteLater();
        connection->deadline->stop();
        connection->deadline.release()->deleteLater();
        ::close(client);
    }

    SingleInstance& owner_;
    int fd_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> listening_;
    std::map<int, std::unique_ptr<Connection>> connections_;
};
#else
struct SingleInstance::Server {
    explicit Server(SingleInstance& owner) : owner_(owner) {}

    bool Listen(const QString& path) {
        QLocalServer::removeServer(path);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server_.listen(path)) return false;
        QObject::connect(&server_, &QLocalServer::newConnection, &owner_, [this] { Accept(); });
        return true;
    }

private:
    void Accept() {
        while (server_.hasPendingConnections()) {
            QLocalSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, &owner_, [this, socket] { Read(socket); });
            QTimer::singleShot(kRequestMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
            if (socket->bytesAvailable() > 0) Read(socket);
        }
    }

    void Read(QLocalSocket* socket) {
        if (socket->property("answered").toBool()) {
            socket->readAll();   // one request per connection
            return;
        }
        QByteArray received = socket->property("received").toByteArray() + socket->readAll();
        socket->setProperty("received", received);
        if (const std::optional<QByteArray> answer = owner_.Take(received)) {
            socket->setProperty("answered", true);
            socket->write(*answer);
            socket->disconnectFromServer();
        }
    }

    SingleInstance& owner_;
    QLocalServer server_;
};
#endif

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() { Close(); }

QString SingleInstance::SocketPath() {
    const QString folder = PrivateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + SocketName();
}

SingleInstance::Start SingleInstance::Claim(const std::vector<std::string>& parameters) {
    const QString path = SocketPath();
    if (path.isEmpty()) return Start::Alone;
    // Two starts at once: the second waits until the first listens, then hands over to it.
    const StartLock lock(path + QStringLiteral(".lock"), kAnswerMs + kConnectMs);
    if (!lock.Held()) return Start::Alone;

    // Only a socket of this user is asked; the folder is this user's, so its owner is too.
    const QFileInfo socketFile(path);
    if (socketFile.exists() && socketFile.ownerId() == QFileInfo(socketFile.absolutePath()).ownerId()) {
        if (const std::optional<QByteArray> answer = Send(path, parameters)) {
            if (*answer == kOk) return Start::HandedOver;
            if (*answer == kFull) {
                std::fputs("morvadel: the running window has too many requests waiting; try again later\n", stderr);
                return Start::Refused;
            }
            // A window that did not answer in time, or of another version, keeps its socket.
            return Start::Alone;
        }
    }

    // Nobody answers there: a socket left by a crashed start, or another user's.
    auto server = std::make_unique<Server>(*this);
    if (!server->Listen(path)) return Start::Alone;
    server_ = std::move(server);
    retry_ = new QTimer(this);
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &SingleInstance::RunWaiting);
    return Start::Instance;
}

void SingleInstance::Serve(Handlers handlers) {
    handlers_ = std::move(handlers);
    if (retry_ && !waiting_.empty()) retry_->start();
}

void SingleInstance::Close() {
    if (retry_) retry_->stop();
    waiting_.clear();
    handlers_ = {};
    server_.reset();   // takes the socket file with it
}

std::optional<QByteArray> SingleInstance::Take(const QByteArray& received) {
    if (received.size() < 4) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    if (length == 0 || length > kMaxRequest) return kRefused;
    if (received.size() < 4 + static_cast<qsizetype>(length)) return std::nullopt;
    std::vector<std::string> parameters;
    if (!DecodeRequest(received.mid(4, length), parameters)) return kRefused;
    // A start without parameters only brings the window up.
    if (!parameters.empty()) {
        if (waiting_.size() >= kMaxWaiting) return kFull;
        waiting_.push_back(std::move(parameters));
    }
    // Run from the event loop, not inside the socket's event: a request may open a
    // dialog, and the connection must be free to go meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (handlers_.raise) handlers_.raise();
        RunWaiting();
    });
    return kOk;
}

// Runs the waiting requests in order while the window is free for them; the timer looks
// again while one has to wait.
void SingleInstance::RunWaiting() {
    if (running_ || !retry_) return;   // one at a time: the running one may be in a dialog
    while (!waiting_.empty() && handlers_.run) {
        if (handlers_.busy && handlers_.busy(waiting_.front())) break;
        const std::vector<std::string> parameters = std::move(waiting_.front());
        waiting_.pop_front();
        running_ = true;
        handlers_.run(parameters);
        running_ = false;
        if (!server_) return;   // closed meanwhile
    }
    if (waiting_.empty()) retry_->stop();
    else if (!retry_->isActive()) retry_->start();
}

} // namespace morvadel
