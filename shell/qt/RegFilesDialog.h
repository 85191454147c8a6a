#pragma once
// TForm2, the "Associate files..." dialog: seven type boxes, "Unregister", OK and
// Cancel, over the associate-files logic. Created once after the main window.

#include "shell/regfiles.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QPushButton;

namespace morvadel {

class TForm2 : public QDialog {
    Q_OBJECT
public:
    //! Ticks the boxes from EXTENSIONS (FormCreate). programPath: what the verbs start.
    TForm2(Registry& registry, Host& host, Desktop& desktop, std::string programPath,
           QWidget* parent = nullptr);

    //! The main window's "Associate files to Morvadel": shows the dialog modally and
    //! returns when it closes.
    void ShowModal();
    //! The main window's "Remove registry entries": without showing the dialog, ticks
    //! everything and "Unregister", unregisters, removes the settings, says "OK" or "NOK".
    void RemoveButtClick();

    RegFiles& Logic() { return logic_; }
    QCheckBox* Box(AssocBox box) const { return boxes_.at(static_cast<std::size_t>(box)); }

    QCheckBox* FZV = nullptr;
    QCheckBox* FZB = nullptr;
    QCheckBox* FZF = nullptr;
    QCheckBox* FZE = nullptr;
    QCheckBox* WAV = nullptr;
    QCheckBox* AIF = nullptr;
    QCheckBox* TXW = nullptr;
    QCheckBox* UReg = nullptr;
    QPushButton* BitBtn1 = nullptr;   // OK, the default button
    QPushButton* BitBtn2 = nullptr;   // Cancel, also Esc

private:
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();
    void ToLogic();
    void FromLogic();

    Host& host_;
    RegFiles logic_;
    std::vector<QCheckBox*> boxes_ = std::vector<QCheckBox*>(AssociationTable().size());
};

} // namespace morvadel
