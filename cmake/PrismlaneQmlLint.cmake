include_guard(GLOBAL)

# prismlane_qmllint(<target> FILES <file> ... [IMPORTS <folder> ...])
#
# Adds <target>, which runs qmllint on the QML files as they are in the source tree, and makes it
# part of all_qmllint. The files are linted against the program's modules, then the IMPORTS
# folders, then the framework's and the detection library's modules and Qt's own; the lint waits
# for every module's type registrations.
function(prismlane_qmllint target)
    cmake_parse_arguments(L "" "" "FILES;IMPORTS" ${ARGN})
    set(imports "")
    foreach(folder IN ITEMS ${PRISMLANE_QML_OUTPUT_DIRECTORY} ${L_IMPORTS} ${PROJECT_BINARY_DIR}/core
            ${PROJECT_BINARY_DIR}/ext ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML})
        list(APPEND imports -I ${folder})
    endforeach()
    add_custom_target(${target}
        COMMAND Qt6::qmllint --bare ${imports} ${L_FILES}
        DEPENDS Qt6::qmllint ${L_FILES} $<TARGET_NAME_IF_EXISTS:all_qmltyperegistrations>
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    if(NOT TARGET all_qmllint)
        add_custom_target(all_qmllint)
    endif()
    add_dependencies(all_qmllint ${target})
endfunction()
