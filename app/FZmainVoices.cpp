// Voices as the FZ will hear them: the Settings tab's resampling and memory choices, used
// by Convert and by sending a sound file; the FZ's pitch in the information line; and
// the voices inside a full or bank dump, played and converted from the file's menu.

#include "app/FZmain.h"

#include "app/QtHost.h"
#include "audio/DumpVoices.h"
#include "audio/Sound.h"
#include "audio/VoiceForSend.h"
#include "audio/VoiceMemory.h"
#include "platform/TempDir.h"
#include "shell/MyReg.h"
#include "transfer/TransferEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <random>

#include <unistd.h>

namespace morvadel {

namespace {

// SaveVoiceSettings writes under the same root that CreateVoiceSettings reads, so the two must
// change together or saved choices are not found again.
constexpr RegRoot kVoiceSettingsRoot = RegRoot::HKEY_LOCAL_MACHINE;

QString Q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// Builds the controls, loads the saved choices into them, hands those choices to the transfer
// engine, and adds the Voices submenu that ShapeVoicesMenu fills later. CreateTransfer installs a
// converter without these settings, so it has to run first or it would replace the one set here.
void TForm1::CreateVoiceSettings() {
    auto* layout = qobject_cast<QVBoxLayout*>(SetTab->layout());
    ResampleBox = new QCheckBox(QStringLiteral("Resample to the FZ's rate"), SetTab);
    ResampleBox->setObjectName(QStringLiteral("ResampleBox"));
    auto* memoryLabel = new QLabel(QStringLiteral("FZ memory:"), SetTab);
    memoryLabel->setObjectName(QStringLiteral("MemLabel"));
    MemBox = new QComboBox(SetTab);
    MemBox->setObjectName(QStringLiteral("MemBox"));
    MemBox->addItems({QStringLiteral("1 MB"), QStringLiteral("2 MB (FZ-10M, FZ-20M, expanded FZ-1)")});
    memoryLabel->setBuddy(MemBox);
    // Below the device lists, above the buttons.
    const int at = layout ? layout->indexOf(SaveSettButt) - 1 : -1;
    // With SaveSettButt at index 5, at is 4: the three widgets take places 4, 5 and 6, and the
    // item that stood at 4, just above the button, moves down to 7. Without a QVBoxLayout they
    // remain children of SetTab but are not placed.
    if (layout) {
        layout->insertWidget(at, ResampleBox);
        layout->insertWidget(at + 1, memoryLabel);
        layout->insertWidget(at + 2, MemBox);
    }

    // Absent values: no resampling, as a voice was always made, and 1 MB.
    const auto read = [this](const char* name) {
        return ReadRegString(deps_.registry, kVoiceSettingsRoot, SettingsKey, name);
    };
    // Only the exact texts "1" and "2" select the non-default choices; other values count as
    // absent ones. Both boxes are set before the signals are connected, so loading does not run
    // the converter for each box.
    ResampleBox->setChecked(read("RESAMPLE") == "1");
    MemBox->setCurrentIndex(read("FZMEMORY") == "2" ? 1 : 0);

    // VoiceSettings() is evaluated when this runs, so the converter and the dump check get the
    // choices of that moment. A change to either box has to install both anew.
    const auto converter = [this] {
        Transfer().SetConverter(VoiceForSend(SoundFormats(), host(), VoiceSettings()));
        Transfer().SetDumpCheck(DumpFileForSend(host(), VoiceSettings()));
    };
    // Run once by hand, because the loaded choices raised no connected signal.
    converter();
    connect(ResampleBox, &QCheckBox::toggled, this, converter);
    connect(MemBox, &QComboBox::currentIndexChanged, this, converter);

    VoicesMenu = PopupMenu1->addMenu(QStringLiteral("&Voices"));
    VoicesMenu->setObjectName(QStringLiteral("VoicesMenu"));
    VoicesMenu->menuAction()->setObjectName(QStringLiteral("VoicesItem"));
    VoicesMenu->menuAction()->setVisible(false);
}

// A box that is null counts as its default: no resampling, or 1 MB.
VoiceOptions TForm1::VoiceSettings() const {
    VoiceOptions options;
    options.resample = ResampleBox && ResampleBox->isChecked();
    // Index 1 is the 2 MB item; index 0, and also -1 for no selection, give 1 MB.
    options.memorySamples = FzMemorySamples(MemBox && MemBox->currentIndex() == 1 ? 2 : 1);
    return options;
}

// Convert follows the resampling box but not the memory box: the size is overwritten with 0, so
// changing MemBox affects sends and not converted files.
VoiceOptions TForm1::ConvertSettings() const {
    VoiceOptions options = VoiceSettings();
    options.memorySamples = 0;
    return options;
}

bool TForm1::SaveVoiceSettings() {
    bool ok = WriteRegString(deps_.registry, kVoiceSettingsRoot, SettingsKey, "RESAMPLE",
                             ResampleBox->isChecked() ? "1" : "0");
    // The call stands before "&& ok" so that FZMEMORY is written even when RESAMPLE failed; the
    // other way round, short-circuiting would skip it. The result is true only if both writes
    // succeed.
    ok = WriteRegString(deps_.registry, kVoiceSettingsRoot, SettingsKey, "FZMEMORY",
                        MemBox->currentIndex() == 1 ? "2" : "1") && ok;
    return ok;
}

// Tries the file as a sound first and as a dump second, so a file that opens as a sound with a
// usable rate shows its pitch and not a voice count. Transfer-only files skip the sound attempt,
// and a file that is neither adds no text.
QString TForm1::VoiceStatusText(const QString& file) {
    // A sound's header only: what its rate does on the FZ unresampled.
    try {
        TAudioInfo info;
        std::unique_ptr<SampleSource> samples;
        const std::string name = file.toStdString();
        if (!sound_->Formats().IsTransferOnly(name) && OpenSoundFile(sound_->Formats(), name, info, samples) &&
            info.SampleRate > 0)
            return QStringLiteral(",  ") + Q(FzPitchText(info.SampleRate));
        if (const std::optional<DumpVoices> dump = DumpVoices::Read(name))
            return QStringLiteral(",  %1 voices").arg(dump->Voices().size());
    } catch (const std::exception&) {
        // A file that cannot be read shows its name and size alone.
    }
    return {};
}

// Rebuilds the submenu for selectedFile_. It is emptied and hidden first, so every early return
// leaves no entries of an earlier file behind; it becomes visible only after all voices are added.
void TForm1::ShapeVoicesMenu() {
    VoicesMenu->clear();
    VoicesMenu->menuAction()->setVisible(false);
    if (selectedFile_.empty()) return;
    std::optional<DumpVoices> dump;
    try {
        dump = DumpVoices::Read(selectedFile_);
    } catch (const std::exception&) {
        return;   // a damaged dump gets no voices; Send still says what is wrong
    }
    if (!dump || dump->Voices().empty()) return;
    // The actions capture this copy, so they keep to the dump the menu was built from even if the
    // selection changes before one is triggered.
    const std::string file = selectedFile_;
    for (int v = 0; v < static_cast<int>(dump->Voices().size()); ++v) {
        const DumpVoice& voice = dump->Voices()[static_cast<std::size_t>(v)];
        // Labels and object names count from 1, the handlers from 0: the entry "1" passes v = 0.
        QMenu* item = VoicesMenu->addMenu(QStringLiteral("%1  %2").arg(v + 1).arg(Q(voice.name)));
        item->setObjectName(QStringLiteral("Voice%1").arg(v + 1));
        QAction* play = item->addAction(QStringLiteral("&Play"));
        play->setObjectName(QStringLiteral("PlayVoice%1").arg(v + 1));
        connect(play, &QAction::triggered, this, [this, file, v] { PlayDumpVoice(file, v); });
        QAction* convert = item->addAction(QStringLiteral("&Convert..."));
        convert->setObjectName(QStringLiteral("ConvertVoice%1").arg(v + 1));
        connect(convert, &QAction::triggered, this, [this, file, v] { ConvertDumpVoice(file, v); });
    }
    VoicesMenu->menuAction()->setVisible(true);
}

// Reads the dump again, since the file may have changed after the menu was built; a voice index
// past the new count does nothing. The voice then goes through a temporary file into the same
// loader as a file on disk.
void TForm1::PlayDumpVoice(const std::string& dumpFile, int voice) {
    Guarded([&] {
        if (sound_->Playing()) return;
        const std::optional<DumpVoices> dump = DumpVoices::Read(dumpFile);
        if (!dump || voice >= static_cast<int>(dump->Voices().size())) return;
        // Played from a voice file in this user's private temporary folder, which goes
        // once the sound is loaded.
        const std::string dir = PrivateTempDir();
        if (dir.empty()) return host().ShowMessage("The temporary folder cannot be used");
        std::random_device random;
        // The name is appended directly, so PrivateTempDir must return its path with a closing
        // separator. The process id and a random number keep the names of running copies and
        // repeated plays apart.
        const std::string temp = dir + "voice-" + std::to_string(::getpid()) + "-" + std::to_string(random()) + ".fzv";
        HandlerResult loaded = dump->SaveVoice(sound_->Formats(), voice, temp, host());
        if (loaded) loaded = sound_->LoadFromFile(temp);
        std::error_code ec;
        // Removed before the result is looked at, so a failed save or load leaves no file either.
        // With ec given, a failing removal is ignored instead of throwing.
        std::filesystem::remove(temp, ec);
        if (!loaded) return host().ShowMessage(loaded.Text(kCouldNotLoadText));
        SetStatusText(QString::fromLatin1(kPlayingNotice));
        WOutBox->setEnabled(false);
        sound_->Play();
        // If Play returns with nothing playing, no end of playback will follow, so the closing
        // step is run here.
        if (!sound_->Playing()) WaveOutDone();
    });
}

void TForm1::ConvertDumpVoice(const std::string& dumpFile, int voice) {
    Guarded([&] {
        const std::optional<DumpVoices> dump = DumpVoices::Read(dumpFile);
        if (!dump || voice >= static_cast<int>(dump->Voices().size())) return;
        // SaveDialog1 is a member that keeps its values between uses, so filters, name and folder
        // are set afresh. A filter with patterns *.a and *.b reads "Description (*.a *.b)".
        SaveDialog1.Filters.clear();
        for (const TFileFilter& filter : sound_->FileSaveFilter()) {
            QStringList patterns;
            for (const std::string& pattern : filter.Patterns) patterns << Q(pattern);
            SaveDialog1.Filters << Q(filter.Description) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                                       QLatin1Char(')');
        }
        SaveDialog1.FileName.clear();
        SaveDialog1.InitialDir = Directory();
        // An unset SaveDialogExecute counts as a cancelled dialog.
        if (!SaveDialogExecute || !SaveDialogExecute(SaveDialog1)) return;
        QString target = SaveDialog1.FileName;
        // Only the last path part is searched for a dot, so one in a folder name does not count:
        // "take" gets the chosen filter's extension, "take.v2" stays. FilterIndex counts from 1,
        // hence the minus 1.
        if (!QFileInfo(target).fileName().contains(QLatin1Char('.')))
            target += QLatin1Char('.') + Q(sound_->SaveExtension(SaveDialog1.FilterIndex - 1));
        SaveDialog1.FileName = target;
        const std::string out = target.toStdString();
        HandlerResult saved;
        // The final name's extension decides the route, not the filter picked in the dialog.
        if (FileExtension(out) == "FZV") {
            // The voice's own record, its samples cut out of the dump.
            saved = dump->SaveVoice(sound_->Formats(), voice, out, host());
        } else {
            // Any other format by its saver, resampled to its rate when that is chosen.
            std::vector<std::uint8_t> samples;
            const TAudioInfo info = dump->VoiceSound(voice, samples);
            // The source is given a bare pointer into samples, so VoiceSound must have filled the
            // vector before, and it must stay unchanged until SaveSoundFile returns.
            MemorySource source(samples.data(), info);
            saved = SaveSoundFile(sound_->Formats(), out, info, source, host(), ConvertSettings());
        }
        if (saved) RereadFiles();
        else host().ShowMessage(saved.Text(kCouldNotSaveText));
    });
}

} // namespace morvadel
