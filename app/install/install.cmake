# Run by cmake --install after the program is in <prefix>/lib/prismlane: the link on the
# search path and the desktop file, whose Exec names the program in the prefix of this
# installation (given now, not when the build was configured). The program itself, not the
# link: a desktop starts it as its log-on entry does, and Qt names its windows alike.
# PRISMLANE_DESKTOP_TEMPLATE is set before.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

set(link "${root}/bin/prismlane")
message(STATUS "Installing: ${link}")
file(MAKE_DIRECTORY "${root}/bin")
file(REMOVE "${link}")
file(CREATE_LINK "../lib/prismlane/Prismlane" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

# The Exec line by the desktop-entry rules: a path with a reserved character is quoted, with
# " ` $ and \ escaped inside the quotes; "%" is doubled; then the value's own escape doubles
# each backslash.
set(program "${CMAKE_INSTALL_PREFIX}/lib/prismlane/Prismlane")
string(REPLACE "%" "%%" exec "${program}")
if(exec MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" PRISMLANE_EXEC "${exec}")
# Named as the template is: the name the program gives itself to the desktop.
get_filename_component(name "${PRISMLANE_DESKTOP_TEMPLATE}" NAME_WLE)
set(desktop "${root}/share/applications/${name}")
message(STATUS "Installing: ${desktop}")
configure_file("${PRISMLANE_DESKTOP_TEMPLATE}" "${desktop}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${desktop}")
