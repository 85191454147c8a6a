// The command-line request ("/S", "/P" or "/C" and a file), carried out once after
// the main window has painted for the first time, and the requests that later starts
// hand to this window.

#include "app/FZmain.h"

#include "app/RadioGroup.h"
#include "audio/Sound.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTimer>

namespace morvadel {

void TForm1::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // Queued, so that the window is on the screen before a dialog of the request opens;
    // the MIDI devices are listed first, the request may need them.
    if (CommandLinePending && !paintSeen_) {
        paintSeen_ = true;
        QTimer::singleShot(0, this, &TForm1::CreateMidiDriversLate);
        QTimer::singleShot(0, this, &TForm1::FormPaint);
    }
}

void TForm1::FormPaint() {
    if (!CommandLinePending) return;
    CommandLinePending = false;
    RunRequest(deps_.arguments);
}

void TForm1::RunRequest(const std::vector<std::string>& parameters) {
    if (parameters.size() != 2) return;
    const QString file = QString::fromStdString(parameters[1]);
    const QFileInfo info(file);
    if (!info.isFile()) return;

    const QString path = info.absoluteFilePath();
    selectedFile_ = path.toStdString();
    const Drive drive = deps_.driveOf ? deps_.driveOf(selectedFile_) : Drive{"/", "/"};
    const int driveIndex = DriveComboBox1->findData(QDir::cleanPath(
        QFileInfo(QString::fromStdString(drive.Root.empty() ? "/" : drive.Root)).absoluteFilePath()));
    if (driveIndex >= 0) {
        DriveComboBox1->setCurrentIndex(driveIndex);
        DriveComboBox1Change();
    }
    ShowDirectory(info.absolutePath());

    const QString option = QString::fromStdString(parameters[0]);
    const QString upper = option.toUpper();
    if (upper == QLatin1String("/S")) {
        BVGrps->SetItemIndex(0);
        SendButtClick();
    } else if (upper == QLatin1String("/P")) {
        Guarded([&] {
            // A loader that failed says why; a file that no loader takes is passed over.
            const HandlerResult loaded = sound_->LoadFromFile(selectedFile_);
            if (loaded.IsFailed()) return host().ShowMessage(loaded.message);
            if (!loaded) return;
            SetStatusText(QString::fromLatin1(kPlayingNotice));
            FileListBox1->setFocus();
            sound_->Play();
            if (!sound_->Playing()) WaveOutDone();
        });
    } else if (upper == QLatin1String("/C")) {
        ConvertFileClick();
    } else {
        QString quoted = option;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        host().ShowMessage(("'" + quoted + "' is not a valid input parameter").toStdString());
    }
    selectedFile_.clear();
}

} // namespace morvadel
