#include "app/controls/ApplicationAppearance.h"

#include "app/controls/SystemPalette.h"

#include <QApplication>
#include <QStyle>

namespace qm {

ApplicationAppearance& ApplicationAppearance::instance()
{
    static platform::NoDestructor<ApplicationAppearance> appearance;
    return appearance.get();
}

QString ApplicationAppearance::name() const
{
    return QString::fromLatin1(m_dark ? kDarkAquaAppearanceName : kAquaAppearanceName);
}

void ApplicationAppearance::apply(bool dark)
{
    if (QApplication::style()->name() != QLatin1String("fusion")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
    }
    QApplication::setPalette(systemPalette(dark));
    if (dark == m_dark) {
        return;
    }
    m_dark = dark;
    emit changed();
}

} // namespace qm
