# The QML files of module "Mccs", relative to this folder. app/CMakeLists.txt adds each to the
# module at "qrc:/qml/Mccs/<path>"; add new files here.
set(MCCS_QML_FILES
    main.qml
)
