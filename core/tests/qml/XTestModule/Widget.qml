import QtQuick

Item {
    property int size: 3
    property string label: "widget"
    readonly property int doubled: size * 2
    property var bag
    property int follower: 0
}
