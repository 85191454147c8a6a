/*
 * Builds one radio button per item, using the item's position as its button id, so the group's
 * checked id is directly the chosen index.
 */
#include "app/RadioGroup.h"

#include <QVBoxLayout>

namespace morvadel {

TRadioGroup::TRadioGroup(const QString& objectName, const QString& caption,
                         const QStringList& items, int itemIndex, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(this) {
    setObjectName(objectName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(objectName + QString::number(i));
        buttons_.addButton(button, i);
        layout->addWidget(button);
    }
    // Done before the connection below, so the initial choice sends no Click. An index without a
    // button, such as -1, leaves nothing chosen.
    if (Button(itemIndex)) Button(itemIndex)->setChecked(true);
    // Only the newly checked button reports, so one choice gives one Click.
    connect(&buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) emit Click();
    });
}

void TRadioGroup::SetItemIndex(int index) {
    // An index without a button keeps the present choice.
    if (auto* button = Button(index)) button->setChecked(true);
}

QRadioButton* TRadioGroup::Button(int index) const {
    return qobject_cast<QRadioButton*>(buttons_.button(index));
}

} // namespace morvadel
