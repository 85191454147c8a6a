#pragma once
// A titled group of radio buttons with one chosen item, as the tabs use them.

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

namespace morvadel {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                int itemIndex, QWidget* parent = nullptr);

    //! The chosen item, or -1.
    int ItemIndex() const { return buttons_.checkedId(); }
    //! Chooses an item; when that changes the choice, Click follows as for a user's click.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const;
    int Count() const { return static_cast<int>(buttons_.buttons().size()); }

signals:
    //! The choice changed, by the user or by SetItemIndex.
    void Click();

private:
    QButtonGroup buttons_;
};

} // namespace morvadel
