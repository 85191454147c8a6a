#pragma once
// One window per user login (display) and settings store. A later start hands its
// request (its parameters and working folder) to the running window over a local
// socket in the user's private runtime folder, and ends.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace morvadel {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    //! How a start goes on after Claim.
    enum class Start {
        HandedOver,   //!< a running window took the request: end with status 0
        Instance,     //!< none answered; this start listens for later ones
        Alone,        //!< none answered and no socket could be had: a window of its own
        Refused,      //!< the running window could not take it (it said why on stderr)
    };

    //! What the window does with a request that came in.
    struct Handlers {
        //! True while the request cannot run yet (a transfer, a dialog...); it waits then.
        std::function<bool(const std::vector<std::string>&)> busy;
        std::function<void(const std::vector<std::string>&)> run;
        //! Brings the window to the front; every request does, an empty one does only that.
        std::function<void()> raise;
    };

    //! Requests that may wait for the window at once; a further one is refused.
    static constexpr std::size_t kMaxWaiting = 16;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    //! The socket's full path for this user, settings store (MORVADEL_REGISTRY_DIR) and
    //! display; "" when no private folder can be had.
    static QString SocketPath();

    //! Hands parameters to a running window, or becomes the one that later starts find.
    //! Needs the application object (for the socket's events), no window.
    Start Claim(const std::vector<std::string>& parameters);

    //! From now on requests go to handlers; until then they wait.
    void Serve(Handlers handlers);
    //! Stops listening and drops what waits; the window is about to go.
    void Close();

private:
    struct Server;   // the listening socket and its connections
    //! The answer to what a connection has sent so far; nothing while the request is not
    //! whole. A whole request is queued for the window.
    std::optional<QByteArray> Take(const QByteArray& received);
    void RunWaiting();

    std::unique_ptr<Server> server_;
    Handlers handlers_;
    std::deque<std::vector<std::string>> waiting_;
    QTimer* retry_ = nullptr;
    bool running_ = false;
};

} // namespace morvadel
