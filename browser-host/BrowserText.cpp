/*
 * Translates the browser's interface texts into Arabic when the first preferred language is "ar",
 * by searching a fixed table keyed by the English text. Any other language, or a text the table
 * lacks, comes back in English unchanged.
 */
#include "browser-host/BrowserText.h"

#include "platform/System.h"

#include <array>
#include <utility>

namespace qm {
namespace {

constexpr std::string_view kArabic = "ar";

// English → Arabic. "%@" stands for a name put in at its place.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kArabicTexts{{
    {"Quillmere Browser", "متصفح Quillmere"},
    {"Back", "رجوع"},
    {"Forward", "تقدّم"},
    {"Reload", "إعادة التحميل"},
    {"Address", "العنوان"},
    {"Enter an address", "أدخل عنوانًا"},
    {"Enable %@", "تفعيل %@"},
    {"Quillmere Blocker", "مانع Quillmere"},
    {"Blocks the content of web pages with the rules of Quillmere's active profile.",
     "يحظر محتوى صفحات الويب بقواعد الملف النشط في Quillmere."},
    {"Quillmere Toolbar Button", "زر Quillmere في شريط الأدوات"},
    {"Shows Quillmere's button in the toolbar, with the blocked resources of the page.",
     "يعرض زر Quillmere في شريط الأدوات مع الموارد المحظورة في الصفحة."},
}};

} // namespace

bool browserTextIsRightToLeft()
{
    // The comparison is an exact string match, so only the tag "ar" itself turns Arabic on.
    return platform::firstPreferredLanguage() == kArabic;
}

std::string browserText(std::string_view english)
{
    if (browserTextIsRightToLeft()) {
        // The pairs are scanned in order, and the first English key equal to the text wins.
        for (const auto& [key, arabic] : kArabicTexts) {
            if (key == english) {
                return std::string(arabic);
            }
        }
    }
    return std::string(english);
}

} // namespace qm
