/*
 * Finds the installed data folder and the manual relative to the program's own folder, and opens
 * the manual in the desktop's browser through xdg-open. OpenHelp relies on FindHelp for the path
 * and then watches the started process, so success is known only after it has returned.
 */
#include "platform/Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace morvadel {

// Gives a result just for a program in a folder named "bin": /usr/bin leads to /usr/share/morvadel
// if that folder exists.
std::string InstalledDataDir(const std::string& programDir) {
    const QDir bin(QString::fromStdString(programDir));
    if (programDir.empty() || bin.dirName() != QStringLiteral("bin")) return {};
    const QFileInfo data(QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/morvadel"))));
    return data.isDir() ? data.absoluteFilePath().toStdString() : std::string();
}

std::string FindHelp(const std::string& programDir) {
    // An empty programDir means the current directory.
    const QString dir = QString::fromStdString(programDir.empty() ? "." : programDir);
    QStringList candidates = {dir + "/docs/index.html",
                              dir + "/../share/morvadel/manual/index.html",
                              dir + "/../share/doc/morvadel/index.html"};
#ifdef MORVADEL_SOURCE_DIR
    candidates << QStringLiteral(MORVADEL_SOURCE_DIR "/docs/index.html");
#endif
    for (const QString& candidate : candidates) {
        QFileInfo info(candidate);
        if (info.isFile() && info.isReadable()) return info.canonicalFilePath().toStdString();
    }
    return {};
}

// False means no manual was found and failed is not called; true means only that a launch was
// attempted.
bool OpenHelp(const std::string& programDir, std::function<void()> failed) {
    std::string path = FindHelp(programDir);
    if (path.empty()) return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    // Started and watched: xdg-open ends with an error when it finds no browser. It has no
    // parent, so a browser that xdg-open waits for survives the program's end.
    auto* opener = new QProcess;
    QObject::connect(opener, &QProcess::errorOccurred, [opener, failed](QProcess::ProcessError error) {
        // A process that failed to start emits no finished signal, so it is reported and deleted
        // here. After a crash, finished follows and does both.
        if (error != QProcess::FailedToStart) return;
        if (failed) failed();
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::finished, [opener, failed](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed) failed();
        opener->deleteLater();
    });
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({url.toString()});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start();
    return true;
}

} // namespace morvadel
