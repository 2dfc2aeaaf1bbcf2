<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MAnnouncementDialog</name>
    <message>
        <source>Consent to Data Collection and Transfer</source>
        <translation>Einwilligung in die Datenerhebung und -übermittlung</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>Zustimmen</translation>
    </message>
</context>
<context>
    <name>MEULADialog</name>
    <message>
        <source>End-User License Agreement (EULA) Software license terms</source>
        <translation>Endbenutzer-Lizenzvertrag (EULA) – Lizenzbedingungen der Software</translation>
    </message>
    <message>
        <source>Disagree</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>Zustimmen</translation>
    </message>
    <message>
        <source>I have read the contents above and agree with the conditions and terms.</source>
        <translation>Ich habe den obigen Inhalt gelesen und stimme den Bedingungen und Bestimmungen zu.</translation>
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
        <translation>AUS</translation>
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
        <translation>Film</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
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
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Detecting the Models</source>
        <translation>Modelle werden erkannt</translation>
    </message>
    <message>
        <source>Please wait while detecting configuration.</source>
        <translation>Bitte warten, die Konfiguration wird erkannt.</translation>
    </message>
    <message>
        <source>[%1] mode is now available on Prismlane for the [%2].
Check out the [%3] mode on Torvik's official website</source>
        <translation>[%1]-Modus ist jetzt in Prismlane für den [%2] verfügbar.
Mehr zum [%3]-Modus auf der offiziellen Website von Torvik</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>Jetzt ansehen</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>Update verfügbar</translation>
    </message>
    <message>
        <source>A new version is available.
Would you like to update now?</source>
        <translation>Eine neue Version ist verfügbar.
Möchten Sie jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>The application will restart automatically after the update.</source>
        <translation>Die Anwendung startet nach dem Update automatisch neu.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
</TS>
