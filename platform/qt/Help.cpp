#include "platform/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

namespace morvadel {

std::string InstalledDataDir(const std::string& programDir) {
    const QDir bin(QString::fromStdString(programDir));
    if (programDir.empty() || bin.dirName() != QStringLiteral("bin")) return {};
    const QFileInfo data(QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/morvadel"))));
    return data.isDir() ? data.absoluteFilePath().toStdString() : std::string();
}

std::string FindHelp(const std::string& programDir) {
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

bool OpenHelp(const std::string& programDir) {
    std::string path = FindHelp(programDir);
    if (path.empty()) return false;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    // QDesktopServices needs a GUI application; the command line has only a core one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(url);
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
}

} // namespace morvadel
