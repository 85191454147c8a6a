// Receiving and sending: the Receive and Send tabs' choices handed to the transfer
// engine, and the sound component converting sample files for a send.

#include "app/FZmain.h"

#include "app/RadioGroup.h"
#include "audio/Sound.h"

#include <QComboBox>
#include <QSpinBox>

#include <exception>

namespace morvadel {

namespace {

// Items of the voice/bank groups and of the Send Type group.
enum { kCurrent = 0, kNumbered = 1 };
enum { kLoad = 0, kMerge = 1 };

} // namespace

void TForm1::CreateTransfer() {
    transfer_ = std::make_unique<TransferEngine>(host(), deps_.loop, *MidiIn, *MidiOut);
    // A sample file becomes the temporary voice through the window's sound component;
    // the FZ voice saver asks for the voice name.
    transfer_->SetConverter([this](const std::string& source, const std::string& target) {
        using Result = TransferEngine::ConvertResult;
        bool loaded = false;
        try {
            loaded = Sound().LoadFromFile(source);
            if (!loaded) return Result::kCouldNotLoad;
            const bool saved = Sound().SaveToFile(target);
            Sound().Unload();
            return saved ? Result::kConverted : Result::kCouldNotCreate;
        } catch (const std::exception& error) {
            // A file error (a short file, a full disk) is shown as it was raised; the
            // engine then says that the transfer was aborted.
            host().ShowMessage(error.what());
            Sound().Unload();
            return loaded ? Result::kCouldNotCreate : Result::kCouldNotLoad;
        }
    });
    transfer_->OnFinished = [this](bool) { TakeSelectedFileFromTransfer(); };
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
    // The window's SelectedFile is the one the engine sends; a conversion replaces it
    // by the temporary voice, also when the send is refused afterwards.
    transfer_->SelectedFile = SelectedFile();
    transfer_->SendButtClick(choices);
    SetSelectedFile(transfer_->SelectedFile);
}

// A send that still names the temporary voice when it ends hands SelectedFile to the
// browser's selection (or leaves the voice named after an error from the FZ, so that
// Send sends it again). Anything else set meanwhile, such as the command line emptying
// it, stays as it is.
void TForm1::TakeSelectedFileFromTransfer() {
    const std::string temporaryVoice = transfer_->TemporaryVoicePath();
    if (!temporaryVoice.empty() && SelectedFile() == temporaryVoice)
        SetSelectedFile(transfer_->SelectedFile);
}

} // namespace morvadel
