import QtQuick

// Yields no root object: the property's type does not exist.
Window {
    property NoSuchType broken
}
