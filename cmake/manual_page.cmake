# Writes the manual page for a door that is unpacked rather than installed:
# cmake -DPROJECT_VERSION=V -DDIRECTORY=DIR -DOUTPUT=FILE -P manual_page.cmake
# gives FILE, whose door and README are both in DIR.
set(CMAKE_INSTALL_FULL_BINDIR ${DIRECTORY})
set(CMAKE_INSTALL_FULL_DOCDIR ${DIRECTORY})
configure_file(${CMAKE_CURRENT_LIST_DIR}/../doc/zelphoria.1.in ${OUTPUT} @ONLY)
