#pragma once

#include <QString>
#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

namespace qm {

// The translation context of every interface text: the English text is the
// key, as in the platform's localisation table.
inline constexpr const char* kLocalizationContext = "Localizable";

// An interface text in the interface language: the installed translation's
// text for the English key, else the key itself.
QString localized(const char* english);

// The text as a line of the interface's direction: a line whose first letter
// reads the other way (a Latin name at the start of an Arabic line) starts
// with the direction's mark, so that its words keep the interface's order.
QString inInterfaceDirection(const QString& text);

// Installs the interface language for its lifetime: for Arabic our
// translation (the bundle's "translations/quillmere_ar.qm") and Qt's own, the
// right-to-left layout direction, and the translation as the first source of
// the core's localizedString(). Other languages keep the English keys. Made
// after the QApplication and destroyed before it; main thread only.
class ApplicationLanguage {
public:
    // The language code, by default the first preferred language
    // (QUILLMERE_LANGUAGE, else the locale variables).
    explicit ApplicationLanguage(const std::string& language);
    ApplicationLanguage();
    ~ApplicationLanguage();
    ApplicationLanguage(const ApplicationLanguage&) = delete;
    ApplicationLanguage& operator=(const ApplicationLanguage&) = delete;

    const std::string& language() const { return m_language; }
    bool isRightToLeft() const { return m_rightToLeft; }
    // Whether our translation of the language was found and installed.
    bool hasTranslation() const { return m_hasTranslation; }

private:
    bool install(const QString& file, const QString& folder);

    std::string m_language;
    bool m_rightToLeft = false;
    bool m_hasTranslation = false;
    Qt::LayoutDirection m_previousDirection;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};

} // namespace qm
