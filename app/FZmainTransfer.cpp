// Receiving and sending: the Receive and Send tabs' choices handed to the transfer
// engine, with the program's formats converting sample files for a send.

#include "app/FZmain.h"

#include "app/RadioGroup.h"
#include "audio/VoiceForSend.h"
#include "platform/TempDir.h"

#include "transfer/TransferText.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>

namespace morvadel {

namespace {

// Items of the voice/bank groups and of the Send Type group.
enum { kCurrent = 0, kNumbered = 1 };
enum { kLoad = 0, kMerge = 1 };

// Esc anywhere in the window while a transfer runs presses Cancel. A filter on the
// application sees the key whichever widget has the focus, also a disabled one's window.
class EscapeFilter : public QObject {
public:
    explicit EscapeFilter(TForm1& form) : QObject(&form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &form_) return false;
        form_.CancelButt->click();   // whatever holds the window listens to Cancel
        return true;
    }

private:
    TForm1& form_;
};

} // namespace

void TForm1::CreateTransfer() {
    transfer_ = std::make_unique<TransferEngine>(host(), deps_.loop, *MidiIn, *MidiOut);
    // A sample file becomes the temporary voice through the program's formats; the FZ
    // voice saver asks for the voice name.
    transfer_->SetConverter(VoiceForSend(SoundFormats(), host()));
    transfer_->SetTempDirectory(PrivateTempDir);
    transfer_->OnFilesChanged = [this] { RereadFiles(); };
    transfer_->OnProgress = [this](const TransferProgress& progress) { ShowProgress(progress); };
    transfer_->OnFinished = [this](const TransferResult& result) {
        // A success names what was stored or sent in the status line until the next text.
        if (result.success && !result.summary.empty())
            SetStatusText(QString::fromStdString(result.summary));
        TakeSelectedFileFromSend(result);
        if (midiPortsChanged_) MidiPortsChanged();   // the ports are closed now
    };

    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setMinimumWidth(fontMetrics().horizontalAdvance(
        QStringLiteral("voice 64 of 64, 2048 of 2048 kB, 100%, 00:00 left")));
    ProgressBar1->hide();
    CancelButt = new QPushButton(QStringLiteral("Cancel"), StatusBar1);
    CancelButt->setObjectName(QStringLiteral("CancelButt"));
    CancelButt->setToolTip(QStringLiteral("Stop the transfer (Esc)"));
    CancelButt->hide();
    StatusBar1->addPermanentWidget(ProgressBar1);
    StatusBar1->addPermanentWidget(CancelButt);
    connect(CancelButt, &QPushButton::clicked, this, [this] { CancelButtClick(); });
    cancelKey_ = new EscapeFilter(*this);
}

void TForm1::SetLocked(bool locked) {
    if (QWidget* content = centralWidget()) content->setEnabled(!locked);
    // The browser's Ctrl shortcuts belong to the window, which stays enabled for Cancel:
    // they must not play, convert, rename or delete while a transfer or a batch runs.
    for (QShortcut* shortcut : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
        shortcut->setEnabled(!locked);
    if (locked) {
        ProgressBar1->setRange(0, 0);   // busy until the size is known
        ProgressBar1->setFormat(QString());
        ProgressBar1->show();
        CancelButt->show();
        CancelButt->setEnabled(true);
        CancelButt->setFocus();
    } else {
        ProgressBar1->hide();
        CancelButt->hide();
    }
    // Esc stops a playback when no transfer runs: the filter is there only meanwhile.
    if (locked)
        qApp->installEventFilter(cancelKey_);
    else
        qApp->removeEventFilter(cancelKey_);
}

bool TForm1::Locked() const { return centralWidget() && !centralWidget()->isEnabled(); }

void TForm1::ShowProgress(const TransferProgress& progress) {
    if (progress.bytesTotal > 0) {
        // Kilobytes keep the range in an int for any dump.
        ProgressBar1->setRange(0, static_cast<int>(progress.bytesTotal / 1024));
        ProgressBar1->setValue(static_cast<int>(progress.bytesDone / 1024));
    } else {
        ProgressBar1->setRange(0, 0);
    }
    ProgressBar1->setFormat(QString::fromStdString(ProgressLine(progress)));
}

void TForm1::CancelButtClick() {
    if (transfer_->IsBusy()) transfer_->Cancel();
}

void TForm1::RecButtClick() {
    const QString missing = MissingMidiDevice();
    if (!missing.isEmpty()) return host().ShowMessage(missing.toStdString());
    ReceiveChoices choices;
    choices.dumpType = static_cast<std::uint8_t>(TypeGrp->ItemIndex());
    choices.multiple = BVGrp->ItemIndex() == kNumbered;
    choices.from = UpDown1->value();
    choices.to = UpDown2->value();
    choices.channel = ChBox->currentIndex();
    choices.inDevice = InBox->currentText().toStdString();
    choices.outDevice = OutBox->currentText().toStdString();
    choices.directory = Directory().toStdString();
    transfer_->RecButtClick(choices);
}

void TForm1::SendButtClick() {
    const QString missing = MissingMidiDevice();
    if (!missing.isEmpty()) return host().ShowMessage(missing.toStdString());
    SendChoices choices;
    choices.current = BVGrps->ItemIndex() == kCurrent;
    choices.sendTo = UpDown3->value();
    choices.merge = LMGrp->ItemIndex() == kMerge;
    choices.channel = ChBox->currentIndex();
    choices.inDevice = InBox->currentText().toStdString();
    choices.outDevice = OutBox->currentText().toStdString();
    choices.file = SelectedFile();
    // The window stays disabled while the send runs, so the browser's selection at its end
    // is this one; the file list re-read at the end has none.
    selectionAtSend_ = FileListSelectedFile().toStdString();
    const TransferResult result = transfer_->SendButtClick(choices);
    // While the temporary voice of a send exists, SelectedFile names it: after an error from
    // the FZ, Send sends it again without converting. A voice removed again hands
    // SelectedFile to the browser's selection.
    if (!result.temporaryVoice.empty())
        SetSelectedFile(result.temporaryVoiceKept ? result.temporaryVoice : selectionAtSend_);
}

// A send whose temporary voice is removed at its end hands SelectedFile to the browser's
// selection when it still names the voice. Anything else set meanwhile, such as the command
// line emptying it, stays as it is.
void TForm1::TakeSelectedFileFromSend(const TransferResult& result) {
    if (!result.temporaryVoice.empty() && !result.temporaryVoiceKept &&
        SelectedFile() == result.temporaryVoice)
        SetSelectedFile(selectionAtSend_);
}

} // namespace morvadel
