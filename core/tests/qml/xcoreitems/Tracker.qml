import QtQml

// Counts the pages that went.
QtObject {
    property int gone: 0
}
