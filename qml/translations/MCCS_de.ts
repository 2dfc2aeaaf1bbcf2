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
</TS>
