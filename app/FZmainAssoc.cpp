// The Settings tab's association buttons over the associate-files dialog.

#include "app/FZmain.h"

#include "shell/qt/RegFilesDialog.h"

#include <QCoreApplication>

namespace morvadel {

void TForm1::CreateForm2() {
    // The verbs start the running program file.
    Form2 = new TForm2(deps_.registry, host(), SystemDesktop(),
                       QCoreApplication::applicationFilePath().toStdString(), this);
}

void TForm1::RegFilesButtClick() { Form2->ShowModal(); }

void TForm1::RemoveButtClick() { Form2->RemoveButtClick(); }

} // namespace morvadel
