# The QML files of module "Mccs", relative to this folder. app/CMakeLists.txt adds each to the
# module at "qrc:/qml/Mccs/<path>"; add new files here. The main file, main.qml, is in no
# module: it imports the modules above "Mccs" (Mccs.Controls), which would make a circle.
set(MCCS_QML_FILES
    MccsStyle.qml
    Monidesk.qml
)
# The module's QML singletons.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/MccsStyle.qml
    ${CMAKE_CURRENT_LIST_DIR}/Monidesk.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
