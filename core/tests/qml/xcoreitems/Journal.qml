import QtQml

// What the commands' steps did, in order.
QtObject {
    property var lines: []
    function add(text) {
        lines.push(text)
    }
}
