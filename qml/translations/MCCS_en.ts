<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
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
    <name>MCloseActionCheckDialog</name>
    <message>
        <source>When the PC starts up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Autorun the Prismlane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize and run the application in the background</source>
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
    <name>MGameModeColorModeDialog</name>
    <message>
        <source>Select the Color Mode You Want</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MGameModeInstalledAppsDialog</name>
    <message>
        <source>Add Application Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Game Applications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other Applications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More Applications</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MGameModePanel</name>
    <message>
        <source>Auto Game Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Game Mode Focused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The monitor will remain in the game color mode when the game app runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application Sync Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MGameModeSettingsDialog</name>
    <message>
        <source>Auto Game Mode Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Game Mode Focused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The monitor will remain in the game color mode when the game app runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop Color Mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MGameModeSettingsList</name>
    <message>
        <source>Game Applications Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other Applications Sync</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to add sync applications and color modes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete sync settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MImportPage</name>
    <message>
        <source>No imported settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a setting file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where to get setting files</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MSettingAnnouncementPage</name>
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
    <name>MSettingBasicPage</name>
    <message>
        <source>Update Notification</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run the Application When My PC starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you move the app, it will not run automatically at startup. Re-start the app again to activate autorun again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize and run the application in the background</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Auto Game Mode Function</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display Auto Game Mode Console</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Technical Support</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MSettingSoftwareUpdatePage</name>
    <message>
        <source>Check Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prismlane™: Share your KX monitor settings by sending them as a profile via our proprietary software. This software not only allows you to download KX monitor settings from others but also features the Auto Game Mode, which automatically switches color modes based on screen content. This saves you the hassle of manual setting adjustments. The software is free to download and does not require installation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>*Color consistency may vary due to native color variation between different models, and different units within the same model.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>*The Auto Game Mode feature may not be compatible with some applications or third-party gaming platforms due to differences in their startup and execution mechanisms.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>We want to share our profiles for different games with players. Torvik will continue to release display settings for new game titles. Stay tuned to our social media and official website!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates are not set up for this installation.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MSettingSupportListPage</name>
    <message>
        <source>series</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>*Auto Game Mode function only supports KX-X series models</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MSettingsWindow</name>
    <message>
        <source>Basic Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Announcements</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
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
<context>
    <name>MDialogController</name>
    <message>
        <source>Invalid file format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected application file is not executable.
Please choose a file with an EXE extension (.exe).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application is in your Application Sync list already.
Please check the list to make adjustments.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make sure a supported monitor is well-connected and powered on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please Wait</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please wait as this may take a few seconds...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import the monitor settings on [Gamer %1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The monitor might go black for a few seconds while loading, please wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don't show this again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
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
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error code: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please contact us at </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application will restart automatically after the update.</source>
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
        <source>Network error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network is not connected. Please connect and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection has timed out.
Please check the network status and download it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure to remove the sync connection for this application and color mode?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application Sync Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[%1] Application disconnected, please reconnect the application.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application will restart to apply new language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you encounter any issues when using the software, please contact us through the official website's support service or social media. We are glad to help!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contact Us</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please save mccs file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MCCS files (*.mccs)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose mccs file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please choose exe file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exe files (*.exe)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select path to save log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zip files (*.zip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your application is up to date.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MExportPage</name>
    <message>
        <source>Type a file name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export allows you to export the current display color settings as a profile and share settings with other users with compatible models. You can also save your profiles "to go" on a USB drive.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MFileMenu</name>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MImportMCCSConfirmDialog</name>
    <message>
        <source>Save Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The color performance may vary due to different color specifications.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The color performance may vary due to different color gamut.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to overwrite the original [Gamer %1] settings?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orbdial</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MMainScreen</name>
    <message>
        <source>Not Support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detect the monitors again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect the Orbdial controller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gamer %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MMonitorFlows</name>
    <message>
        <source>Monitor not responding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The monitor stopped responding, so it was detected again. Please try once more.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be written:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode :</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
