/*
 * Translates interface words by their English text. An installed lookup is asked first. Next comes
 * a built-in Arabic table when the preferred language is Arabic, and failing both the English text
 * is returned. The installed lookup sits in a process-wide slot behind a mutex and is shared
 * through shared_ptr, so a caller keeps the lookup it fetched even while another thread replaces
 * it.
 */
#include "model/Localization.h"

#include "platform/System.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace qm {
namespace {

// Compared for equality with the first preferred language, so only this exact code selects the
// Arabic table.
constexpr std::string_view kArabicLanguage = "ar";

struct Translation {
    std::string_view english;
    std::string_view arabic;
};

// Searched in order by exact English text, so the first of two equal keys would win.
// arabicTableWords lists the keys in this order.
constexpr auto kArabicTexts = std::to_array<Translation>({
    {"A folder with the same name is in the way.", "يعترض مجلد بالاسم نفسه مكان الملف."},
    {"All", "الكل"},
    {"All except the specified websites", "كل المواقع بإستثناء المواقع المحددة"},
    {"All websites", "كل المواقع"},
    {"Allow Content", "إستثناء محتوى"},
    {"Allow Websites", "إستثناء مواقع"},
    {"Apply On", "طبق على"},
    {"Are you sure you want to import the custom rules?",
     "هل أنت متأكد أنك تريد استيراد القواعد المخصصة؟"},
    {"Are you sure you want to import the profile?", "هل أنت متأكد أنك تريد استيراد الملف الشخصي؟"},
    {"Block Content", "حظر محتوى"},
    {"Block Websites", "حظر مواقع"},
    {"Cancel", "إلغاء"},
    {"Case Sensitive", "الحروف حساسة"},
    {"Contains", "يحتوي"},
    {"Details", "التفاصيل"},
    {"Disabled", "موقّف"},
    {"Document", "صفحة"},
    {"Enabled", "مفعّل"},
    {"Ends with", "ينتهي ب"},
    {"Exclude Subdomains", "لا يتضمن النطاقات الفرعية"},
    {"Filter Selector", "الفلتر محدد العنصر"},
    {"First Party", "الطرف الأول"},
    {"Font", "خط"},
    {"Hide Content", "إخفاء محتوى"},
    {"Image", "صورة"},
    {"Import", "استيراد"},
    {"Include Subdomains", "يتضمن النطاقات الفرعية"},
    {"Loads", "التحميل"},
    {"Media", "وسيلة إعلام"},
    {"New Custom Rule", "قاعدة مخصصة جديدة"},
    {"No profile is selected.", "لم يتم تحديد أي ملف شخصي."},
    {"Pop-up", "إطار منبثق"},
    {"Raw", "خام"},
    {"Regular Expression", "صيغة عادية"},
    {"Resources", "الموارد"},
    {"SVG", "إس ڤي جي"},
    {"Script", "مخطوطة"},
    {"Secure Content", "تأمين محتوى"},
    {"Secure Websites", "تأمين مواقع"},
    {"Selector", "محدد العنصر"},
    {"Specific", "محدد"},
    {"Starts with", "يبدأ ب"},
    {"Strip Cookies", "حذف كوكيز"},
    {"Style Sheet", "صفحة أنماط"},
    {"The Specified websites", "المواقع المحددة"},
    {"The export format is not supported.", "صيغة التصدير غير مدعومة."},
    {"The file could not be exported.", "تعذّر تصدير الملف."},
    {"The file could not be imported.", "تعذّر استيراد الملف."},
    {"The file could not be written.", "تعذّرت كتابة الملف."},
    {"The file is not a valid Quillmere file.", "الملف ليس ملف Quillmere صالحًا."},
    {"The file you are trying to import is not a valid Quillmere file. Please verify that it's a "
     "Quillmere file and try again.",
     "الملف الذي تحاول استيراده ليس ملف Quillmere صالحًا. يرجى التأكد من أنه ملف Quillmere "
     "والمحاولة مرة أخرى."},
    {"The imported data will be added as a new profile.",
     "ستُضاف البيانات المستوردة كملف شخصي جديد."},
    {"The imported data will be added to the selected profile.",
     "ستُضاف البيانات المستوردة إلى الملف الشخصي المحدد."},
    {"The profile no longer exists.", "لم يعد الملف الشخصي موجودًا."},
    {"The rules could not be read.", "تعذّرت قراءة القواعد."},
    {"Third Party", "الطرف الثالث"},
    {"Type", "النوع"},
    {"Websites", "المواقع"},
});

struct InstalledLookup {
    std::mutex mutex;
    std::shared_ptr<const TranslationLookup> lookup;
};

InstalledLookup& installedLookup()
{
    // A function-local static, which the language initializes once even when threads race.
    // Translation can therefore run before any lookup is set.
    static InstalledLookup installed;
    return installed;
}

std::shared_ptr<const TranslationLookup> currentLookup()
{
    auto& installed = installedLookup();
    std::lock_guard lock(installed.mutex);
    // Copies the pointer under the lock. The lookup is then called with the lock released, so a
    // slow lookup never blocks setTranslationLookup.
    return installed.lookup;
}

} // namespace

void setTranslationLookup(TranslationLookup lookup)
{
    // An empty std::function becomes a null pointer, which currentLookup treats as no lookup. The
    // shared copy is made before locking, so the locked section is only a pointer swap.
    auto shared = lookup ? std::make_shared<const TranslationLookup>(std::move(lookup)) : nullptr;
    auto& installed = installedLookup();
    std::lock_guard lock(installed.mutex);
    installed.lookup = std::move(shared);
}

std::vector<std::string_view> arabicTableWords()
{
    std::vector<std::string_view> words;
    words.reserve(kArabicTexts.size());
    for (const auto& translation : kArabicTexts) {
        words.push_back(translation.english);
    }
    return words;
}

std::optional<std::string_view> arabicText(std::string_view english)
{
    const auto entry =
        std::find_if(kArabicTexts.begin(), kArabicTexts.end(), [&](const Translation& translation) {
            return translation.english == english;
        });
    if (entry == kArabicTexts.end()) {
        return std::nullopt;
    }
    return entry->arabic;
}

std::string localizedString(std::string_view english)
{
    if (const auto lookup = currentLookup()) {
        // A lookup that lacks the word answers nothing, and the search moves on to the Arabic
        // table.
        if (auto translated = (*lookup)(english)) {
            return std::move(*translated);
        }
    }
    // For example, "Cancel" with Arabic preferred and no lookup installed returns the table's
    // Arabic text. A word missing from the table comes back in English.
    if (platform::firstPreferredLanguage() == kArabicLanguage) {
        if (const auto arabic = arabicText(english)) {
            return std::string(*arabic);
        }
    }
    return std::string(english);
}

} // namespace qm
