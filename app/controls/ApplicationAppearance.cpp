/*
 * Keeps the process's single light-or-dark flag and reports it under the platform's appearance
 * name. apply() installs the custom style once and the matching palette on every call, emitting
 * changed() only on a real change.
 */
#include "app/controls/ApplicationAppearance.h"

#include "app/controls/InterfaceStyle.h"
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
    if (!qobject_cast<InterfaceStyle*>(QApplication::style())) {
        // The application owns and deletes the style.
        QApplication::setStyle(new InterfaceStyle);
    }
    // Set even when the appearance is unchanged, so a repeated apply() installs the palette again.
    QApplication::setPalette(systemPalette(dark));
    if (dark == m_dark) {
        return;
    }
    m_dark = dark;
    emit changed();
}

} // namespace qm
