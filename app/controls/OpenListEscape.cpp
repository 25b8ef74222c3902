#include "app/controls/OpenListEscape.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>

namespace qm {
namespace {

// Watches the list for the Escape that closes it and the combo box for the
// key press of that same Escape, which it takes. The press follows the
// override within the same key event, before the event loop turns again.
class OpenListEscapeFilter final : public QObject {
public:
    explicit OpenListEscapeFilter(QComboBox& comboBox)
        : QObject(&comboBox)
        , m_comboBox(comboBox)
    {
        // After the list's own filter, which closes it: this one runs first
        // and sees the list still open.
        m_comboBox.view()->installEventFilter(this);
        m_comboBox.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape =
            (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
        if (!escape) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride && watched == m_comboBox.view() &&
            m_comboBox.view()->isVisible()) {
            m_closingList = true;
            QTimer::singleShot(0, this, [this] { m_closingList = false; });
            return false;
        }
        if (event->type() == QEvent::KeyPress && watched == &m_comboBox && m_closingList) {
            m_closingList = false;
            event->accept();
            return true;
        }
        return false;
    }

private:
    QComboBox& m_comboBox;
    bool m_closingList = false;
};

} // namespace

void keepEscapeInOpenList(QComboBox& comboBox)
{
    new OpenListEscapeFilter(comboBox);
}

} // namespace qm
