// The sound component in the main window: its start-up, the device selector, playing
// and converting the browser's files (one through the save dialog, several into one
// folder), and the end of playback.

#include "app/FZmain.h"

#include "app/QtHost.h"
#include "audio/ConvertBatch.h"
#include "audio/SampleStream.h"
#include "audio/Sound.h"
#include "shell/MyReg.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <set>
#include <thread>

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

// Convert's dialog for several files: a folder (typed or browsed for) and a format.
bool ExecuteConvertFilesDialog(TConvertFilesDialog& choice, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ConvertFilesDialog"));
    dialog.setWindowTitle(QStringLiteral("Convert %1 files").arg(choice.FileCount));
    auto* form = new QFormLayout(&dialog);
    auto* folder = new QLineEdit(QDir::toNativeSeparators(choice.Folder), &dialog);
    folder->setObjectName(QStringLiteral("ConvertFolder"));
    folder->setMinimumWidth(folder->fontMetrics().averageCharWidth() * 40);
    auto* browse = new QToolButton(&dialog);
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Choose the folder"));
    QObject::connect(browse, &QToolButton::clicked, &dialog, [&dialog, folder] {
        const QString chosen = QFileDialog::getExistingDirectory(&dialog, QStringLiteral("Convert into"), folder->text());
        if (!chosen.isEmpty()) folder->setText(QDir::toNativeSeparators(chosen));
    });
    auto* row = new QHBoxLayout;
    row->addWidget(folder, 1);
    row->addWidget(browse);
    auto* folderLabel = new QLabel(QStringLiteral("&Folder:"), &dialog);
    folderLabel->setBuddy(folder);
    form->addRow(folderLabel, row);
    auto* format = new QComboBox(&dialog);
    format->setObjectName(QStringLiteral("ConvertFormat"));
    format->addItems(choice.Formats);
    format->setCurrentIndex(std::clamp(choice.FormatIndex - 1, 0, std::max(0, static_cast<int>(choice.Formats.size()) - 1)));
    form->addRow(QStringLiteral("F&ormat:"), format);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted || folder->text().trimmed().isEmpty()) return false;
    choice.Folder = QDir::fromNativeSeparators(folder->text().trimmed());
    choice.FormatIndex = format->currentIndex() + 1;
    return true;
}

// "a.fzv, b.fzv and c.fzv"; past a few names, how many more.
QString NameList(const QStringList& names) {
    constexpr qsizetype kShown = 5;
    if (names.size() == 1) return names.front();
    if (names.size() > kShown)
        return names.first(kShown).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - kShown);
    return names.first(names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
}

} // namespace

void TForm1::CreateSound() {
    waveOutSystem_ = deps_.createWaveOut ? deps_.createWaveOut(deps_.loop) : nullptr;
    if (!waveOutSystem_) waveOutSystem_ = std::make_unique<NoWaveOutSystem>();
    sound_ = std::make_unique<TSound>(*waveOutSystem_, host());
    sound_->SetOnDone([this] { WaveOutDone(); });

    if (!deps_.waveOutAfterFirstPaint) FillWaveOutBox();
    connect(WOutBox, &QComboBox::currentIndexChanged, this, &TForm1::WOutBoxChange);

    SaveDialogExecute = [this](TSaveDialog& dialog) { return ExecuteSaveDialog(dialog, this); };
    ConvertFilesDialogExecute = [this](TConvertFilesDialog& dialog) { return ExecuteConvertFilesDialog(dialog, this); };
}

void TForm1::FillWaveOutBox() {
    std::vector<std::string> names;
    sound_->FillDeviceList(names);
    const QSignalBlocker quiet(WOutBox);
    WOutBox->clear();
    for (const std::string& name : names) WOutBox->addItem(Q(name));
    // The stored name wins when that device is listed; else the stored index.
    const QString name = Q(ReadRegString(registry(), RegRoot::HKEY_LOCAL_MACHINE, SettingsKey, "WAVEOUTNAME"));
    const int named = name.isEmpty() ? -1 : WOutBox->findText(name, Qt::MatchExactly);
    WOutBox->setCurrentIndex(named >= 0 ? named : StoredIndex("WAVEOUT", WOutBox->count()));
    sound_->SetDeviceID(WOutBox->currentIndex());
    WOutBox->view()->setMinimumWidth(WOutBox->view()->sizeHintForColumn(0) + 8);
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
        // Several files selected, the current one among them: all of them at once.
        const QStringList selected = FileListSelectedFiles();
        if (selected.size() > 1 && selected.contains(Q(selectedFile_))) return ConvertFiles(selected);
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

void TForm1::ConvertFiles(const QStringList& files) {
    // The status line and its Cancel serve one job at a time.
    if (convertingFiles_) return;
    if (transfer_->IsBusy()) return host().ShowMessage("Several files can be converted once the transfer has ended.");
    // The formats a batch writes, named as the save dialog names them.
    const std::vector<TFileFilter> filters = sound_->FileSaveFilter();
    const QStringList names = QtNameFilters(filters);
    QStringList formats;
    std::vector<std::string> extensions;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string extension = sound_->SaveExtension(static_cast<int>(i));
        if (std::find(kBatchExtensions.begin(), kBatchExtensions.end(), extension) == kBatchExtensions.end()) continue;
        formats << names.at(static_cast<qsizetype>(i));
        extensions.push_back(extension);
    }
    ConvertFilesDialog1.Formats = formats;
    ConvertFilesDialog1.Folder = Directory();
    ConvertFilesDialog1.FileCount = static_cast<int>(files.size());
    if (!ConvertFilesDialogExecute || !ConvertFilesDialogExecute(ConvertFilesDialog1)) return;
    const int format = ConvertFilesDialog1.FormatIndex - 1;
    if (format < 0 || format >= static_cast<int>(extensions.size())) return;
    const QString folder = QDir::cleanPath(QFileInfo(ConvertFilesDialog1.Folder).absoluteFilePath());
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return host().ShowMessage("Could not create the folder '" + folder.toStdString() + "'");

    std::vector<std::string> sources;
    for (const QString& file : files) sources.push_back(file.toStdString());
    std::vector<BatchFile> batch = PlanBatch(sources, folder.toStdString(), extensions[static_cast<std::size_t>(format)]);

    // As for one file: a file is never converted into itself, and files already there are
    // replaced only when the user says so, with one question for all of them.
    QStringList existing;
    for (BatchFile& file : batch) {
        const QFileInfo target(Q(file.target));
        if (!file.failure.empty() || !target.exists()) continue;
        if (target.canonicalFilePath() == QFileInfo(Q(file.source)).canonicalFilePath())
            file.failure = target.fileName().toStdString() + ": A file cannot be converted into itself.";
        else
            existing << target.fileName();
    }
    qsizetype kept = 0;
    if (!existing.isEmpty()) {
        const QString question = existing.size() == 1
            ? existing.front() + " already exists.\nDo you want to replace it?"
            : QStringLiteral("%1 already exist in %2.\nDo you want to replace them?").arg(NameList(existing), folder);
        if (!host().ConfirmYesNo(question.toStdString())) {
            const auto keep = [&](const BatchFile& file) {
                return file.failure.empty() && existing.contains(QFileInfo(Q(file.target)).fileName());
            };
            kept = std::count_if(batch.begin(), batch.end(), keep);
            batch.erase(std::remove_if(batch.begin(), batch.end(), keep), batch.end());
        }
    }
    const auto total = static_cast<std::size_t>(
        std::count_if(batch.begin(), batch.end(), [](const BatchFile& file) { return file.failure.empty(); }));

    // The files convert on other threads while the window shows how far they are; the
    // status line's Cancel leaves the files not yet started. The window's shortcuts rest
    // meanwhile, so that no other command acts on the files.
    std::atomic<bool> stop{false};
    BatchEvents events;
    events.stop = &stop;
    // Several convert at once: the status line counts the finished ones and names the
    // oldest still running. The events come one at a time, so the counts need no lock.
    std::set<std::size_t> running;
    std::size_t converted = 0;
    int finished = 0;
    const auto report = [this, &batch, &running, &converted, total] {
        if (running.empty()) return;
        const QString text = QStringLiteral("Converting %1 of %2: %3")
                                 .arg(std::min(converted + 1, total))
                                 .arg(total)
                                 .arg(QFileInfo(Q(batch[*running.begin()].source)).fileName());
        QMetaObject::invokeMethod(this, [this, text] { SetStatusText(text); }, Qt::QueuedConnection);
    };
    events.started = [&running, &report](std::size_t index, std::size_t) {
        running.insert(index);
        report();
    };
    events.finished = [this, &running, &converted, &finished, &report](std::size_t index) {
        if (running.erase(index) > 0) ++converted;
        report();
        const int count = ++finished;
        QMetaObject::invokeMethod(this, [this, count] { ProgressBar1->setValue(count); }, Qt::QueuedConnection);
    };
    const VoiceOptions options = ConvertSettings();
    convertingFiles_ = true;
    host().SetBusy(true);
    ProgressBar1->setRange(0, static_cast<int>(batch.size()));
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("%v of %m"));
    const QMetaObject::Connection cancel = connect(CancelButt, &QPushButton::clicked, this, [&stop] { stop = true; });
    {
        // However this ends, the window is given back.
        struct Restore {
            TForm1& form;
            const QMetaObject::Connection& cancel;
            ~Restore() {
                QObject::disconnect(cancel);
                form.host().SetBusy(false);
                form.convertingFiles_ = false;
            }
        } restore{*this, cancel};

        // The end comes as the last of the worker's events, after every report it posted.
        QEventLoop waiting;
        std::thread worker([&] {
            ConvertBatch(sound_->Formats(), batch, options, std::nullopt, events);
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        });
        waiting.exec();
        stop = true;   // the program is closing when the loop ended early
        worker.join();
    }
    RereadFiles();

    // One message naming each file that was not converted and why, and what the others
    // had to say; the status line counts them.
    QStringList failures, notes;
    std::size_t done = 0, left = 0;
    for (const BatchFile& file : batch) {
        if (file.done) ++done;
        else if (!file.failure.empty()) failures << Q(file.failure).simplified();   // one line a file
        else ++left;
        if (!file.note.empty()) notes << QFileInfo(Q(file.source)).fileName() + ": " + Q(file.note);
    }
    const qsizetype asked = static_cast<qsizetype>(batch.size()) + kept;
    QString status = QStringLiteral("Converted %1 of %2 files into %3").arg(done).arg(asked).arg(folder);
    if (kept > 0) status += QStringLiteral(", %1 kept as they were").arg(kept);
    if (left > 0) status += QStringLiteral(", %1 left when stopped").arg(left);
    SetStatusText(status);
    QString message;
    if (!failures.isEmpty())
        message = QStringLiteral("Could not convert %1 of %2 files:\n").arg(failures.size()).arg(asked) + failures.join('\n');
    if (!notes.isEmpty()) message += (message.isEmpty() ? QString() : QStringLiteral("\n\n")) + notes.join('\n');
    if (!message.isEmpty()) host().ShowMessage(message.toStdString());
}

} // namespace morvadel
