import QtQuick

// A root object that is not a window.
Item {
}
