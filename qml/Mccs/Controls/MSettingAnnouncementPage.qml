import QtQuick
import QtQuick.Controls.Basic
import Mccs
import Velmar.Common.Gdpr

// The settings window's "Announcements": the data-collection consent document and the
// answer, which the user can change at any time here (no reading to the end needed). The
// answer goes through the consent context, whose hooks (the main window's) switch the
// collection on or off.
Item {
    id: page

    property VmGdprContext vmGdprContext: null

    // The radio buttons show the stored answer again after each click.
    function answer(agree: bool) {
        if (page.vmGdprContext) {
            if (agree)
                page.vmGdprContext.agreeGdpr()
            else
                page.vmGdprContext.disagreeGdpr()
        }
        disagree.checked = Qt.binding(() => !Context.dataCollectionAgreed)
        agree.checked = Qt.binding(() => Context.dataCollectionAgreed)
    }

    MText {
        id: title
        anchors.top: parent.top
        anchors.topMargin: 14
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: qsTr("Consent to Data Collection and Transfer")
        font.pixelSize: 12
        color: MccsStyle.settingsTextColor
    }

    MLegalDocumentView {
        id: view
        objectName: "documentView"
        anchors.top: title.bottom
        anchors.topMargin: 8
        anchors.bottom: answers.top
        anchors.bottomMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        text: page.vmGdprContext ? page.vmGdprContext.gdprContents : ""
    }

    ButtonGroup {
        id: group
    }

    Row {
        id: answers
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        MRadioButton {
            id: disagree
            objectName: "disagreeButton"
            width: 140
            ButtonGroup.group: group
            text: qsTr("Disagree")
            checked: !Context.dataCollectionAgreed
            onToggled: {
                if (disagree.checked)
                    page.answer(false)
            }
        }

        MRadioButton {
            id: agree
            objectName: "agreeButton"
            width: 140
            ButtonGroup.group: group
            text: qsTr("Agree")
            checked: Context.dataCollectionAgreed
            onToggled: {
                if (agree.checked)
                    page.answer(true)
            }
        }
    }
}
