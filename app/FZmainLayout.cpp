// The main window's controls: the three tabs and their initial states.

#include "app/FZmain.h"
#include "app/RadioGroup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace morvadel {

namespace {

const QStringList kDumpTypes = {"Full", "Voice", "Bank", "Effect"};

QLabel* MakeLabel(const QString& name, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

// A number in a read-only edit with a wrapping spinner beside it: the spinner is the
// spin box, the edit its text field.
QSpinBox* MakeUpDown(const QString& editName, const QString& upDownName, QLineEdit*& edit,
                     QWidget* parent) {
    auto* upDown = new QSpinBox(parent);
    upDown->setObjectName(upDownName);
    upDown->setRange(1, 64);
    upDown->setValue(1);
    upDown->setWrapping(true);
    upDown->setAccelerated(true);
    edit = upDown->findChild<QLineEdit*>();
    edit->setObjectName(editName);
    edit->setReadOnly(true);   // the spinner and the arrow keys still step
    return upDown;
}

QPushButton* MakeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// The device lists' sizing comes with FitListsToNames: setting it makes the box's list
// popup, some milliseconds for the four boxes.
QComboBox* MakeComboBox(const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

void TForm1::CreateTabs() {
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // As wide as its widest page needs; the browser beside it takes the window's extra room.
    PageControl1->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    RecTab = new QWidget;
    RecTab->setObjectName(QStringLiteral("RecTab"));
    {
        auto* layout = new QVBoxLayout(RecTab);
        TypeGrp = new TRadioGroup(QStringLiteral("TypeGrp"), QStringLiteral("Dump Type"),
                                  kDumpTypes, 1, RecTab);
        BVGrp = new TRadioGroup(QStringLiteral("BVGrp"), QStringLiteral("Voice"),
                                {"Current", "Multiple"}, 1, RecTab);
        auto* numbers = new QGridLayout;
        Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("From:"), RecTab);
        UpDown1 = MakeUpDown(QStringLiteral("Edit1"), QStringLiteral("UpDown1"), Edit1, RecTab);
        Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("To:"), RecTab);
        UpDown2 = MakeUpDown(QStringLiteral("Edit2"), QStringLiteral("UpDown2"), Edit2, RecTab);
        numbers->addWidget(Label1, 0, 0);
        numbers->addWidget(UpDown1, 0, 1);
        numbers->addWidget(Label2, 1, 0);
        numbers->addWidget(UpDown2, 1, 1);
        RecButt = MakeButton(QStringLiteral("RecButt"), QStringLiteral("&Receive"), RecTab);
        layout->addWidget(TypeGrp);
        layout->addWidget(BVGrp);
        layout->addLayout(numbers);
        layout->addStretch(1);
        layout->addWidget(RecButt);
    }

    SendTab = new QWidget;
    SendTab->setObjectName(QStringLiteral("SendTab"));
    {
        auto* layout = new QVBoxLayout(SendTab);
        TypeGrps = new TRadioGroup(QStringLiteral("TypeGrps"), QStringLiteral("Dump Type"),
                                   kDumpTypes, 1, SendTab);
        BVGrps = new TRadioGroup(QStringLiteral("BVGrps"), QStringLiteral("Voice"),
                                 {"Current", "Send to"}, 0, SendTab);
        auto* number = new QGridLayout;
        Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Send to:"), SendTab);
        UpDown3 = MakeUpDown(QStringLiteral("Edit3"), QStringLiteral("UpDown3"), Edit3, SendTab);
        number->addWidget(Label3, 0, 0);
        number->addWidget(UpDown3, 0, 1);
        LMGrp = new TRadioGroup(QStringLiteral("LMGrp"), QStringLiteral("Send Type"),
                                {"Load", "Merge"}, 0, SendTab);
        SendButt = MakeButton(QStringLiteral("SendButt"), QStringLiteral("&Send"), SendTab);
        layout->addWidget(TypeGrps);
        layout->addWidget(BVGrps);
        layout->addLayout(number);
        layout->addWidget(LMGrp);
        layout->addStretch(1);
        layout->addWidget(SendButt);
    }

    SetTab = new QWidget;
    SetTab->setObjectName(QStringLiteral("SetTab"));
    {
        auto* layout = new QVBoxLayout(SetTab);
        layout->setSpacing(3);
        InBox = MakeComboBox(QStringLiteral("InBox"), SetTab);
        OutBox = MakeComboBox(QStringLiteral("OutBox"), SetTab);
        ChBox = MakeComboBox(QStringLiteral("ChBox"), SetTab);
        for (int channel = 1; channel <= 16; ++channel) ChBox->addItem(QString::number(channel));
        WOutBox = MakeComboBox(QStringLiteral("WOutBox"), SetTab);
        const std::pair<const char*, QComboBox*> boxes[] = {
            {"Midi In:", InBox}, {"MIDI Out:", OutBox}, {"MIDI Channel:", ChBox},
            {"Wave Out:", WOutBox}};
        MidiRefreshButt = MakeButton(QStringLiteral("MidiRefreshButt"), QStringLiteral("Refresh"), SetTab);
        MidiRefreshButt->setToolTip(QStringLiteral("Read the MIDI device lists again"));
        int labelNumber = 4;
        for (const auto& [caption, box] : boxes) {
            auto* label = MakeLabel(QStringLiteral("Label%1").arg(labelNumber++),
                                    QString::fromLatin1(caption), SetTab);
            label->setBuddy(box);
            layout->addWidget(label);
            layout->addWidget(box);
            // Beside the two MIDI lists: read them again (a device plugged in later).
            if (box == OutBox) layout->addWidget(MidiRefreshButt, 0, Qt::AlignRight);
        }
        layout->addSpacing(8);
        SaveSettButt = MakeButton(QStringLiteral("SaveSettButt"), QStringLiteral("Save settings"),
                                  SetTab);
        SaveDirButt = MakeButton(QStringLiteral("SaveDirButt"),
                                 QStringLiteral("Current dir. as default"), SetTab);
        RegFilesButt = MakeButton(QStringLiteral("RegFilesButt"),
                                  QStringLiteral("Associate files to Morvadel"), SetTab);
        RemoveButt = MakeButton(QStringLiteral("RemoveButt"),
                                QStringLiteral("Remove registry entries"), SetTab);
        for (auto* button : {SaveSettButt, SaveDirButt, RegFilesButt, RemoveButt})
            layout->addWidget(button);
        layout->addStretch(1);
    }

    PageControl1->addTab(RecTab, QStringLiteral("Receive"));
    PageControl1->addTab(SendTab, QStringLiteral("Send"));
    PageControl1->addTab(SetTab, QStringLiteral("Settings"));
}

// Long device names must not widen the tab; the open list shows them whole. The
// Settings page is hidden at the first paint and its lists are empty until they are
// filled, so this may wait until then. The lists then leave room for an icon, which can
// make the window's minimum a few pixels taller, never wider.
void TForm1::FitListsToNames() {
    if (std::exchange(listsFitted_, true)) return;
    for (QComboBox* box : {InBox, OutBox, ChBox, WOutBox}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        box->view()->setTextElideMode(Qt::ElideNone);
    }
    // The hidden page's layout would learn of its lists' new sizes only when shown.
    SetTab->layout()->invalidate();
    PageControl1->updateGeometry();
    if (minimumSize() != QSize(0, 0)) {
        layout()->activate();
        setMinimumSize(minimumSizeHint());
    }
}

} // namespace morvadel
