import QtQuick

// The licence agreement: the document, and "Agree" only once the document has been read to
// the end and the confirmation is checked. The licence cannot be skipped: closing the dialog
// counts as "Disagree".
MTwoButtonDialog {
    id: dialog

    property string text
    readonly property alias hasRead: view.hasRead
    readonly property alias confirmed: confirmation.checked

    designedWidth: 440
    designedHeight: Math.max(360, 360 + 24 * (dialog.titleLineCount - 1))
    titleText: qsTr("End-User License Agreement (EULA) Software license terms")
    leftButtonText: qsTr("Disagree")
    rightButtonText: qsTr("Agree")
    rightButtonEnable: view.hasRead && confirmation.checked
    initialFocusItem: view
    // Return agrees once that is possible; no single key disagrees (Escape closes nothing).
    defaultButton: dialog.rightButton
    escapeCancels: false

    onDismissed: dialog.leftButtonClicked()

    MLegalDocumentView {
        id: view
        objectName: "documentView"
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 24
        anchors.topMargin: 10
        anchors.bottomMargin: 58
        text: dialog.text
    }

    MRadioButton {
        id: confirmation
        objectName: "confirmation"
        anchors.left: view.left
        anchors.verticalCenter: view.bottom
        anchors.verticalCenterOffset: 33
        width: 360
        contentFontSize: 12
        text: qsTr("I have read the contents above and agree with the conditions and terms.")
    }
}
