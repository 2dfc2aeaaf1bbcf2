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
</context>
</TS>
