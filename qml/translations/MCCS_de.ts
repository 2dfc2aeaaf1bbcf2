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
    <name>MDialogController</name>
    <message>
        <source>Invalid file format</source>
        <translation>Ungültiges Dateiformat</translation>
    </message>
    <message>
        <source>The selected application file is not executable.
Please choose a file with an EXE extension (.exe).</source>
        <translation>Die gewählte Anwendungsdatei ist nicht ausführbar.
Bitte wählen Sie eine Datei mit der Endung EXE (.exe).</translation>
    </message>
    <message>
        <source>The application is in your Application Sync list already.
Please check the list to make adjustments.</source>
        <translation>Die Anwendung steht bereits in Ihrer Liste der Anwendungssynchronisation.
Bitte nehmen Sie Änderungen in der Liste vor.</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>Wird geprüft...</translation>
    </message>
    <message>
        <source>Monitor not found</source>
        <translation>Monitor nicht gefunden</translation>
    </message>
    <message>
        <source>Make sure a supported monitor is well-connected and powered on.</source>
        <translation>Stellen Sie sicher, dass ein unterstützter Monitor richtig angeschlossen und eingeschaltet ist.</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Please Wait</source>
        <translation>Bitte warten</translation>
    </message>
    <message>
        <source>Please wait as this may take a few seconds...</source>
        <translation>Bitte warten, dies kann einige Sekunden dauern...</translation>
    </message>
    <message>
        <source>Import the monitor settings on [Gamer %1]</source>
        <translation>Monitoreinstellungen in [Gamer %1] importieren</translation>
    </message>
    <message>
        <source>The monitor might go black for a few seconds while loading, please wait...</source>
        <translation>Der Bildschirm kann beim Laden einige Sekunden schwarz werden, bitte warten...</translation>
    </message>
    <message>
        <source>Don&apos;t show this again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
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
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Nicht jetzt</translation>
    </message>
    <message>
        <source>Update Failed</source>
        <translation>Update fehlgeschlagen</translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation>Fehlercode: %1</translation>
    </message>
    <message>
        <source>Please contact us at </source>
        <translation>Bitte kontaktieren Sie uns unter </translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>The application will restart automatically after the update.</source>
        <translation>Die Anwendung wird nach dem Update automatisch neu gestartet.</translation>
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
        <source>Network error</source>
        <translation>Netzwerkfehler</translation>
    </message>
    <message>
        <source>Network is not connected. Please connect and try again.</source>
        <translation>Keine Netzwerkverbindung. Bitte verbinden Sie sich und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>The connection has timed out.
Please check the network status and download it again.</source>
        <translation>Die Verbindung hat das Zeitlimit überschritten.
Bitte prüfen Sie das Netzwerk und laden Sie erneut herunter.</translation>
    </message>
    <message>
        <source>Are you sure to remove the sync connection for this application and color mode?</source>
        <translation>Möchten Sie die Synchronisation dieser Anwendung mit dem Farbmodus wirklich entfernen?</translation>
    </message>
    <message>
        <source>Application Sync Disconnected</source>
        <translation>Anwendungssynchronisation getrennt</translation>
    </message>
    <message>
        <source>[%1] Application disconnected, please reconnect the application.</source>
        <translation>[%1] Anwendung getrennt, bitte verbinden Sie die Anwendung erneut.</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>The application will restart to apply new language</source>
        <translation>Die Anwendung wird neu gestartet, um die neue Sprache zu übernehmen</translation>
    </message>
    <message>
        <source>If you encounter any issues when using the software, please contact us through the official website&apos;s support service or social media. We are glad to help!</source>
        <translation>Wenn bei der Nutzung der Software Probleme auftreten, kontaktieren Sie uns über den Support der offiziellen Website oder die sozialen Medien. Wir helfen gern!</translation>
    </message>
    <message>
        <source>Export Logs</source>
        <translation>Protokolle exportieren</translation>
    </message>
    <message>
        <source>Contact Us</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Please save mccs file</source>
        <translation>Bitte mccs-Datei speichern</translation>
    </message>
    <message>
        <source>MCCS files (*.mccs)</source>
        <translation>MCCS-Dateien (*.mccs)</translation>
    </message>
    <message>
        <source>Please choose mccs file</source>
        <translation>Bitte mccs-Datei wählen</translation>
    </message>
    <message>
        <source>Please choose exe file</source>
        <translation>Bitte exe-Datei wählen</translation>
    </message>
    <message>
        <source>Exe files (*.exe)</source>
        <translation>Exe-Dateien (*.exe)</translation>
    </message>
    <message>
        <source>Please select path to save log file</source>
        <translation>Bitte Speicherort für die Protokolldatei wählen</translation>
    </message>
    <message>
        <source>Zip files (*.zip)</source>
        <translation>Zip-Dateien (*.zip)</translation>
    </message>
    <message>
        <source>Your application is up to date.</source>
        <translation>Ihre Anwendung ist auf dem neuesten Stand.</translation>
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
    <name>MExportPage</name>
    <message>
        <source>Type a file name</source>
        <translation>Dateinamen eingeben</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Export allows you to export the current display color settings as a profile and share settings with other users with compatible models. You can also save your profiles &quot;to go&quot; on a USB drive.</source>
        <translation>Mit Export speichern Sie die aktuellen Farbeinstellungen des Monitors als Profil und teilen sie mit anderen Nutzern kompatibler Modelle. Sie können Ihre Profile auch „für unterwegs“ auf einem USB-Stick speichern.</translation>
    </message>
</context>
<context>
    <name>MFileMenu</name>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>MImportMCCSConfirmDialog</name>
    <message>
        <source>Save Settings</source>
        <translation>Einstellungen speichern</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The color performance may vary due to different color specifications.</source>
        <translation>Die Farbdarstellung kann wegen anderer Farbspezifikationen abweichen.</translation>
    </message>
    <message>
        <source>The color performance may vary due to different color gamut.</source>
        <translation>Die Farbdarstellung kann wegen eines anderen Farbraums abweichen.</translation>
    </message>
    <message>
        <source>Do you want to overwrite the original [Gamer %1] settings?</source>
        <translation>Möchten Sie die bisherigen Einstellungen von [Gamer %1] überschreiben?</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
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
        <translation>Nicht unterstützt</translation>
    </message>
    <message>
        <source>Monitors</source>
        <translation>Monitore</translation>
    </message>
    <message>
        <source>Detect the monitors again</source>
        <translation>Monitore erneut erkennen</translation>
    </message>
    <message>
        <source>Connect the Orbdial controller</source>
        <translation>Orbdial-Controller verbinden</translation>
    </message>
    <message>
        <source>Gamer %1</source>
        <translation>Gamer %1</translation>
    </message>
    <message>
        <source>Select a file</source>
        <translation>Datei wählen</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>No imported settings</source>
        <translation>Keine importierten Einstellungen</translation>
    </message>
    <message>
        <source>Add a setting file</source>
        <translation>Einstellungsdatei hinzufügen</translation>
    </message>
    <message>
        <source>Where to get setting files</source>
        <translation>Wo es Einstellungsdateien gibt</translation>
    </message>
    <message>
        <source>https://www.example.invalid/prismlane/help</source>
        <translation>https://www.example.invalid/prismlane/help</translation>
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
        <source>Monitor not responding</source>
        <translation>Monitor antwortet nicht</translation>
    </message>
    <message>
        <source>The monitor stopped responding, so it was detected again. Please try once more.</source>
        <translation>Der Monitor hat nicht mehr geantwortet und wurde neu erkannt. Bitte versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation>Export fehlgeschlagen</translation>
    </message>
    <message>
        <source>The file could not be written:
%1</source>
        <translation>Die Datei konnte nicht geschrieben werden:
%1</translation>
    </message>
</context>
</TS>
