import QtQuick
import QtQuick.Window

// A window without openFor, for the loader.
Window {
    width: 50
    height: 50
}
