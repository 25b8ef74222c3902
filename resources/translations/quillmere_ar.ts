<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>Localizable</name>
    <message>
        <source>%@ could not be opened.</source>
        <translation>تعذّر فتح %@.</translation>
    </message>
    <message>
        <source>A folder with the same name is in the way.</source>
        <translation>يعترض مجلد بالاسم نفسه مكان الملف.</translation>
    </message>
    <message>
        <source>All</source>
        <translation>الكل</translation>
    </message>
    <message>
        <source>All except the specified websites</source>
        <translation>كل المواقع بإستثناء المواقع المحددة</translation>
    </message>
    <message>
        <source>All websites</source>
        <translation>كل المواقع</translation>
    </message>
    <message>
        <source>Allow Content</source>
        <translation>إستثناء محتوى</translation>
    </message>
    <message>
        <source>Allow Websites</source>
        <translation>إستثناء مواقع</translation>
    </message>
    <message>
        <source>Apply On</source>
        <translation>طبق على</translation>
    </message>
    <message>
        <source>Block Content</source>
        <translation>حظر محتوى</translation>
    </message>
    <message>
        <source>Block Websites</source>
        <translation>حظر مواقع</translation>
    </message>
    <message>
        <source>Case Sensitive</source>
        <translation>الحروف حساسة</translation>
    </message>
    <message>
        <source>Contains</source>
        <translation>يحتوي</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>التفاصيل</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>موقّف</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>صفحة</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>مفعّل</translation>
    </message>
    <message>
        <source>Ends with</source>
        <translation>ينتهي ب</translation>
    </message>
    <message>
        <source>Exclude Subdomains</source>
        <translation>لا يتضمن النطاقات الفرعية</translation>
    </message>
    <message>
        <source>Filter Selector</source>
        <translation>الفلتر محدد العنصر</translation>
    </message>
    <message>
        <source>First Party</source>
        <translation>الطرف الأول</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>خط</translation>
    </message>
    <message>
        <source>Hide Content</source>
        <translation>إخفاء محتوى</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>صورة</translation>
    </message>
    <message>
        <source>Include Subdomains</source>
        <translation>يتضمن النطاقات الفرعية</translation>
    </message>
    <message>
        <source>Loads</source>
        <translation>التحميل</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>وسيلة إعلام</translation>
    </message>
    <message>
        <source>New Custom Rule</source>
        <translation>قاعدة مخصصة جديدة</translation>
    </message>
    <message>
        <source>No profile is selected.</source>
        <translation>لم يتم تحديد أي ملف شخصي.</translation>
    </message>
    <message>
        <source>Pop-up</source>
        <translation>إطار منبثق</translation>
    </message>
    <message>
        <source>Quillmere replaced it with a new one. The damaged file could not be kept.</source>
        <translation>استبدله Quillmere بمخزن جديد. تعذّر الاحتفاظ بالملف التالف.</translation>
    </message>
    <message>
        <source>Quillmere replaced it with a new one. The damaged file is kept at %@.</source>
        <translation>استبدله Quillmere بمخزن جديد. الملف التالف محفوظ في %@.</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>خام</translation>
    </message>
    <message>
        <source>Regular Expression</source>
        <translation>صيغة عادية</translation>
    </message>
    <message>
        <source>Resources</source>
        <translation>الموارد</translation>
    </message>
    <message>
        <source>SVG</source>
        <translation>إس ڤي جي</translation>
    </message>
    <message>
        <source>Script</source>
        <translation>مخطوطة</translation>
    </message>
    <message>
        <source>Secure Content</source>
        <translation>تأمين محتوى</translation>
    </message>
    <message>
        <source>Secure Websites</source>
        <translation>تأمين مواقع</translation>
    </message>
    <message>
        <source>Selector</source>
        <translation>محدد العنصر</translation>
    </message>
    <message>
        <source>Specific</source>
        <translation>محدد</translation>
    </message>
    <message>
        <source>Starts with</source>
        <translation>يبدأ ب</translation>
    </message>
    <message>
        <source>Strip Cookies</source>
        <translation>حذف كوكيز</translation>
    </message>
    <message>
        <source>Style Sheet</source>
        <translation>صفحة أنماط</translation>
    </message>
    <message>
        <source>The Specified websites</source>
        <translation>المواقع المحددة</translation>
    </message>
    <message>
        <source>The export format is not supported.</source>
        <translation>صيغة التصدير غير مدعومة.</translation>
    </message>
    <message>
        <source>The file could not be exported.</source>
        <translation>تعذّر تصدير الملف.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>تعذّرت كتابة الملف.</translation>
    </message>
    <message>
        <source>The link could not be opened.</source>
        <translation>تعذّر فتح الرابط.</translation>
    </message>
    <message>
        <source>The rules could not be read.</source>
        <translation>تعذّرت قراءة القواعد.</translation>
    </message>
    <message>
        <source>The change could not be prepared for iCloud sync.</source>
        <translation>تعذّر تجهيز التغيير لمزامنة iCloud.</translation>
    </message>
    <message>
        <source>Your change is saved. It is sent to iCloud the next time Quillmere starts.</source>
        <translation>تغييرك محفوظ. يُرسل إلى iCloud عند تشغيل Quillmere في المرة القادمة.</translation>
    </message>
    <message>
        <source>The search could not be updated.</source>
        <translation>تعذّر تحديث البحث.</translation>
    </message>
    <message>
        <source>Your rules are saved, but the search may not find them. It is filled again the next time Quillmere starts.</source>
        <translation>قواعدك محفوظة، لكن قد لا يجدها البحث. يُملأ البحث من جديد عند تشغيل Quillmere في المرة القادمة.</translation>
    </message>
    <message>
        <source>The changes from iCloud could not all be saved.</source>
        <translation>تعذّر حفظ كل التغييرات الواردة من iCloud.</translation>
    </message>
    <message>
        <source>Your rules are kept. Quillmere tries again shortly, and keeps trying until the rest is saved.</source>
        <translation>قواعدك محفوظة. يعيد Quillmere المحاولة بعد قليل، ويواصل المحاولة حتى يُحفظ الباقي.</translation>
    </message>
    <message>
        <source>Your changes could not all be sent to iCloud.</source>
        <translation>تعذّر إرسال كل تغييراتك إلى iCloud.</translation>
    </message>
    <message>
        <source>They are kept on this computer. Quillmere tries again in a moment, without a restart.</source>
        <translation>إنها محفوظة على هذا الحاسوب. يعيد Quillmere المحاولة بعد لحظات، دون إعادة تشغيله.</translation>
    </message>
    <message>
        <source>Some changes could not be synced with iCloud.</source>
        <translation>تعذّرت مزامنة بعض التغييرات مع iCloud.</translation>
    </message>
    <message>
        <source>iCloud refused %@. What it refused is kept on this computer but is not synced.</source>
        <translation>رفض iCloud %@. ما رفضه محفوظ على هذا الحاسوب لكنه لا يُزامَن.</translation>
    </message>
    <message>
        <source>Your profiles and custom rules could not be prepared for iCloud sync.</source>
        <translation>تعذّر تجهيز ملفاتك وقواعدك المخصصة لمزامنة iCloud.</translation>
    </message>
    <message>
        <source>They are saved on this computer. They are sent to iCloud the next time Quillmere starts.</source>
        <translation>إنها محفوظة على هذا الحاسوب. تُرسل إلى iCloud عند تشغيل Quillmere في المرة القادمة.</translation>
    </message>
    <message>
        <source>The store of changes waiting for iCloud sync was damaged.</source>
        <translation>كان مخزن التغييرات المنتظرة لمزامنة iCloud تالفًا.</translation>
    </message>
    <message>
        <source>The settings of Quillmere were damaged.</source>
        <translation>كانت إعدادات Quillmere تالفة.</translation>
    </message>
    <message>
        <source>The store of profiles and custom rules was damaged.</source>
        <translation>كان مخزن الملفات الشخصية والقواعد المخصصة تالفًا.</translation>
    </message>
    <message>
        <source>Third Party</source>
        <translation>الطرف الثالث</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>النوع</translation>
    </message>
    <message>
        <source>Websites</source>
        <translation>المواقع</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسناً</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Reloading Failed.</source>
        <translation>فشلت إعادة التحميل.</translation>
    </message>
    <message>
        <source>Please try the last operation again. If the problem persists then one or more custom rules could have caused reloading to fail.</source>
        <translation>يرجى إعادة محاولة العملية الأخيرة. إذا استمرت المشكلة فقد تكون قاعدة مخصصة أو أكثر سبباً في فشل إعادة التحميل.</translation>
    </message>
    <message>
        <source>Blocker extension not enabled.</source>
        <translation>ملحق الحظر غير مفعّل.</translation>
    </message>
    <message>
        <source>The blocker extension is not enabled.</source>
        <translation>ملحق الحظر ليس مفعّلاً.</translation>
    </message>
    <message>
        <source>Quillmere's blocker extension must be enabled. Please enable the extension from Safari's preferences.</source>
        <translation>يجب تفعيل ملحق الحظر الخاص بـ Quillmere. يرجى تفعيل الملحق من تفضيلات Safari.</translation>
    </message>
    <message>
        <source>Open Safari's Preferences</source>
        <translation>فتح تفضيلات Safari</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>ليس الآن</translation>
    </message>
    <message>
        <source>Ads and Trackers</source>
        <translation>الإعلانات والمتتبعات</translation>
    </message>
    <message>
        <source>Annoyances</source>
        <translation>المزعجات</translation>
    </message>
    <message>
        <source>Web Resources</source>
        <translation>موارد الويب</translation>
    </message>
    <message>
        <source>Custom Rules</source>
        <translation>القواعد المخصصة</translation>
    </message>
    <message>
        <source>Block Ads</source>
        <translation>حظر الإعلانات</translation>
    </message>
    <message>
        <source>Prevents the loading of advertisements.</source>
        <translation>يمنع تحميل الإعلانات.</translation>
    </message>
    <message>
        <source>Hide Ads</source>
        <translation>إخفاء الإعلانات</translation>
    </message>
    <message>
        <source>Removes text-based advertisements and the frames of blocked advertisements.</source>
        <translation>يزيل الإعلانات النصية وإطارات الإعلانات المحظورة.</translation>
    </message>
    <message>
        <source>Block Trackers</source>
        <translation>حظر المتتبعات</translation>
    </message>
    <message>
        <source>Prevents the loading of web resources that track you.</source>
        <translation>يمنع تحميل موارد الويب التي تتتبعك.</translation>
    </message>
    <message>
        <source>Block Social Widgets</source>
        <translation>حظر أدوات التواصل الاجتماعي</translation>
    </message>
    <message>
        <source>Prevents the loading of social widgets such as share and like buttons.</source>
        <translation>يمنع تحميل أدوات التواصل الاجتماعي مثل أزرار المشاركة والإعجاب.</translation>
    </message>
    <message>
        <source>Hide Social Widgets</source>
        <translation>إخفاء أدوات التواصل الاجتماعي</translation>
    </message>
    <message>
        <source>Removes the frames of blocked social widgets.</source>
        <translation>يزيل إطارات أدوات التواصل الاجتماعي المحظورة.</translation>
    </message>
    <message>
        <source>Block Privacy Banners</source>
        <translation>حظر لافتات الخصوصية</translation>
    </message>
    <message>
        <source>Prevents the loading of privacy banners such as cookie banners.</source>
        <translation>يمنع تحميل لافتات الخصوصية مثل لافتات ملفات تعريف الارتباط.</translation>
    </message>
    <message>
        <source>Hide Privacy Banners</source>
        <translation>إخفاء لافتات الخصوصية</translation>
    </message>
    <message>
        <source>Removes text-based privacy banners and the frames of blocked banners.</source>
        <translation>يزيل لافتات الخصوصية النصية وإطارات اللافتات المحظورة.</translation>
    </message>
    <message>
        <source>Block SVG</source>
        <translation>حظر SVG</translation>
    </message>
    <message>
        <source>Prevents the loading of SVG. SVG stands for Scalable Vector Graphics.</source>
        <translation>يمنع تحميل SVG، وهي اختصار لرسومات المتجهات القابلة للتحجيم.</translation>
    </message>
    <message>
        <source>Block Images</source>
        <translation>حظر الصور</translation>
    </message>
    <message>
        <source>Prevents the loading of images.</source>
        <translation>يمنع تحميل الصور.</translation>
    </message>
    <message>
        <source>Block Media</source>
        <translation>حظر الوسائط</translation>
    </message>
    <message>
        <source>Prevents the loading of media such as videos and audios.</source>
        <translation>يمنع تحميل الوسائط مثل مقاطع الفيديو والصوت.</translation>
    </message>
    <message>
        <source>Block Scripts</source>
        <translation>حظر المخطوطات</translation>
    </message>
    <message>
        <source>Prevents the loading of scripts. Scripts provide functionality on webpages.</source>
        <translation>يمنع تحميل المخطوطات. توفر المخطوطات وظائف في صفحات الويب.</translation>
    </message>
    <message>
        <source>Block Style Sheets</source>
        <translation>حظر صفحات الأنماط</translation>
    </message>
    <message>
        <source>Prevents the loading of style sheets. Style sheets define the visual style of webpages.</source>
        <translation>يمنع تحميل صفحات الأنماط. تحدد صفحات الأنماط المظهر المرئي لصفحات الويب.</translation>
    </message>
    <message>
        <source>BLOCKER PROFILES</source>
        <translation>ملفات الحظر</translation>
    </message>
    <message>
        <source>Save a Copy…</source>
        <translation>حفظ نسخة…</translation>
    </message>
    <message>
        <source>Email…</source>
        <translation>بريد إلكتروني…</translation>
    </message>
    <message>
        <source>Duplicate Profile</source>
        <translation>تكرار الملف</translation>
    </message>
    <message>
        <source>Rename Profile</source>
        <translation>إعادة تسمية الملف</translation>
    </message>
    <message>
        <source>Rename Profile…</source>
        <translation>إعادة تسمية الملف…</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>نشط</translation>
    </message>
    <message>
        <source>Activate Profile</source>
        <translation>تفعيل الملف</translation>
    </message>
    <message>
        <source>Delete Profile</source>
        <translation>حذف الملف</translation>
    </message>
    <message>
        <source>Delete All Profiles</source>
        <translation>حذف كل الملفات</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the profile?</source>
        <translation>هل أنت متأكد أنك تريد حذف الملف؟</translation>
    </message>
    <message>
        <source>You will not be able to undo or restore the deleted profile.</source>
        <translation>لن تتمكن من التراجع عن حذف الملف أو استعادته.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete all profiles?</source>
        <translation>هل أنت متأكد أنك تريد حذف كل الملفات؟</translation>
    </message>
    <message>
        <source>All profiles will be deleted except the default and active profiles. You will not be able to undo or restore any of the deleted profiles.</source>
        <translation>ستُحذف كل الملفات ما عدا الملف الافتراضي والملف النشط. لن تتمكن من التراجع عن حذف أي من الملفات المحذوفة أو استعادتها.</translation>
    </message>
    <message>
        <source>Add a new profile</source>
        <translation>إضافة ملف جديد</translation>
    </message>
    <message>
        <source>Share the selected profile</source>
        <translation>مشاركة الملف المحدد</translation>
    </message>
    <message>
        <source>Adds a new profile</source>
        <translation>يضيف ملفاً جديداً</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>مشاركة</translation>
    </message>
    <message>
        <source>Shares the selected profile</source>
        <translation>يشارك الملف المحدد</translation>
    </message>
    <message>
        <source>Lists all profiles</source>
        <translation>يعرض كل الملفات</translation>
    </message>
    <message>
        <source>Import a file.</source>
        <translation>استيراد ملف.</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>الملفات الشخصية</translation>
    </message>
    <message>
        <source>Default Profile</source>
        <translation>الملف الافتراضي</translation>
    </message>
    <message>
        <source>New Profile</source>
        <translation>ملف جديد</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>استيراد</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>استيراد…</translation>
    </message>
    <message>
        <source>Add Examples</source>
        <translation>إضافة أمثلة</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>تصدير</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>تصدير…</translation>
    </message>
    <message>
        <source>Blocking is Off</source>
        <translation>الحظر متوقف</translation>
    </message>
    <message>
        <source>Please wait ...</source>
        <translation>يرجى الانتظار…</translation>
    </message>
    <message>
        <source>Rule Name</source>
        <translation>اسم القاعدة</translation>
    </message>
    <message>
        <source>URL Filter</source>
        <translation>فلتر الرابط</translation>
    </message>
    <message>
        <source>Contact Us</source>
        <translation>اتصل بنا</translation>
    </message>
    <message>
        <source>Rate Quillmere</source>
        <translation>قيّم Quillmere</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>الحالة</translation>
    </message>
    <message>
        <source>Webpage</source>
        <translation>صفحة الويب</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>الموقع</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>الملف الشخصي</translation>
    </message>
    <message>
        <source>App</source>
        <translation>التطبيق</translation>
    </message>
    <message>
        <source>Block and Hide Visually</source>
        <translation>الحظر والإخفاء بصرياً</translation>
    </message>
    <message>
        <source>Block Website</source>
        <translation>حظر الموقع</translation>
    </message>
    <message>
        <source>Secure Website</source>
        <translation>تأمين الموقع</translation>
    </message>
    <message>
        <source>Allow Website</source>
        <translation>إستثناء الموقع</translation>
    </message>
    <message>
        <source>Block %@</source>
        <translation>حظر %@</translation>
    </message>
    <message>
        <source>Secure %@</source>
        <translation>تأمين %@</translation>
    </message>
    <message>
        <source>Allow %@</source>
        <translation>إستثناء %@</translation>
    </message>
    <message>
        <source>Active Profile</source>
        <translation>الملف النشط</translation>
    </message>
    <message>
        <source>Open Quillmere</source>
        <translation>فتح Quillmere</translation>
    </message>
    <message>
        <source>Quillmere Toolbar Button</source>
        <translation>زر Quillmere في شريط الأدوات</translation>
    </message>
    <message>
        <source>Turn Off Content Blocking</source>
        <translation>إيقاف حظر المحتوى</translation>
    </message>
    <message>
        <source>Turn On Content Blocking</source>
        <translation>تشغيل حظر المحتوى</translation>
    </message>
    <message>
        <source>Turn Off Blocking Badge</source>
        <translation>إيقاف شارة الحظر</translation>
    </message>
    <message>
        <source>Turn On Blocking Badge</source>
        <translation>تشغيل شارة الحظر</translation>
    </message>
    <message>
        <source>Reloading ...</source>
        <translation>جارٍ إعادة التحميل…</translation>
    </message>
    <message>
        <source>Select the webpage elements that you want to block or hide.</source>
        <translation>اختر عناصر صفحة الويب التي تريد حظرها أو إخفاءها.</translation>
    </message>
    <message>
        <source>Change Active Profile</source>
        <translation>تغيير الملف النشط</translation>
    </message>
    <message>
        <source>Select a profile other than the currently active profile.</source>
        <translation>اختر ملفاً غير الملف النشط حالياً.</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>تفعيل</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>تم</translation>
    </message>
    <message>
        <source>Blocker Not Enabled</source>
        <translation>ملحق الحظر غير مفعّل</translation>
    </message>
    <message>
        <source>Are you sure you want to block %@</source>
        <translation>هل أنت متأكد أنك تريد حظر %@</translation>
    </message>
    <message>
        <source>Are you sure you want to secure %@</source>
        <translation>هل أنت متأكد أنك تريد تأمين %@</translation>
    </message>
    <message>
        <source>Are you sure you want to allow %@</source>
        <translation>هل أنت متأكد أنك تريد إستثناء %@</translation>
    </message>
    <message>
        <source>?</source>
        <translation>؟</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>حظر</translation>
    </message>
    <message>
        <source>Secure</source>
        <translation>تأمين</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>إستثناء</translation>
    </message>
    <message>
        <source>Requires Safari 13</source>
        <translation>يتطلب Safari 13</translation>
    </message>
    <message>
        <source>This feature is only available in Safari 13 or above.</source>
        <translation>هذه الميزة متاحة فقط في Safari 13 أو أحدث.</translation>
    </message>
    <message>
        <source>Action Failed</source>
        <translation>فشل الإجراء</translation>
    </message>
    <message>
        <source>The change could not be made. Please try again.</source>
        <translation>تعذّر إجراء التغيير. يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>No Custom Rules</source>
        <translation>لا توجد قواعد مخصصة</translation>
    </message>
    <message>
        <source>Searching ...</source>
        <translation>جارٍ البحث ...</translation>
    </message>
    <message>
        <source>No Results</source>
        <translation>لا توجد نتائج</translation>
    </message>
    <message>
        <source>Custom rules</source>
        <translation>القواعد المخصصة</translation>
    </message>
    <message>
        <source>Lists all custom rules</source>
        <translation>يعرض كل القواعد المخصصة</translation>
    </message>
    <message>
        <source>Search custom rules</source>
        <translation>ابحث في القواعد المخصصة</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>بحث</translation>
    </message>
    <message>
        <source>Message.</source>
        <translation>رسالة.</translation>
    </message>
    <message>
        <source>Add a new custom rule using the + button below</source>
        <translation>أضف قاعدة مخصصة جديدة باستخدام الزر + في الأسفل</translation>
    </message>
    <message>
        <source>Quillmere</source>
        <translation>Quillmere</translation>
    </message>
    <message>
        <source>PROFILE SETTINGS</source>
        <translation>إعدادات الملف الشخصي</translation>
    </message>
    <message>
        <source>Reloading...</source>
        <translation>جارٍ إعادة التحميل…</translation>
    </message>
    <message>
        <source>The custom-rule editor is not available yet.</source>
        <translation>محرر القواعد المخصصة غير متاح بعد.</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>تعطيل</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>تمكين</translation>
    </message>
    <message>
        <source>Disables block ads</source>
        <translation>يعطّل حظر الإعلانات</translation>
    </message>
    <message>
        <source>Enables block ads</source>
        <translation>يمكّن حظر الإعلانات</translation>
    </message>
    <message>
        <source>Disables hide ads</source>
        <translation>يعطّل إخفاء الإعلانات</translation>
    </message>
    <message>
        <source>Enables hide ads</source>
        <translation>يمكّن إخفاء الإعلانات</translation>
    </message>
    <message>
        <source>Disables block tracking</source>
        <translation>يعطّل حظر التتبع</translation>
    </message>
    <message>
        <source>Enables block tracking</source>
        <translation>يمكّن حظر التتبع</translation>
    </message>
    <message>
        <source>Disables block buttons and widgets</source>
        <translation>يعطّل حظر الأزرار والأدوات</translation>
    </message>
    <message>
        <source>Enables block buttons and widgets</source>
        <translation>يمكّن حظر الأزرار والأدوات</translation>
    </message>
    <message>
        <source>Disables hide buttons and widgets</source>
        <translation>يعطّل إخفاء الأزرار والأدوات</translation>
    </message>
    <message>
        <source>Enables hide buttons and widgets</source>
        <translation>يمكّن إخفاء الأزرار والأدوات</translation>
    </message>
    <message>
        <source>Disables block privacy banners</source>
        <translation>يعطّل حظر لافتات الخصوصية</translation>
    </message>
    <message>
        <source>Enables block privacy banners</source>
        <translation>يمكّن حظر لافتات الخصوصية</translation>
    </message>
    <message>
        <source>Disables hide privacy banners</source>
        <translation>يعطّل إخفاء لافتات الخصوصية</translation>
    </message>
    <message>
        <source>Enables hide privacy banners</source>
        <translation>يمكّن إخفاء لافتات الخصوصية</translation>
    </message>
    <message>
        <source>Disables block SVGs</source>
        <translation>يعطّل حظر ملفات SVG</translation>
    </message>
    <message>
        <source>Enables block SVGs</source>
        <translation>يمكّن حظر ملفات SVG</translation>
    </message>
    <message>
        <source>Disables block images</source>
        <translation>يعطّل حظر الصور</translation>
    </message>
    <message>
        <source>Enables block images</source>
        <translation>يمكّن حظر الصور</translation>
    </message>
    <message>
        <source>Diables block media</source>
        <translation>يعطّل حظر الوسائط</translation>
    </message>
    <message>
        <source>Enables block media</source>
        <translation>يمكّن حظر الوسائط</translation>
    </message>
    <message>
        <source>Disables block scripts</source>
        <translation>يعطّل حظر السكربتات</translation>
    </message>
    <message>
        <source>Enables block scripts</source>
        <translation>يمكّن حظر السكربتات</translation>
    </message>
    <message>
        <source>Disables block style sheets</source>
        <translation>يعطّل حظر أوراق الأنماط</translation>
    </message>
    <message>
        <source>Enables block style sheets</source>
        <translation>يمكّن حظر أوراق الأنماط</translation>
    </message>
    <message>
        <source>iCloud account changed.</source>
        <translation>تم تغيير حساب iCloud.</translation>
    </message>
    <message>
        <source>Your iCloud account has changed. Please re-enable iCloud Sync if you want to use it with the new account.</source>
        <translation>تم تغيير حساب iCloud الخاص بك. يرجى إعادة تمكين مزامنة iCloud إذا أردت استخدامها مع الحساب الجديد.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ملف</translation>
    </message>
    <message>
        <source>View</source>
        <translation>عرض</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>مساعدة</translation>
    </message>
    <message>
        <source>Quit Quillmere</source>
        <translation>إنهاء Quillmere</translation>
    </message>
    <message>
        <source>Frequently Asked Questions</source>
        <translation>الأسئلة الشائعة</translation>
    </message>
    <message>
        <source>User Guide</source>
        <translation>دليل المستخدم</translation>
    </message>
    <message>
        <source>Version History</source>
        <translation>سجل الإصدارات</translation>
    </message>
    <message>
        <source>Are you sure you want to import the custom rules?</source>
        <translation>هل أنت متأكد أنك تريد استيراد القواعد المخصصة؟</translation>
    </message>
    <message>
        <source>Are you sure you want to import the profile?</source>
        <translation>هل أنت متأكد أنك تريد استيراد الملف الشخصي؟</translation>
    </message>
    <message>
        <source>The file could not be imported.</source>
        <translation>تعذّر استيراد الملف.</translation>
    </message>
    <message>
        <source>The file is not a valid Quillmere file.</source>
        <translation>الملف ليس ملف Quillmere صالحًا.</translation>
    </message>
    <message>
        <source>The file you are trying to import is not a valid Quillmere file. Please verify that it&apos;s a Quillmere file and try again.</source>
        <translation>الملف الذي تحاول استيراده ليس ملف Quillmere صالحًا. يرجى التأكد من أنه ملف Quillmere والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>The imported data will be added as a new profile.</source>
        <translation>ستُضاف البيانات المستوردة كملف شخصي جديد.</translation>
    </message>
    <message>
        <source>The imported data will be added to the selected profile.</source>
        <translation>ستُضاف البيانات المستوردة إلى الملف الشخصي المحدد.</translation>
    </message>
    <message>
        <source>The profile no longer exists.</source>
        <translation>لم يعد الملف الشخصي موجودًا.</translation>
    </message>
    <message>
        <source>Resource Types</source>
        <translation>أنواع الموارد</translation>
    </message>
    <message>
        <source>Load Types</source>
        <translation>أنواع التحميل</translation>
    </message>
    <message>
        <source>Applies To</source>
        <translation>ينطبق على</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>تعديل</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>الاسم</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>إضافة</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Subdomains</source>
        <translation>النطاقات الفرعية</translation>
    </message>
    <message>
        <source>Subdomains excluded</source>
        <translation>لا يتضمن النطاقات الفرعية</translation>
    </message>
    <message>
        <source>Subdomains included</source>
        <translation>يتضمن النطاقات الفرعية</translation>
    </message>
    <message>
        <source>URL contains the filter</source>
        <translation>الرابط يحتوي على المرشح</translation>
    </message>
    <message>
        <source>URL starts with the filter</source>
        <translation>الرابط يبدأ بالمرشح</translation>
    </message>
    <message>
        <source>URL ends with the filter</source>
        <translation>الرابط ينتهي بالمرشح</translation>
    </message>
    <message>
        <source>The specified websites</source>
        <translation>المواقع المحددة</translation>
    </message>
    <message>
        <source>All websites except the specified websites</source>
        <translation>كل المواقع باستثناء المواقع المحددة</translation>
    </message>
    <message>
        <source>Include subdomains</source>
        <translation>تضمين النطاقات الفرعية</translation>
    </message>
    <message>
        <source>Exact websites only</source>
        <translation>المواقع المطابقة فقط</translation>
    </message>
    <message>
        <source>Document, Font, Image, Media, Pop-up, Raw, Script, Style Sheet, and SVG</source>
        <translation>مستند، خط، صورة، وسائط، نافذة منبثقة، بيانات خام، نص برمجي، ورقة أنماط، و SVG</translation>
    </message>
    <message>
        <source>First and Third Parties</source>
        <translation>الطرف الأول والطرف الثالث</translation>
    </message>
    <message>
        <source> and </source>
        <translation> و </translation>
    </message>
    <message>
        <source>, and </source>
        <translation>، و </translation>
    </message>
    <message>
        <source>Regular Expression and Case Sensitive</source>
        <translation>تعبير نمطي وحساس لحالة الأحرف</translation>
    </message>
    <message>
        <source>Edit Domain</source>
        <translation>تعديل النطاق</translation>
    </message>
    <message>
        <source>Delete Domain</source>
        <translation>حذف النطاق</translation>
    </message>
    <message>
        <source>Delete Domains</source>
        <translation>حذف النطاقات</translation>
    </message>
    <message>
        <source>Import websites.</source>
        <translation>استيراد المواقع.</translation>
    </message>
    <message>
        <source>The browser can't use this rule.</source>
        <translation>لا يستطيع المتصفح استخدام هذه القاعدة.</translation>
    </message>
    <message>
        <source>The filter can't be empty.</source>
        <translation>لا يمكن أن يكون المرشح فارغاً.</translation>
    </message>
    <message>
        <source>The filter can't have spaces.</source>
        <translation>لا يمكن أن يحتوي المرشح على مسافات.</translation>
    </message>
    <message>
        <source>Set the filter format to regular expression.</source>
        <translation>اضبط صيغة المرشح على تعبير نمطي.</translation>
    </message>
    <message>
        <source>The filter can't have non-ASCII characters.</source>
        <translation>لا يمكن أن يحتوي المرشح على أحرف غير ASCII.</translation>
    </message>
    <message>
        <source>The pipe symbol is not allowed.</source>
        <translation>رمز الخط العمودي غير مسموح.</translation>
    </message>
    <message>
        <source>The regular expression is incorrect.</source>
        <translation>التعبير النمطي غير صحيح.</translation>
    </message>
    <message>
        <source>The selector can't have non-ASCII characters.</source>
        <translation>لا يمكن أن يحتوي المحدد على أحرف غير ASCII.</translation>
    </message>
    <message>
        <source>The domain name is invalid.</source>
        <translation>اسم النطاق غير صالح.</translation>
    </message>
    <message>
        <source>The domain name exists.</source>
        <translation>اسم النطاق موجود.</translation>
    </message>
    <message>
        <source>Contains the filter</source>
        <translation>يحتوي على المرشح</translation>
    </message>
    <message>
        <source>Starts with the filter</source>
        <translation>يبدأ بالمرشح</translation>
    </message>
    <message>
        <source>Ends with the filter</source>
        <translation>ينتهي بالمرشح</translation>
    </message>
    <message>
        <source>Matches the filter</source>
        <translation>يطابق المرشح</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>التفضيلات</translation>
    </message>
    <message>
        <source>General</source>
        <translation>عام</translation>
    </message>
    <message>
        <source>iCloud Sync</source>
        <translation>مزامنة iCloud</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>الإضافات</translation>
    </message>
    <message>
        <source>Built-in Rules</source>
        <translation>القواعد المدمجة</translation>
    </message>
    <message>
        <source>Profile at start:</source>
        <translation>الملف عند البدء:</translation>
    </message>
    <message>
        <source>Sidebar:</source>
        <translation>الشريط الجانبي:</translation>
    </message>
    <message>
        <source>Import:</source>
        <translation>الاستيراد:</translation>
    </message>
    <message>
        <source>Custom rules:</source>
        <translation>القواعد المخصصة:</translation>
    </message>
    <message>
        <source>Last Selected Profile</source>
        <translation>آخر ملف محدد</translation>
    </message>
    <message>
        <source>First Profile</source>
        <translation>الملف الأول</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>فاتح</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>داكن</translation>
    </message>
    <message>
        <source>Keep the names of imported custom rules</source>
        <translation>الإبقاء على أسماء القواعد المخصصة المستوردة</translation>
    </message>
    <message>
        <source>Show the help button in the custom-rule form</source>
        <translation>إظهار زر المساعدة في نموذج القاعدة المخصصة</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>تعبير نمطي</translation>
    </message>
    <message>
        <source>Case sensitive</source>
        <translation>حساس لحالة الأحرف</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>الصيغة</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>الرابط</translation>
    </message>
    <message>
        <source>New URL filters:</source>
        <translation>مرشحات الروابط الجديدة:</translation>
    </message>
    <message>
        <source>New websites:</source>
        <translation>المواقع الجديدة:</translation>
    </message>
    <message>
        <source>Sync profiles and custom rules with iCloud</source>
        <translation>مزامنة الملفات والقواعد المخصصة مع iCloud</translation>
    </message>
    <message>
        <source>iCloud:</source>
        <translation>iCloud:</translation>
    </message>
    <message>
        <source>Your profiles and custom rules stay the same on every computer signed into your iCloud account.</source>
        <translation>تبقى ملفاتك وقواعدك المخصصة متطابقة على كل حاسوب مسجل الدخول إلى حساب iCloud الخاص بك.</translation>
    </message>
    <message>
        <source>An Internet connection is required.</source>
        <translation>يلزم اتصال بالإنترنت.</translation>
    </message>
    <message>
        <source>You are not connected to the Internet. Please check your connection and try again.</source>
        <translation>أنت غير متصل بالإنترنت. يرجى التحقق من الاتصال والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>iCloud is not available.</source>
        <translation>خدمة iCloud غير متاحة.</translation>
    </message>
    <message>
        <source>An iCloud account is required for using iCloud Sync. If you have an account then please make sure that you are signed into iCloud.</source>
        <translation>يلزم حساب iCloud لاستخدام مزامنة iCloud. إن كان لديك حساب فيرجى التأكد من تسجيل الدخول إلى iCloud.</translation>
    </message>
    <message>
        <source>iCloud can't be reached at this time. Please check your connection or try again later.</source>
        <translation>تعذر الوصول إلى iCloud حالياً. يرجى التحقق من الاتصال أو المحاولة لاحقاً.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
    <message>
        <source>Quillmere's blocker extension is enabled</source>
        <translation>إضافة الحجب في Quillmere مفعّلة</translation>
    </message>
    <message>
        <source>Quillmere's blocker extension is not enabled</source>
        <translation>إضافة الحجب في Quillmere غير مفعّلة</translation>
    </message>
    <message>
        <source>Quillmere's toolbar extension is enabled</source>
        <translation>إضافة شريط الأدوات في Quillmere مفعّلة</translation>
    </message>
    <message>
        <source>Quillmere's toolbar extension is not enabled</source>
        <translation>إضافة شريط الأدوات في Quillmere غير مفعّلة</translation>
    </message>
    <message>
        <source>Turn the extensions on in the browser's settings for Quillmere to block content and to show its toolbar button.</source>
        <translation>فعّل الإضافات في إعدادات المتصفح ليحجب Quillmere المحتوى ويظهر زره في شريط الأدوات.</translation>
    </message>
    <message>
        <source>Besides English, block ads with the rules of these languages:</source>
        <translation>إلى جانب الإنجليزية، احجب الإعلانات بقواعد هذه اللغات:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>إعادة تعيين</translation>
    </message>
    <message>
        <source>Feature Not Available</source>
        <translation>الميزة غير متاحة</translation>
    </message>
    <message>
        <source>This feature is available on macOS 11.5 or above.</source>
        <translation>هذه الميزة متاحة على macOS 11.5 أو أحدث.</translation>
    </message>
    <message>
        <source>Arabic</source>
        <translation>العربية</translation>
    </message>
    <message>
        <source>Bulgarian</source>
        <translation>البلغارية</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>الصينية</translation>
    </message>
    <message>
        <source>Czech</source>
        <translation>التشيكية</translation>
    </message>
    <message>
        <source>Dutch</source>
        <translation>الهولندية</translation>
    </message>
    <message>
        <source>French</source>
        <translation>الفرنسية</translation>
    </message>
    <message>
        <source>German</source>
        <translation>الألمانية</translation>
    </message>
    <message>
        <source>Hebrew</source>
        <translation>العبرية</translation>
    </message>
    <message>
        <source>Hindi</source>
        <translation>الهندية</translation>
    </message>
    <message>
        <source>Indonesian</source>
        <translation>الإندونيسية</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>الإيطالية</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>اليابانية</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>الكورية</translation>
    </message>
    <message>
        <source>Latvian</source>
        <translation>اللاتفية</translation>
    </message>
    <message>
        <source>Polish</source>
        <translation>البولندية</translation>
    </message>
    <message>
        <source>Portuguese</source>
        <translation>البرتغالية</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>الإسبانية</translation>
    </message>
    <message>
        <source>Slovak</source>
        <translation>السلوفاكية</translation>
    </message>
    <message>
        <source>Swedish</source>
        <translation>السويدية</translation>
    </message>
    <message>
        <source>Turkish</source>
        <translation>التركية</translation>
    </message>
    <message>
        <source>Vietnamese</source>
        <translation>الفيتنامية</translation>
    </message>
    <message>
        <source>About</source>
        <translation>حول</translation>
    </message>
    <message>
        <source>About Quillmere</source>
        <translation>حول Quillmere</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>التفضيلات…</translation>
    </message>
    <message>
        <source>Version %@</source>
        <translation>الإصدار %@</translation>
    </message>
    <message>
        <source>© %1 %2. All rights reserved.</source>
        <translation>© %1 %2. جميع الحقوق محفوظة.</translation>
    </message>
    <message>
        <source>Rate on the App Store</source>
        <translation>قيّم التطبيق في App Store</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>اتصل بنا</translation>
    </message>
    <message>
        <source>%@ Duplicate</source>
        <translation>%@ نسخة</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected custom rules?</source>
        <translation>هل أنت متأكد من أنك تريد حذف القواعد المخصصة المحددة؟</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>نسخ</translation>
    </message>
    <message>
        <source>Delete Custom Rule</source>
        <translation>حذف القاعدة المخصصة</translation>
    </message>
    <message>
        <source>Delete Custom Rules</source>
        <translation>حذف القواعد المخصصة</translation>
    </message>
    <message>
        <source>Disable Custom Rule</source>
        <translation>تعطيل القاعدة المخصصة</translation>
    </message>
    <message>
        <source>Disable Custom Rules</source>
        <translation>تعطيل القواعد المخصصة</translation>
    </message>
    <message>
        <source>Duplicate Custom Rule</source>
        <translation>تكرار القاعدة المخصصة</translation>
    </message>
    <message>
        <source>Edit Custom Rule</source>
        <translation>تعديل القاعدة المخصصة</translation>
    </message>
    <message>
        <source>Enable Custom Rule</source>
        <translation>تفعيل القاعدة المخصصة</translation>
    </message>
    <message>
        <source>Enable Custom Rules</source>
        <translation>تفعيل القواعد المخصصة</translation>
    </message>
    <message>
        <source>Export Custom Rules…</source>
        <translation>تصدير القواعد المخصصة…</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>لصق</translation>
    </message>
    <message>
        <source>Too many custom rules.</source>
        <translation>عدد القواعد المخصصة كبير جداً.</translation>
    </message>
    <message>
        <source>You are trying to copy too many custom rules. Please reduce the number of custom rules you want to copy and try again.</source>
        <translation>أنت تحاول نسخ عدد كبير جداً من القواعد المخصصة. يرجى تقليل عدد القواعد المخصصة التي تريد نسخها ثم المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>You will not be able to undo or restore any of the deleted custom rules.</source>
        <translation>لن تتمكن من التراجع عن حذف أي من القواعد المخصصة المحذوفة أو استعادتها.</translation>
    </message>
    <message>
        <source>Add a new custom rule</source>
        <translation>إضافة قاعدة مخصصة جديدة</translation>
    </message>
    <message>
        <source>Adds a new custom rule</source>
        <translation>يضيف قاعدة مخصصة جديدة</translation>
    </message>
    <message>
        <source>Edit the selected custom rule</source>
        <translation>تعديل القاعدة المخصصة المحددة</translation>
    </message>
    <message>
        <source>Edits the selected custom rule</source>
        <translation>يعدّل القاعدة المخصصة المحددة</translation>
    </message>
    <message>
        <source>Share the selected custom rule</source>
        <translation>مشاركة القاعدة المخصصة المحددة</translation>
    </message>
    <message>
        <source>Shares the selected custom rule</source>
        <translation>يشارك القاعدة المخصصة المحددة</translation>
    </message>
    <message>
        <source>Show filter details</source>
        <translation>إظهار تفاصيل المرشح</translation>
    </message>
    <message>
        <source>Shows filter details</source>
        <translation>يُظهر تفاصيل المرشح</translation>
    </message>
    <message>
        <source>Add a website</source>
        <translation>إضافة موقع</translation>
    </message>
    <message>
        <source>Delete selected website</source>
        <translation>حذف الموقع المحدد</translation>
    </message>
    <message>
        <source>Deletes the selected website</source>
        <translation>يحذف الموقع المحدد</translation>
    </message>
    <message>
        <source>The custom rule type requires Safari 10.</source>
        <translation>يتطلب نوع القاعدة المخصصة Safari 10.</translation>
    </message>
    <message>
        <source>The custom rule type is only available in Safari 10. You can create the custom rule if you have Safari 10 installed.</source>
        <translation>نوع القاعدة المخصصة متاح في Safari 10 فقط. يمكنك إنشاء القاعدة المخصصة إذا كان Safari 10 مثبّتاً.</translation>
    </message>
    <message>
        <source>The file could not be saved.</source>
        <translation>تعذّر حفظ الملف.</translation>
    </message>
    <message>
        <source>The mail could not be written.</source>
        <translation>تعذّرت كتابة الرسالة.</translation>
    </message>
    <message>
        <source>One rule the browser can't use was added turned off: %@</source>
        <translation>أُضيفت قاعدة واحدة لا يستطيع المتصفح استخدامها وهي معطّلة: %@</translation>
    </message>
    <message>
        <source>%ld rules the browser can't use were added turned off: %@</source>
        <translation>أُضيفت %ld قواعد لا يستطيع المتصفح استخدامها وهي معطّلة: %@</translation>
    </message>
    <message>
        <source>One rule of the file could not be read and was not imported.</source>
        <translation>تعذّرت قراءة قاعدة واحدة من الملف فلم تُستورد.</translation>
    </message>
    <message>
        <source>%ld rules of the file could not be read and were not imported.</source>
        <translation>تعذّرت قراءة %ld قواعد من الملف فلم تُستورد.</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>مسح البحث</translation>
    </message>
    <message>
        <source>Open the blocker extension&apos;s settings</source>
        <translation>فتح إعدادات إضافة الحظر</translation>
    </message>
    <message>
        <source>Open the toolbar extension&apos;s settings</source>
        <translation>فتح إعدادات إضافة شريط الأدوات</translation>
    </message>
</context>
</TS>
