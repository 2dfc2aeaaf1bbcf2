import QtQuick
import QtQuick.Controls.Basic
import Mccs
import Velmar.Common.Gdpr

// The settings window's "Announcements": the data-collection consent document and the
// answer, which the user can change at any time here (no reading to the end needed). The
// answer goes through the consent context, whose hooks (the main window's) switch the
// collection on or off. The two answers are one stop for Tab, at the one given: the arrow
// keys give the other.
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

    // An arrow key on the answer at index (0: disagree, 1: agree) gives the one it reaches.
    function arrowPressed(event: KeyEvent, index: int) {
        const next = arrows.target(event.key, index, 2)
        if (next < 0)
            return
        event.accepted = true
        const button = next === 1 ? agree : disagree
        Monidesk.focusAsByTab(button)
        if (!button.checked)
            page.answer(next === 1)
    }

    ButtonGroup {
        id: group
    }

    MArrowKeys {
        id: arrows
        mirrored: Context.isRTLLayout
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
            focusPolicy: disagree.checked ? Qt.StrongFocus : Qt.ClickFocus
            Keys.onPressed: (event) => page.arrowPressed(event, 0)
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
            focusPolicy: agree.checked ? Qt.StrongFocus : Qt.ClickFocus
            Keys.onPressed: (event) => page.arrowPressed(event, 1)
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
