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
    <name>MCloseActionCheckDialog</name>
    <message>
        <source>When the PC starts up</source>
        <translation>Beim Start des PCs</translation>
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
        <source>Autorun the Prismlane</source>
        <translation>Prismlane automatisch starten</translation>
    </message>
    <message>
        <source>Minimize and run the application in the background</source>
        <translation>Minimieren und die Anwendung im Hintergrund ausführen</translation>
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
    <name>MGameModeColorModeDialog</name>
    <message>
        <source>Select the Color Mode You Want</source>
        <translation>Gewünschten Farbmodus wählen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>MGameModeInstalledAppsDialog</name>
    <message>
        <source>Add Application Sync</source>
        <translation>Anwendungssynchronisierung hinzufügen</translation>
    </message>
    <message>
        <source>Game Applications</source>
        <translation>Spiele</translation>
    </message>
    <message>
        <source>Other Applications</source>
        <translation>Andere Anwendungen</translation>
    </message>
    <message>
        <source>More Applications</source>
        <translation>Weitere Anwendungen</translation>
    </message>
</context>
<context>
    <name>MGameModePanel</name>
    <message>
        <source>Auto Game Mode</source>
        <translation>Automatischer Spielmodus</translation>
    </message>
    <message>
        <source>Game Mode Focused</source>
        <translation>Spielmodus fokussiert</translation>
    </message>
    <message>
        <source>The monitor will remain in the game color mode when the game app runs.</source>
        <translation>Der Monitor bleibt im Farbmodus des Spiels, solange das Spiel läuft.</translation>
    </message>
    <message>
        <source>Application Sync Settings</source>
        <translation>Einstellungen der Anwendungssynchronisierung</translation>
    </message>
</context>
<context>
    <name>MGameModeSettingsDialog</name>
    <message>
        <source>Auto Game Mode Settings</source>
        <translation>Einstellungen des automatischen Spielmodus</translation>
    </message>
    <message>
        <source>Game Mode Focused</source>
        <translation>Spielmodus fokussiert</translation>
    </message>
    <message>
        <source>The monitor will remain in the game color mode when the game app runs.</source>
        <translation>Der Monitor bleibt im Farbmodus des Spiels, solange das Spiel läuft.</translation>
    </message>
    <message>
        <source>Desktop Color Mode</source>
        <translation>Farbmodus des Desktops</translation>
    </message>
</context>
<context>
    <name>MGameModeSettingsList</name>
    <message>
        <source>Game Applications Sync</source>
        <translation>Synchronisierte Spiele</translation>
    </message>
    <message>
        <source>Other Applications Sync</source>
        <translation>Andere synchronisierte Anwendungen</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Click to add sync applications and color modes</source>
        <translation>Klicken, um Anwendungen mit Farbmodi zu verknüpfen</translation>
    </message>
    <message>
        <source>Delete sync settings</source>
        <translation>Synchronisierung löschen</translation>
    </message>
</context>
<context>
    <name>MImportPage</name>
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
</context>
<context>
    <name>MSettingAnnouncementPage</name>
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
    <name>MSettingBasicPage</name>
    <message>
        <source>Update Notification</source>
        <translation>Update-Benachrichtigung</translation>
    </message>
    <message>
        <source>Run the Application When My PC starts</source>
        <translation>Anwendung beim Start des PCs ausführen</translation>
    </message>
    <message>
        <source>If you move the app, it will not run automatically at startup. Re-start the app again to activate autorun again.</source>
        <translation>Wenn Sie die Anwendung verschieben, startet sie nicht mehr automatisch. Starten Sie sie erneut, um den automatischen Start wieder zu aktivieren.</translation>
    </message>
    <message>
        <source>Minimize and run the application in the background</source>
        <translation>Minimieren und die Anwendung im Hintergrund ausführen</translation>
    </message>
    <message>
        <source>Enable Auto Game Mode Function</source>
        <translation>Automatischen Spielmodus aktivieren</translation>
    </message>
    <message>
        <source>Display Auto Game Mode Console</source>
        <translation>Konsole des automatischen Spielmodus anzeigen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Technical Support</source>
        <translation>Technischer Support</translation>
    </message>
</context>
<context>
    <name>MSettingSoftwareUpdatePage</name>
    <message>
        <source>Check Update</source>
        <translation>Nach Updates suchen</translation>
    </message>
    <message>
        <source>Prismlane™: Share your KX monitor settings by sending them as a profile via our proprietary software. This software not only allows you to download KX monitor settings from others but also features the Auto Game Mode, which automatically switches color modes based on screen content. This saves you the hassle of manual setting adjustments. The software is free to download and does not require installation.</source>
        <translation>Prismlane™: Teilen Sie die Einstellungen Ihres KX-Monitors, indem Sie sie mit unserer eigenen Software als Profil versenden. Mit dieser Software können Sie nicht nur KX-Monitoreinstellungen anderer herunterladen, sie bietet auch den automatischen Spielmodus, der die Farbmodi je nach Bildinhalt automatisch wechselt. Das erspart Ihnen das manuelle Anpassen der Einstellungen. Die Software ist kostenlos und muss nicht installiert werden.</translation>
    </message>
    <message>
        <source>*Color consistency may vary due to native color variation between different models, and different units within the same model.</source>
        <translation>*Die Farbtreue kann wegen natürlicher Farbabweichungen zwischen verschiedenen Modellen und zwischen einzelnen Geräten desselben Modells variieren.</translation>
    </message>
    <message>
        <source>*The Auto Game Mode feature may not be compatible with some applications or third-party gaming platforms due to differences in their startup and execution mechanisms.</source>
        <translation>*Der automatische Spielmodus ist wegen unterschiedlicher Start- und Ausführungsmechanismen möglicherweise nicht mit allen Anwendungen oder Spieleplattformen von Drittanbietern kompatibel.</translation>
    </message>
    <message>
        <source>We want to share our profiles for different games with players. Torvik will continue to release display settings for new game titles. Stay tuned to our social media and official website!</source>
        <translation>Wir möchten unsere Profile für verschiedene Spiele mit den Spielern teilen. Torvik veröffentlicht auch weiterhin Anzeigeeinstellungen für neue Spieletitel. Folgen Sie uns in den sozialen Medien und auf unserer offiziellen Website!</translation>
    </message>
    <message>
        <source>Updates are not set up for this installation.</source>
        <translation>Updates sind für diese Installation nicht eingerichtet.</translation>
    </message>
</context>
<context>
    <name>MSettingSupportListPage</name>
    <message>
        <source>series</source>
        <translation>Serie</translation>
    </message>
    <message>
        <source>*Auto Game Mode function only supports KX-X series models</source>
        <translation>*Der automatische Spielmodus unterstützt nur Modelle der Serie KX-X</translation>
    </message>
</context>
<context>
    <name>MSettingsWindow</name>
    <message>
        <source>Basic Settings</source>
        <translation>Grundeinstellungen</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Software-Update</translation>
    </message>
    <message>
        <source>Announcements</source>
        <translation>Mitteilungen</translation>
    </message>
    <message>
        <source>Support List</source>
        <translation>Unterstützte Modelle</translation>
    </message>
    <message>
        <source>User Manual</source>
        <translation>Benutzerhandbuch</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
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
        <source>Don't show this again</source>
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
        <source>If you encounter any issues when using the software, please contact us through the official website's support service or social media. We are glad to help!</source>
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
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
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
        <source>Export allows you to export the current display color settings as a profile and share settings with other users with compatible models. You can also save your profiles "to go" on a USB drive.</source>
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
</context>
<context>
    <name>MMonitorFlows</name>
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
    <message>
        <source>Mode :</source>
        <translation>Modus:</translation>
    </message>
</context>
</TS>
