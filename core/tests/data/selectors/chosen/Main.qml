import QtQml
QtObject { objectName: "default" }
