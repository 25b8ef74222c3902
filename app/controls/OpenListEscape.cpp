#include "app/controls/OpenListEscape.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>

namespace qm {
namespace {

// Watches the list for the Escapes that close it and the combo box for the
// key presses of those same Escapes, which it takes. A press may come turns
// of the event loop after its override (a screen reader's bridge holds each
// key for the reader's answer), but before its own release: the release
// ends the count, whatever became of the press.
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
        const auto type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress &&
            type != QEvent::KeyRelease) {
            return false;
        }
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            return false;
        }
        if (type == QEvent::ShortcutOverride && watched == m_comboBox.view() &&
            m_comboBox.view()->isVisible()) {
            ++m_pressesToTake;
            return false;
        }
        if (watched != &m_comboBox) {
            return false;
        }
        if (type == QEvent::KeyRelease) {
            m_pressesToTake = 0;
            return false;
        }
        if (type == QEvent::KeyPress && m_pressesToTake > 0) {
            --m_pressesToTake;
            event->accept();
            return true;
        }
        return false;
    }

private:
    QComboBox& m_comboBox;
    // The Escapes that closed the list whose presses are still to come.
    int m_pressesToTake = 0;
};

} // namespace

void keepEscapeInOpenList(QComboBox& comboBox)
{
    new OpenListEscapeFilter(comboBox);
}

} // namespace qm
