<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>MAnnouncementDialog</name>
    <message>
        <source>Consent to Data Collection and Transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Agree</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MEULADialog</name>
    <message>
        <source>End-User License Agreement (EULA) Software license terms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Agree</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I have read the contents above and agree with the conditions and terms.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MTitleBar</name>
    <message>
        <source>Prismlane</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MWelcomeScreen</name>
    <message>
        <source>Prismlane</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Monidesk</name>
    <message>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FPS1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FPS2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FPS3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gamer1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gamer2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gamer3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Movie</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Standard</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Prismlane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detecting the Models</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please wait while detecting configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[%1] mode is now available on Prismlane for the [%2].
Check out the [%3] mode on Torvik's official website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version is available.
Would you like to update now?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application will restart automatically after the update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
