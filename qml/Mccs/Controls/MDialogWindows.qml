import QtQuick
import Mccs

// The dialog windows of MDialogController, one component for each of its loaders but the
// splash's. The controller makes this behind the splash: the first frame waits for none of
// these windows' types. Their texts keep the controller's translation context.
Item {
    readonly property Component monitorNotFound: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            showCloseButton: true
            titleText: qsTranslate("MDialogController", "Monitor not found")
            text: qsTranslate("MDialogController", "Make sure a supported monitor is well-connected and powered on.")
            leftButtonText: qsTranslate("MDialogController", "Try again")
            rightButtonText: qsTranslate("MDialogController", "Info")
            onLeftButtonClicked: MDialogController.startConnectMonitor()
            onRightButtonClicked: MDialogController.openSettings(MDialogController.TabSupportList)
        }
    }

    readonly property Component settings: Component {
        MSettingsWindow {
            referenceRect: MDialogController.referenceRect
        }
    }

    readonly property Component colorMode: Component {
        MGameModeColorModeDialog {
            referenceRect: MDialogController.referenceRect
        }
    }

    readonly property Component installedApps: Component {
        MGameModeInstalledAppsDialog {
            referenceRect: MDialogController.referenceRect
        }
    }

    readonly property Component gameModeSettings: Component {
        MGameModeSettingsDialog {
            referenceRect: MDialogController.referenceRect
        }
    }

    readonly property Component closeAction: Component {
        MCloseActionCheckDialog {
            id: closeAction
            referenceRect: MDialogController.referenceRect
            onLeftButtonClicked: {
                Context.autoStartEnabled = closeAction.isAutoLaunch
                Context.setAutoLaunch(closeAction.isAutoLaunch)
                Context.setAutoLaunchHide(closeAction.isAutoLaunchHide)
            }
        }
    }

    readonly property Component generalWait: Component {
        MWaitingDialog {
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Please Wait")
            text: qsTranslate("MDialogController", "Please wait as this may take a few seconds...")
        }
    }

    readonly property Component fileDamaged: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            titleText: "File is Damaged"
            text: "Import file is destruction.\nPlease choose another file"
            leftButtonText: "Close"
        }
    }

    readonly property Component previewNotice: Component {
        MTextCheckBoxDialog {
            id: notice
            property int selectedGamer: 1
            property string fileName
    
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Import the monitor settings on [Gamer %1]").arg(notice.selectedGamer)
            text: qsTranslate("MDialogController", "The monitor might go black for a few seconds while loading, please wait...")
            checkBoxMessage: qsTranslate("MDialogController", "Don't show this again")
            checked: Monidesk.notShowPreviewNotice()
            leftButtonText: qsTranslate("MDialogController", "OK")
            rightButtonText: qsTranslate("MDialogController", "Cancel")
            onCheckedChanged: Monidesk.setNotShowPreviewNotice(notice.checked)
            onLeftButtonClicked: MDialogController.confirmPreview(notice.fileName)
            onRightButtonClicked: MDialogController.cancelPreview()
            // Closed without an answer: nothing is previewed.
            onDismissed: MDialogController.cancelPreview()
        }
    }

    readonly property Component importConfirm: Component {
        MImportMCCSConfirmDialog {
            referenceRect: MDialogController.referenceRect
            choosedMode: MDialogController.importMCCSConfirmDialog.choosedMode
            fileName: MDialogController.importMCCSConfirmDialog.fileName
            currentMonitorModel: MDialogController.importMCCSConfirmDialog.currentMonitorModel
            importMonitorModel: MDialogController.importMCCSConfirmDialog.importMonitorModel
            onConfirmImport: (syncOrbdial) => MDialogController.confirmImport(syncOrbdial)
            onRightButtonClicked: MDialogController.cancelImport()
            // Closed without an answer: the slot keeps what it held.
            onDismissed: MDialogController.cancelImport()
        }
    }

    readonly property Component updateAvailable: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Update Available")
            text: qsTranslate("MDialogController", "A new version is available.\nWould you like to update now?")
            leftButtonText: qsTranslate("MDialogController", "Update")
            rightButtonText: qsTranslate("MDialogController", "Not Now")
            onLeftButtonClicked: MDialogController.startUpdateDownload()
            onRightButtonClicked: {
                MDialogController.newUpdateAvailable()
                MDialogController.closeDialog(MDialogController.TypeUpdate)
                MDialogController.openSettings(MDialogController.TabUpdate)
            }
        }
    }

    readonly property Component updateFailed: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Update Failed")
            text: qsTranslate("MDialogController", "Error code: %1").arg(MDialogController.updateFailedDialog.errorCode)
                  + (MDialogController.supportHost() !== "" ? "\n" + qsTranslate("MDialogController", "Please contact us at ") + MDialogController.supportHost() : "")
            leftButtonText: qsTranslate("MDialogController", "Quit")
            onLeftButtonClicked: MDialogController.openSettings(MDialogController.TabUpdate)
        }
    }

    readonly property Component download: Component {
        MDownloadDialog {
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Update Available")
            text: qsTranslate("MDialogController", "The application will restart automatically after the update.")
            leftButtonText: qsTranslate("MDialogController", "Cancel")
            progressValue: MDialogController.downloadDialog.progressValue
            onLeftButtonClicked: MDialogController.cancelUpdateDownload()
        }
    }

    readonly property Component connectMonitor: Component {
        MWaitingDialog {
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Detecting the Models")
            text: qsTranslate("MDialogController", "Please wait while detecting configuration.")
        }
    }

    readonly property Component announcement: Component {
        MAnnouncementDialog {
            referenceRect: MDialogController.referenceRect
            text: MDialogController.vmGdprContext ? MDialogController.vmGdprContext.gdprContents : ""
            onLeftButtonClicked: MDialogController.confirmAnnouncement(false)
            onRightButtonClicked: MDialogController.confirmAnnouncement(true)
        }
    }

    readonly property Component noNetwork: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Network error")
            text: qsTranslate("MDialogController", "Network is not connected. Please connect and try again.")
            leftButtonText: qsTranslate("MDialogController", "Retry")
            rightButtonText: qsTranslate("MDialogController", "Quit")
            onLeftButtonClicked: MDialogController.tryCheckOTAUpdate()
            onRightButtonClicked: MDialogController.openSettings(MDialogController.TabUpdate)
        }
    }

    readonly property Component networkTimeout: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Update Failed")
            text: qsTranslate("MDialogController", "The connection has timed out.\nPlease check the network status and download it again.")
            leftButtonText: qsTranslate("MDialogController", "Quit")
            onLeftButtonClicked: MDialogController.openSettings(MDialogController.TabSettings)
        }
    }

    readonly property Component deleteAppSetting: Component {
        MTextDialog {
            id: deleteDialog
            property string executable
            property string modelName
            property string fileName
            property string appType
    
            referenceRect: MDialogController.referenceRect
            text: qsTranslate("MDialogController", "Are you sure to remove the sync connection for this application and color mode?")
            leftButtonText: qsTranslate("MDialogController", "OK")
            rightButtonText: qsTranslate("MDialogController", "Cancel")
            onLeftButtonClicked: {
                MDialogController.deleteAppSetting(deleteDialog.executable, deleteDialog.modelName)
                MCCSDataCollection.fireCustomEvent(deleteDialog.appType === "game"
                                                   ? MCCSDataCollection.ACT_GAME_MODE_UNBIND_GAME
                                                   : MCCSDataCollection.ACT_GAME_MODE_UNBIND_OTHER, "", {
                    [MCCSDataCollection.CD_MODEL_1]: deleteDialog.modelName,
                    [MCCSDataCollection.CD_EXECUTABLE]: deleteDialog.fileName
                })
            }
            onRightButtonClicked: MDialogController.cancelAppEditMode()
            onDismissed: MDialogController.cancelAppEditMode()
        }
    }

    readonly property Component reconnectApp: Component {
        MTextDialog {
            id: reconnectDialog
            property var oldAppSetting: null
    
            referenceRect: MDialogController.referenceRect
            titleText: qsTranslate("MDialogController", "Application Sync Disconnected")
            text: qsTranslate("MDialogController", "[%1] Application disconnected, please reconnect the application.")
                  .arg(reconnectDialog.oldAppSetting ? reconnectDialog.oldAppSetting.displayName : "")
            leftButtonText: qsTranslate("MDialogController", "Reconnect")
            rightButtonText: qsTranslate("MDialogController", "Cancel")
            onLeftButtonClicked: {
                MDialogController.selectExeFileDialog.isNewApp = false
                MDialogController.selectExeFileDialog.oldAppSetting = reconnectDialog.oldAppSetting
                // Over the window the tile that asked is in (this dialog closes).
                MDialogController.openDialog(MDialogController.TypeSelectExeFileDialog,
                                      {parentWindow: MDialogController.windowOf(MDialogController.loaderOf(MDialogController.TypeGameModeSettingsDialog))})
            }
        }
    }

    readonly property Component hintMessage: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            messageWidth: 320
            leftButtonText: qsTranslate("MDialogController", "OK")
        }
    }

    readonly property Component eula: Component {
        MEULADialog {
            referenceRect: MDialogController.referenceRect
            text: MDialogController.vmGdprContext ? MDialogController.vmGdprContext.eulaContents : ""
            // Disagreeing (also by closing the dialog) ends the program at once; nothing is
            // stored, and a log-on entry an earlier start wrote is removed.
            onLeftButtonClicked: {
                console.info("[GUI] licence agreement declined")
                // A declined licence is not asked again at every log-on.
                Context.autoStartEnabled = false
                Qt.quit()
            }
            onRightButtonClicked: MDialogController.confirmEULA(true)
        }
    }

    readonly property Component languageHint: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            minimumHeight: 130
            text: qsTranslate("MDialogController", "The application will restart to apply new language")
            leftButtonText: qsTranslate("MDialogController", "OK")
            onLeftButtonClicked: Context.restartApplication()
        }
    }

    readonly property Component exportLog: Component {
        MTextDialog {
            referenceRect: MDialogController.referenceRect
            text: qsTranslate("MDialogController", "If you encounter any issues when using the software, please contact us through the official website's support service or social media. We are glad to help!")
            leftButtonText: qsTranslate("MDialogController", "Export Logs")
            rightButtonText: MDialogController.supportUrl() !== "" ? qsTranslate("MDialogController", "Contact Us") : ""
            onLeftButtonClicked: {
                console.info("[DEBUG] onLeftButtonClicked")
                // Over the settings window, whose page asked (this dialog closes).
                MDialogController.openDialog(MDialogController.TypeSaveLogDialog,
                                      {parentWindow: MDialogController.windowOf(MDialogController.loaderOf(MDialogController.TypeUpdate))})
            }
            onRightButtonClicked: Qt.openUrlExternally(MDialogController.supportUrl())
        }
    }
}
