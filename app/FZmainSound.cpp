// The sound component in the main window: its start-up, the device selector, playing
// and converting the browser's files, and the end of playback.

#include "app/FZmain.h"

#include "app/QtHost.h"
#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "shell/MyReg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>

#include <exception>
#include <memory>

namespace morvadel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The save dialog of the desktop: save mode, no default suffix; the overwrite question
// comes after it, once the extension is known (ConvertFileClick).
bool ExecuteSaveDialog(TSaveDialog& dialog, QWidget* parent) {
    QFileDialog box(parent);
    box.setObjectName(QStringLiteral("SaveDialog1"));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite);
    box.setDirectory(dialog.InitialDir);
    box.setNameFilters(dialog.Filters);
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= dialog.Filters.size())
        box.selectNameFilter(dialog.Filters.at(dialog.FilterIndex - 1));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    dialog.FileName = box.selectedFiles().front();
    const qsizetype chosen = dialog.Filters.indexOf(box.selectedNameFilter());
    if (chosen >= 0) dialog.FilterIndex = static_cast<int>(chosen) + 1;
    return true;
}

//! A dialog's filters as Qt's name filters, in the same order.
QStringList QtNameFilters(const std::vector<TFileFilter>& filters) {
    QStringList names;
    for (const TFileFilter& filter : filters) {
        QStringList patterns;
        for (const std::string& pattern : filter.Patterns) patterns << Q(pattern);
        // Qt takes the patterns from the last parentheses; a description that ends in
        // its own patterns already has them.
        const QString description = Q(filter.Description);
        const QString tail = QStringLiteral("(") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
        names << (description.endsWith(tail, Qt::CaseInsensitive)
                      ? description
                      : description + QLatin1Char(' ') + tail);
    }
    return names;
}

} // namespace

void TForm1::CreateSound() {
    waveOutSystem_ = deps_.createWaveOut ? deps_.createWaveOut(deps_.loop) : nullptr;
    if (!waveOutSystem_) waveOutSystem_ = std::make_unique<NoWaveOutSystem>();
    sound_ = std::make_unique<TSound>(*waveOutSystem_, host());
    sound_->SetOnDone([this] { WaveOutDone(); });

    std::vector<std::string> names;
    sound_->FillDeviceList(names);
    WOutBox->clear();
    for (const std::string& name : names) WOutBox->addItem(Q(name));
    // The stored name wins when that device is listed; else the stored index.
    const QString name = Q(ReadRegString(registry(), RegRoot::HKEY_LOCAL_MACHINE, SettingsKey, "WAVEOUTNAME"));
    const int named = name.isEmpty() ? -1 : WOutBox->findText(name, Qt::MatchExactly);
    WOutBox->setCurrentIndex(named >= 0 ? named : StoredIndex("WAVEOUT", WOutBox->count()));
    sound_->SetDeviceID(WOutBox->currentIndex());
    WOutBox->view()->setMinimumWidth(WOutBox->view()->sizeHintForColumn(0) + 8);
    connect(WOutBox, &QComboBox::currentIndexChanged, this, &TForm1::WOutBoxChange);

    SaveDialogExecute = [this](TSaveDialog& dialog) { return ExecuteSaveDialog(dialog, this); };
}

void TForm1::DestroySound() {
    if (!sound_) return;
    sound_->SetOnDone({});
    sound_->Unload();
    sound_.reset();
}

void TForm1::WOutBoxChange() { sound_->SetDeviceID(WOutBox->currentIndex()); }

void TForm1::WaveOutDone() {
    sound_->Unload();
    WOutBox->setEnabled(true);
    SetStatusText(QStringLiteral("Ready"));
}

void TForm1::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        host().ShowMessage(error.what());
    }
}

void TForm1::PlayFileClick() {
    Guarded([this] {
        if (selectedFile_.empty()) return host().ShowMessage("No file selected");
        const QString file = FileListSelectedFile();
        // Full, bank and effect dumps serve for MIDI transfers only.
        if (sound_->Formats().IsTransferOnly(file.toStdString())) return;
        if (sound_->Playing()) return;
        const HandlerResult loaded = sound_->LoadFromFile(file.toStdString());
        if (!loaded) return host().ShowMessage(loaded.Text(kCouldNotLoadText));
        SetStatusText(QString::fromLatin1(kPlayingNotice));
        FileListBox1->setFocus();
        WOutBox->setEnabled(false);
        sound_->Play();
        // The device refused to start (it has said why): no done notification follows.
        if (!sound_->Playing()) WaveOutDone();
    });
}

void TForm1::ConvertFileClick() {
    Guarded([this] {
        if (selectedFile_.empty()) return host().ShowMessage("No file selected");
        // The header now, the samples a slice at a time as the target is written. An
        // opener that failed says why; a file that no loader takes gets no message here.
        TAudioInfo info;
        std::unique_ptr<SampleSource> samples;
        const HandlerResult opened = OpenSoundFile(sound_->Formats(), selectedFile_, info, samples);
        if (opened.IsFailed()) return host().ShowMessage(opened.message);
        if (!opened) return;

        SaveDialog1.Filters = QtNameFilters(sound_->FileSaveFilter());
        SaveDialog1.FileName.clear();
        SaveDialog1.InitialDir = Directory();
        if (!SaveDialogExecute || !SaveDialogExecute(SaveDialog1)) return;

        // A name typed without an extension takes the chosen filter's.
        QString target = SaveDialog1.FileName;
        if (!QFileInfo(target).fileName().contains(QLatin1Char('.')))
            target += QLatin1Char('.') + Q(sound_->SaveExtension(SaveDialog1.FilterIndex - 1));
        SaveDialog1.FileName = target;
        // The target is known only now (the filter's extension may have been added), so
        // the question the platform's dialog would ask comes here. A file is never
        // converted into itself: it would be cut while it is read.
        const QFileInfo targetInfo(target);
        if (targetInfo.exists()) {
            if (targetInfo.canonicalFilePath() == QFileInfo(Q(selectedFile_)).canonicalFilePath())
                return host().ShowMessage("A file cannot be converted into itself.");
            if (!host().ConfirmYesNo((targetInfo.fileName() + " already exists.\nDo you want to replace it?").toStdString()))
                return;
        }
        const HandlerResult saved =
            SaveSoundFile(sound_->Formats(), target.toStdString(), info, *samples, host(), ConvertSettings());
        if (saved) {
            RereadFiles();
            if (!saved.message.empty()) host().ShowMessage(saved.message);   // the samples it had to clip
        } else {
            host().ShowMessage(saved.Text(kCouldNotSaveText));
        }
    });
}

} // namespace morvadel
