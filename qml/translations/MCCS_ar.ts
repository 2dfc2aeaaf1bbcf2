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
