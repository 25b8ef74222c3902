/*
 * Installs the interface language for as long as the object lives, and only does so for Arabic.
 * For Arabic the constructor records the current layout direction and installs our translation
 * from the bundle and Qt's own from Qt's translations path. It then switches to right-to-left and
 * makes translatedCoreText the core's lookup. The destructor undoes these steps: it clears the
 * lookup, removes the translators and restores the direction. For any other language nothing is
 * installed, so localized() returns the English keys.
 */
#include "app/shell/ApplicationLanguage.h"

#include "app/controls/InterfaceLog.h"
#include "model/Localization.h"
#include "platform/Bundle.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>

namespace qm {
namespace {

constexpr std::string_view kArabic = "ar";

QString bundleTranslationsFolder()
{
    return QString::fromStdString(
        (platform::Bundle::resourceDirectory() / "translations").string());
}

// The core's words through the same translation; nothing where it has none.
std::optional<std::string> translatedCoreText(std::string_view english)
{
    const std::string key(english);
    const QString translated = localized(key.c_str());
    // Qt's translate returns the source text when it has no translation, so an unchanged text
    // means untranslated. A translation spelled like the English key is treated as missing too.
    if (translated == QString::fromStdString(key)) {
        return std::nullopt;
    }
    return translated.toStdString();
}

} // namespace

QString localized(const char* english)
{
    return QCoreApplication::translate(kLocalizationContext, english);
}

QString inInterfaceDirection(const QString& text)
{
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    // A Latin name at the start of an Arabic interface line gets the right-to-left mark U+200F.
    // Empty text, or text whose direction already matches the interface, is returned as it is.
    if (text.isEmpty() || text.isRightToLeft() == rightToLeft) {
        return text;
    }
    return QChar(rightToLeft ? 0x200F : 0x200E) + text;
}

ApplicationLanguage::ApplicationLanguage()
    : ApplicationLanguage(platform::firstPreferredLanguage())
{
}

ApplicationLanguage::ApplicationLanguage(const std::string& language)
    : m_language(language)
    , m_previousDirection(QGuiApplication::layoutDirection())
{
    if (m_language != kArabic) {
        return;
    }
    m_hasTranslation = install(QStringLiteral("quillmere_") + QString::fromStdString(m_language),
                               bundleTranslationsFolder());
    if (!m_hasTranslation) {
        interfaceLog().error("The interface's translation could not be loaded.");
    }
    // Qt's own translation is optional: its result is neither logged nor counted in
    // hasTranslation.
    install(QStringLiteral("qtbase_") + QString::fromStdString(m_language),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // The direction becomes right-to-left even when our translation failed to load.
    m_rightToLeft = true;
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    setTranslationLookup(translatedCoreText);
}

ApplicationLanguage::~ApplicationLanguage()
{
    // Mirrors the constructor: nothing was installed for other languages.
    if (m_language != kArabic) {
        return;
    }
    setTranslationLookup({});
    for (const auto& translator : m_translators) {
        QCoreApplication::removeTranslator(translator.get());
    }
    QGuiApplication::setLayoutDirection(m_previousDirection);
}

bool ApplicationLanguage::install(const QString& file, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    // A translator is kept only when it both loads and installs; otherwise the unique_ptr deletes
    // it. Kept translators live in m_translators because Qt holds only a pointer to them.
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    m_translators.push_back(std::move(translator));
    return true;
}

} // namespace qm
