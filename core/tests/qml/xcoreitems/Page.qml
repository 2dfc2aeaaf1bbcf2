import QtQuick

Rectangle {
    property string label
    color: "steelblue"
}
