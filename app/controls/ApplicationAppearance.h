#pragma once

#include "platform/NoDestructor.h"

#include <QObject>
#include <QString>

namespace qm {

// The platform's names of the appearances the interface knows.
inline constexpr const char* kAquaAppearanceName = "NSAppearanceNameAqua";
inline constexpr const char* kDarkAquaAppearanceName = "NSAppearanceNameDarkAqua";
inline constexpr const char* kVibrantDarkAppearanceName = "NSAppearanceNameVibrantDark";

// The application's effective appearance, light (aqua) or dark (dark aqua):
// what the palette decides every colour from. The shell decides it and applies
// it; until then it is light. Main thread only.
class ApplicationAppearance final : public QObject {
    Q_OBJECT

public:
    // The process's one instance; never destroyed.
    static ApplicationAppearance& instance();

    QString name() const;
    bool isDark() const { return m_dark; }

    // Installs our palette of the appearance on the application (with our
    // style over Fusion), then emits changed() when the appearance differs
    // from before.
    void apply(bool dark);

signals:
    void changed();

private:
    ApplicationAppearance() = default;
    friend class platform::NoDestructor<ApplicationAppearance>;

    bool m_dark = false;
};

} // namespace qm
