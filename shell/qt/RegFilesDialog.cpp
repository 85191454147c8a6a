/*
 * Shows the associate-files logic as a modal dialog and carries ticks between the check boxes and
 * the RegFiles object. The constructor builds the boxes from the association table and then loads
 * the stored ticks. Each action that changes the registry first copies the widgets into the logic,
 * then runs the logic's handler and turns an exception into a message. The logic reports ordinary
 * failures itself.
 */
#include "shell/qt/RegFilesDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace morvadel {

namespace {
constexpr int kWidth = 442;
constexpr int kHeight = 228;
} // namespace

TForm2::TForm2(Registry& registry, Host& host, Desktop& desktop, std::string programPath,
               QWidget* parent)
    : QDialog(parent), host_(host), logic_(registry, host, desktop, std::move(programPath)) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Associate files..."));

    auto* types = new QVBoxLayout;
    // Boxes are laid out in screen order but stored under their AssocBox value, so Box() finds the
    // right one whatever the layout.
    for (AssocBox box : ScreenOrder()) {
        const TAssocRow& row = RowOf(box);
        auto* check = new QCheckBox(QString::fromStdString(row.Caption), this);
        check->setObjectName(QString::fromStdString(row.Name));
        boxes_[static_cast<std::size_t>(box)] = check;
        types->addWidget(check);
    }
    types->addStretch();
    // The named pointers are aliases into boxes_ and can be set only after the loop has filled it.
    FZV = Box(AssocBox::FZV);
    FZB = Box(AssocBox::FZB);
    FZF = Box(AssocBox::FZF);
    FZE = Box(AssocBox::FZE);
    WAV = Box(AssocBox::WAV);
    AIF = Box(AssocBox::AIF);
    TXW = Box(AssocBox::TXW);

    UReg = new QCheckBox(QStringLiteral("Unregister"), this);
    UReg->setObjectName(QStringLiteral("UReg"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Keeps Cancel from becoming the default button when it has the focus, so Enter does not shift
    // to it from OK.
    BitBtn2->setAutoDefault(false);

    auto* side = new QVBoxLayout;
    side->addWidget(UReg);
    side->addStretch();
    side->addWidget(BitBtn1);
    side->addWidget(BitBtn2);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(types, 1);
    layout->addLayout(side);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm2::BitBtn2Click);

    // Fixed size; wider only where the toolkit's font needs it for the captions.
    setFixedSize(sizeHint().expandedTo(QSize(kWidth, kHeight)));
    // Must follow the creation of all boxes, because FromLogic sets every one of them,
    // "Unregister" included.
    FormCreate();
}

void TForm2::ShowModal() { exec(); }

void TForm2::FormCreate() {
    logic_.FormCreate();
    FromLogic();
}

void TForm2::ToLogic() {
    for (const auto& row : AssociationTable())
        logic_.SetChecked(row.Box, Box(row.Box)->isChecked());
    logic_.UReg = UReg->isChecked();
}

void TForm2::FromLogic() {
    for (const auto& row : AssociationTable()) Box(row.Box)->setChecked(logic_.Checked(row.Box));
    UReg->setChecked(logic_.UReg);
}

void TForm2::BitBtn1Click() {
    ToLogic();
    try {
        // The result is not needed: the logic has already shown a message for failed writes, and
        // the dialog closes in that case too. Only an exception keeps it open.
        logic_.BitBtn1Click();
    } catch (const std::exception& error) {
        // The action stops where the error arose; the dialog stays open.
        host_.ShowMessage(error.what());
        return;
    }
    accept();
}

void TForm2::BitBtn2Click() {
    logic_.BitBtn2Click();
    reject();
}

void TForm2::RemoveButtClick() {
    ToLogic();
    try {
        logic_.RemoveButtClick();
    } catch (const std::exception& error) {
        host_.ShowMessage(error.what());
    }
    // The logic has ticked every row and "Unregister" by itself; this brings the widgets into
    // line, also after an exception.
    FromLogic();
    // The main window calls this with the dialog hidden, and then there is nothing to close.
    if (isVisible()) accept();
}

} // namespace morvadel
