<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar_EG">
<context>
    <name>MAnnouncementDialog</name>
    <message>
        <source>Consent to Data Collection and Transfer</source>
        <translation>الموافقة على جمع البيانات ونقلها</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>أرفض</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>أوافق</translation>
    </message>
</context>
<context>
    <name>MCloseActionCheckDialog</name>
    <message>
        <source>When the PC starts up</source>
        <translation>عند تشغيل الكمبيوتر</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Autorun the Prismlane</source>
        <translation>تشغيل Prismlane تلقائيًا</translation>
    </message>
    <message>
        <source>Minimize and run the application in the background</source>
        <translation>تصغير التطبيق وتشغيله في الخلفية</translation>
    </message>
</context>
<context>
    <name>MEULADialog</name>
    <message>
        <source>End-User License Agreement (EULA) Software license terms</source>
        <translation>اتفاقية ترخيص المستخدم النهائي (EULA) - شروط ترخيص البرنامج</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>أرفض</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>أوافق</translation>
    </message>
    <message>
        <source>I have read the contents above and agree with the conditions and terms.</source>
        <translation>لقد قرأت المحتوى أعلاه وأوافق على الشروط والأحكام.</translation>
    </message>
</context>
<context>
    <name>MGameModeColorModeDialog</name>
    <message>
        <source>Select the Color Mode You Want</source>
        <translation>اختر وضع الألوان الذي تريده</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
</context>
<context>
    <name>MGameModeInstalledAppsDialog</name>
    <message>
        <source>Add Application Sync</source>
        <translation>إضافة مزامنة تطبيق</translation>
    </message>
    <message>
        <source>Game Applications</source>
        <translation>تطبيقات الألعاب</translation>
    </message>
    <message>
        <source>Other Applications</source>
        <translation>تطبيقات أخرى</translation>
    </message>
    <message>
        <source>More Applications</source>
        <translation>مزيد من التطبيقات</translation>
    </message>
</context>
<context>
    <name>MGameModePanel</name>
    <message>
        <source>Auto Game Mode</source>
        <translation>وضع الألعاب التلقائي</translation>
    </message>
    <message>
        <source>Game Mode Focused</source>
        <translation>التركيز على وضع الألعاب</translation>
    </message>
    <message>
        <source>The monitor will remain in the game color mode when the game app runs.</source>
        <translation>ستبقى الشاشة على وضع ألوان اللعبة أثناء تشغيل اللعبة.</translation>
    </message>
    <message>
        <source>Application Sync Settings</source>
        <translation>إعدادات مزامنة التطبيقات</translation>
    </message>
</context>
<context>
    <name>MGameModeSettingsDialog</name>
    <message>
        <source>Auto Game Mode Settings</source>
        <translation>إعدادات وضع الألعاب التلقائي</translation>
    </message>
    <message>
        <source>Game Mode Focused</source>
        <translation>التركيز على وضع الألعاب</translation>
    </message>
    <message>
        <source>The monitor will remain in the game color mode when the game app runs.</source>
        <translation>ستبقى الشاشة على وضع ألوان اللعبة أثناء تشغيل اللعبة.</translation>
    </message>
    <message>
        <source>Desktop Color Mode</source>
        <translation>وضع ألوان سطح المكتب</translation>
    </message>
</context>
<context>
    <name>MGameModeSettingsList</name>
    <message>
        <source>Game Applications Sync</source>
        <translation>مزامنة تطبيقات الألعاب</translation>
    </message>
    <message>
        <source>Other Applications Sync</source>
        <translation>مزامنة التطبيقات الأخرى</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>متوقف مؤقتًا</translation>
    </message>
    <message>
        <source>Click to add sync applications and color modes</source>
        <translation>انقر لإضافة تطبيقات للمزامنة وأوضاع ألوانها</translation>
    </message>
    <message>
        <source>Delete sync settings</source>
        <translation>حذف إعدادات المزامنة</translation>
    </message>
</context>
<context>
    <name>MSettingAnnouncementPage</name>
    <message>
        <source>Consent to Data Collection and Transfer</source>
        <translation>الموافقة على جمع البيانات ونقلها</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>أرفض</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>أوافق</translation>
    </message>
</context>
<context>
    <name>MSettingBasicPage</name>
    <message>
        <source>Update Notification</source>
        <translation>إشعار التحديث</translation>
    </message>
    <message>
        <source>Run the Application When My PC starts</source>
        <translation>تشغيل التطبيق عند بدء تشغيل الكمبيوتر</translation>
    </message>
    <message>
        <source>If you move the app, it will not run automatically at startup. Re-start the app again to activate autorun again.</source>
        <translation>إذا نقلت التطبيق فلن يعمل تلقائيًا عند بدء التشغيل. أعد تشغيل التطبيق لتفعيل التشغيل التلقائي من جديد.</translation>
    </message>
    <message>
        <source>Minimize and run the application in the background</source>
        <translation>تصغير التطبيق وتشغيله في الخلفية</translation>
    </message>
    <message>
        <source>Enable Auto Game Mode Function</source>
        <translation>تفعيل وظيفة وضع الألعاب التلقائي</translation>
    </message>
    <message>
        <source>Display Auto Game Mode Console</source>
        <translation>عرض لوحة وضع الألعاب التلقائي</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message>
        <source>Technical Support</source>
        <translation>الدعم الفني</translation>
    </message>
</context>
<context>
    <name>MSettingSoftwareUpdatePage</name>
    <message>
        <source>Check Update</source>
        <translation>التحقق من التحديث</translation>
    </message>
    <message>
        <source>Prismlane™: Share your KX monitor settings by sending them as a profile via our proprietary software. This software not only allows you to download KX monitor settings from others but also features the Auto Game Mode, which automatically switches color modes based on screen content. This saves you the hassle of manual setting adjustments. The software is free to download and does not require installation.</source>
        <translation>Prismlane™: شارك إعدادات شاشة KX بإرسالها كملف تعريف عبر برنامجنا الخاص. لا يتيح لك هذا البرنامج تنزيل إعدادات شاشات KX من الآخرين فحسب، بل يوفر أيضًا وضع الألعاب التلقائي الذي يبدّل أوضاع الألوان تلقائيًا حسب محتوى الشاشة، فيوفر عليك عناء ضبط الإعدادات يدويًا. البرنامج مجاني ولا يحتاج إلى تثبيت.</translation>
    </message>
    <message>
        <source>*Color consistency may vary due to native color variation between different models, and different units within the same model.</source>
        <translation>*قد يختلف ثبات الألوان بسبب التباين الطبيعي في الألوان بين الطرازات المختلفة وبين الوحدات المختلفة من الطراز نفسه.</translation>
    </message>
    <message>
        <source>*The Auto Game Mode feature may not be compatible with some applications or third-party gaming platforms due to differences in their startup and execution mechanisms.</source>
        <translation>*قد لا تتوافق ميزة وضع الألعاب التلقائي مع بعض التطبيقات أو منصات الألعاب الخارجية بسبب اختلاف آليات بدء التشغيل والتنفيذ فيها.</translation>
    </message>
    <message>
        <source>We want to share our profiles for different games with players. Torvik will continue to release display settings for new game titles. Stay tuned to our social media and official website!</source>
        <translation>نريد مشاركة ملفات التعريف الخاصة بنا لمختلف الألعاب مع اللاعبين. ستواصل Torvik إصدار إعدادات العرض لعناوين الألعاب الجديدة. تابعونا على وسائل التواصل الاجتماعي وموقعنا الرسمي!</translation>
    </message>
</context>
<context>
    <name>MSettingSupportListPage</name>
    <message>
        <source>series</source>
        <translation>سلسلة</translation>
    </message>
    <message>
        <source>*Auto Game Mode function only supports KX-X series models</source>
        <translation>*تدعم وظيفة وضع الألعاب التلقائي طرازات سلسلة KX-X فقط</translation>
    </message>
</context>
<context>
    <name>MSettingsWindow</name>
    <message>
        <source>Basic Settings</source>
        <translation>الإعدادات الأساسية</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>تحديث البرنامج</translation>
    </message>
    <message>
        <source>Announcements</source>
        <translation>الإعلانات</translation>
    </message>
    <message>
        <source>Support List</source>
        <translation>قائمة الدعم</translation>
    </message>
    <message>
        <source>User Manual</source>
        <translation>دليل المستخدم</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>الإعدادات</translation>
    </message>
</context>
<context>
    <name>MTitleBar</name>
    <message>
        <source>Prismlane</source>
        <translation>Prismlane</translation>
    </message>
</context>
<context>
    <name>MWelcomeScreen</name>
    <message>
        <source>Prismlane</source>
        <translation>Prismlane</translation>
    </message>
</context>
<context>
    <name>Monidesk</name>
    <message>
        <source>OFF</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>FPS1</source>
        <translation>FPS1</translation>
    </message>
    <message>
        <source>FPS2</source>
        <translation>FPS2</translation>
    </message>
    <message>
        <source>FPS3</source>
        <translation>FPS3</translation>
    </message>
    <message>
        <source>Gamer1</source>
        <translation>Gamer1</translation>
    </message>
    <message>
        <source>Gamer2</source>
        <translation>Gamer2</translation>
    </message>
    <message>
        <source>Gamer3</source>
        <translation>Gamer3</translation>
    </message>
    <message>
        <source>Movie</source>
        <translation>فيلم</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>قياسي</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Prismlane</source>
        <translation>Prismlane</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>خروج</translation>
    </message>
    <message>
        <source>Detecting the Models</source>
        <translation>جارٍ اكتشاف الطرازات</translation>
    </message>
    <message>
        <source>Please wait while detecting configuration.</source>
        <translation>يُرجى الانتظار أثناء اكتشاف الإعدادات.</translation>
    </message>
    <message>
        <source>[%1] mode is now available on Prismlane for the [%2].
Check out the [%3] mode on Torvik's official website</source>
        <translation>وضع [%1] متاح الآن في Prismlane لشاشة [%2].
اطّلع على وضع [%3] في موقع Torvik الرسمي</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>تحقق الآن</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>تحديث متوفر</translation>
    </message>
    <message>
        <source>A new version is available.
Would you like to update now?</source>
        <translation>يتوفر إصدار جديد.
هل تريد التحديث الآن؟</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>ليس الآن</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>The application will restart automatically after the update.</source>
        <translation>سيُعاد تشغيل التطبيق تلقائيًا بعد التحديث.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
</context>
</TS>
