import QtQuick

// The data-collection consent: the document, and "Agree" only once it has been read to the
// end. Closing the dialog counts as "Disagree".
MTwoButtonDialog {
    id: dialog

    property string text
    readonly property alias hasRead: view.hasRead

    designedWidth: 440
    designedHeight: 360
    titleText: qsTr("Consent to Data Collection and Transfer")
    leftButtonText: qsTr("Disagree")
    rightButtonText: qsTr("Agree")
    rightButtonEnable: view.hasRead
    initialFocusItem: view
    // Consent is a choice: no button is the default, so Return and Space press only the button
    // that has the focus; no single key disagrees either (Escape closes nothing).
    defaultButton: null
    escapeCancels: false

    onDismissed: dialog.leftButtonClicked()

    MLegalDocumentView {
        id: view
        objectName: "documentView"
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 24
        anchors.topMargin: 10
        anchors.bottomMargin: 28
        text: dialog.text
    }
}
