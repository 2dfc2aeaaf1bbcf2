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
    <name>MImportPage</name>
    <message>
        <source>No imported settings</source>
        <translation>لا توجد إعدادات مستوردة</translation>
    </message>
    <message>
        <source>Add a setting file</source>
        <translation>إضافة ملف إعدادات</translation>
    </message>
    <message>
        <source>Where to get setting files</source>
        <translation>أين تجد ملفات الإعدادات</translation>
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
    <message>
        <source>Updates are not set up for this installation.</source>
        <translation>التحديثات غير مُعدّة لهذا التثبيت.</translation>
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
<context>
    <name>MDialogController</name>
    <message>
        <source>Invalid file format</source>
        <translation>تنسيق ملف غير صالح</translation>
    </message>
    <message>
        <source>The selected application file is not executable.
Please choose a file with an EXE extension (.exe).</source>
        <translation>ملف التطبيق المحدد غير قابل للتشغيل.
يرجى اختيار ملف بامتداد EXE ‏(.exe).</translation>
    </message>
    <message>
        <source>The application is in your Application Sync list already.
Please check the list to make adjustments.</source>
        <translation>التطبيق موجود بالفعل في قائمة مزامنة التطبيقات.
يرجى مراجعة القائمة لإجراء التعديلات.</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>جارٍ التحقق...</translation>
    </message>
    <message>
        <source>Monitor not found</source>
        <translation>لم يتم العثور على الشاشة</translation>
    </message>
    <message>
        <source>Make sure a supported monitor is well-connected and powered on.</source>
        <translation>تأكد من توصيل شاشة مدعومة بشكل صحيح وتشغيلها.</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>حاول مرة أخرى</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>معلومات</translation>
    </message>
    <message>
        <source>Please Wait</source>
        <translation>يرجى الانتظار</translation>
    </message>
    <message>
        <source>Please wait as this may take a few seconds...</source>
        <translation>يرجى الانتظار فقد يستغرق ذلك بضع ثوانٍ...</translation>
    </message>
    <message>
        <source>Import the monitor settings on [Gamer %1]</source>
        <translation>استيراد إعدادات الشاشة إلى [Gamer %1]</translation>
    </message>
    <message>
        <source>The monitor might go black for a few seconds while loading, please wait...</source>
        <translation>قد تصبح الشاشة سوداء لبضع ثوانٍ أثناء التحميل، يرجى الانتظار...</translation>
    </message>
    <message>
        <source>Don't show this again</source>
        <translation>عدم الإظهار مرة أخرى</translation>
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
        <source>Update Available</source>
        <translation>يتوفر تحديث</translation>
    </message>
    <message>
        <source>A new version is available.
Would you like to update now?</source>
        <translation>يتوفر إصدار جديد.
هل تريد التحديث الآن؟</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>ليس الآن</translation>
    </message>
    <message>
        <source>Update Failed</source>
        <translation>فشل التحديث</translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation>رمز الخطأ: %1</translation>
    </message>
    <message>
        <source>Please contact us at </source>
        <translation>يرجى التواصل معنا على </translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>خروج</translation>
    </message>
    <message>
        <source>The application will restart automatically after the update.</source>
        <translation>سيُعاد تشغيل التطبيق تلقائيًا بعد التحديث.</translation>
    </message>
    <message>
        <source>Detecting the Models</source>
        <translation>جارٍ اكتشاف الطرازات</translation>
    </message>
    <message>
        <source>Please wait while detecting configuration.</source>
        <translation>يرجى الانتظار أثناء اكتشاف الإعدادات.</translation>
    </message>
    <message>
        <source>Network error</source>
        <translation>خطأ في الشبكة</translation>
    </message>
    <message>
        <source>Network is not connected. Please connect and try again.</source>
        <translation>الشبكة غير متصلة. يرجى الاتصال والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>The connection has timed out.
Please check the network status and download it again.</source>
        <translation>انتهت مهلة الاتصال.
يرجى التحقق من حالة الشبكة والتنزيل مرة أخرى.</translation>
    </message>
    <message>
        <source>Are you sure to remove the sync connection for this application and color mode?</source>
        <translation>هل تريد بالتأكيد إزالة مزامنة هذا التطبيق مع وضع الألوان؟</translation>
    </message>
    <message>
        <source>Application Sync Disconnected</source>
        <translation>انقطعت مزامنة التطبيق</translation>
    </message>
    <message>
        <source>[%1] Application disconnected, please reconnect the application.</source>
        <translation>[%1] انقطع اتصال التطبيق، يرجى إعادة توصيل التطبيق.</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>إعادة التوصيل</translation>
    </message>
    <message>
        <source>The application will restart to apply new language</source>
        <translation>سيُعاد تشغيل التطبيق لتطبيق اللغة الجديدة</translation>
    </message>
    <message>
        <source>If you encounter any issues when using the software, please contact us through the official website's support service or social media. We are glad to help!</source>
        <translation>إذا واجهت أي مشكلة أثناء استخدام البرنامج، يرجى التواصل معنا عبر خدمة الدعم في الموقع الرسمي أو وسائل التواصل الاجتماعي. يسعدنا تقديم المساعدة!</translation>
    </message>
    <message>
        <source>Export Logs</source>
        <translation>تصدير السجلات</translation>
    </message>
    <message>
        <source>Contact Us</source>
        <translation>اتصل بنا</translation>
    </message>
    <message>
        <source>Please save mccs file</source>
        <translation>يرجى حفظ ملف mccs</translation>
    </message>
    <message>
        <source>MCCS files (*.mccs)</source>
        <translation>ملفات MCCS ‏(*.mccs)</translation>
    </message>
    <message>
        <source>Please choose mccs file</source>
        <translation>يرجى اختيار ملف mccs</translation>
    </message>
    <message>
        <source>Please choose exe file</source>
        <translation>يرجى اختيار ملف exe</translation>
    </message>
    <message>
        <source>Exe files (*.exe)</source>
        <translation>ملفات Exe ‏(*.exe)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>كل الملفات ‏(*)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Please select path to save log file</source>
        <translation>يرجى اختيار مكان حفظ ملف السجل</translation>
    </message>
    <message>
        <source>Zip files (*.zip)</source>
        <translation>ملفات Zip ‏(*.zip)</translation>
    </message>
    <message>
        <source>Your application is up to date.</source>
        <translation>تطبيقك محدّث.</translation>
    </message>
</context>
<context>
    <name>MExportPage</name>
    <message>
        <source>Type a file name</source>
        <translation>اكتب اسم الملف</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>تصدير</translation>
    </message>
    <message>
        <source>Export allows you to export the current display color settings as a profile and share settings with other users with compatible models. You can also save your profiles "to go" on a USB drive.</source>
        <translation>يتيح لك التصدير حفظ إعدادات ألوان الشاشة الحالية كملف تعريف ومشاركتها مع مستخدمين آخرين لديهم طرازات متوافقة. ويمكنك أيضًا حفظ ملفاتك على محرك USB لاستخدامها أينما كنت.</translation>
    </message>
</context>
<context>
    <name>MFileMenu</name>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
</context>
<context>
    <name>MImportMCCSConfirmDialog</name>
    <message>
        <source>Save Settings</source>
        <translation>حفظ الإعدادات</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>The color performance may vary due to different color specifications.</source>
        <translation>قد يختلف أداء الألوان بسبب اختلاف مواصفات الألوان.</translation>
    </message>
    <message>
        <source>The color performance may vary due to different color gamut.</source>
        <translation>قد يختلف أداء الألوان بسبب اختلاف نطاق الألوان.</translation>
    </message>
    <message>
        <source>Do you want to overwrite the original [Gamer %1] settings?</source>
        <translation>هل تريد استبدال إعدادات [Gamer %1] الأصلية؟</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>الشاشة</translation>
    </message>
    <message>
        <source>Orbdial</source>
        <translation>Orbdial</translation>
    </message>
</context>
<context>
    <name>MMainScreen</name>
    <message>
        <source>Not Support</source>
        <translation>غير مدعومة</translation>
    </message>
    <message>
        <source>Monitors</source>
        <translation>الشاشات</translation>
    </message>
    <message>
        <source>Detect the monitors again</source>
        <translation>اكتشاف الشاشات مرة أخرى</translation>
    </message>
    <message>
        <source>Connect the Orbdial controller</source>
        <translation>توصيل وحدة التحكم Orbdial</translation>
    </message>
    <message>
        <source>Gamer %1</source>
        <translation>Gamer %1</translation>
    </message>
    <message>
        <source>Select a file</source>
        <translation>اختر ملفًا</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>استيراد</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>تصدير</translation>
    </message>
</context>
<context>
    <name>MMonitorFlows</name>
    <message>
        <source>Monitor not responding</source>
        <translation>الشاشة لا تستجيب</translation>
    </message>
    <message>
        <source>The monitor stopped responding, so it was detected again. Please try once more.</source>
        <translation>توقفت الشاشة عن الاستجابة، فتم اكتشافها من جديد. يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>فشل التصدير</translation>
    </message>
    <message>
        <source>The file could not be written:
%1</source>
        <translation>تعذّرت كتابة الملف:
%1</translation>
    </message>
    <message>
        <source>Mode :</source>
        <translation>الوضع:</translation>
    </message>
</context>
</TS>
