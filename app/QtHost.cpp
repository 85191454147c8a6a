#include "app/QtHost.h"

#include "app/FZmain.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace morvadel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A disabled window disables its child dialogs too; while busy they go without a parent.
QWidget* DialogParent(TForm1& form) { return form.isEnabled() ? &form : nullptr; }

} // namespace

QtHost::~QtHost() {
    if (busy_) QApplication::restoreOverrideCursor();
}

void QtHost::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Morvadel"), Q(text), QMessageBox::Ok,
                    DialogParent(form_));
    box.setObjectName(QStringLiteral("MessageBox"));
    // A long message (a batch's failures, one line a file) would be taller than the
    // screen: its first lines show, and all of it in the box's scrolling details.
    const QStringList lines = Q(text).split(QLatin1Char('\n'));
    if (lines.size() > kShownLines) {
        box.setText(lines.first(kShownLines).join(QLatin1Char('\n')) +
                    QStringLiteral("\n\n%1 more lines: see Show Details.").arg(lines.size() - kShownLines));
        box.setDetailedText(Q(text));
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::string QtHost::InputBox(const std::string& caption, const std::string& prompt,
                             const std::string& preset) {
    QInputDialog dialog(DialogParent(form_));
    dialog.setObjectName(QStringLiteral("InputBox"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(Q(caption));
    dialog.setLabelText(Q(prompt));
    dialog.setTextValue(Q(preset));
    if (dialog.exec() != QDialog::Accepted) return preset;
    return dialog.textValue().toStdString();
}

bool QtHost::ConfirmYesNo(const std::string& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), Q(text),
                    QMessageBox::Yes | QMessageBox::No, DialogParent(form_));
    box.setObjectName(QStringLiteral("ConfirmBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtHost::SetStatus(const std::string& text) { form_.SetStatusText(Q(text)); }

void QtHost::SetBusy(bool busy) {
    if (busy == busy_) return;   // the override cursor stacks; set it once
    busy_ = busy;
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
    // The status line stays live: it holds the progress and Cancel.
    form_.SetLocked(busy);
}

} // namespace morvadel
