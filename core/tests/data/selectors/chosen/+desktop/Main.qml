import QtQml
QtObject { objectName: "desktop" }
