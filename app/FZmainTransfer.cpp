// Receiving and sending: the Receive and Send tabs' choices handed to the transfer
// engine, with the program's formats converting sample files for a send.

#include "app/FZmain.h"

#include "app/RadioGroup.h"
#include "audio/VoiceForSend.h"

#include <QComboBox>
#include <QSpinBox>

namespace morvadel {

namespace {

// Items of the voice/bank groups and of the Send Type group.
enum { kCurrent = 0, kNumbered = 1 };
enum { kLoad = 0, kMerge = 1 };

} // namespace

void TForm1::CreateTransfer() {
    transfer_ = std::make_unique<TransferEngine>(host(), deps_.loop, *MidiIn, *MidiOut);
    // A sample file becomes the temporary voice through the program's formats; the FZ
    // voice saver asks for the voice name.
    transfer_->SetConverter(VoiceForSend(SoundFormats(), host()));
    transfer_->OnFilesChanged = [this] { RereadFiles(); };
    transfer_->OnFinished = [this](const TransferResult& result) { TakeSelectedFileFromSend(result); };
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
