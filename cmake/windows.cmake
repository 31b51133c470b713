# The Windows pieces of the build: import libraries of the two platform
# libraries, made from module-definition files so that Kestrava.dll imports
# them by ordinal, and the DLL itself with its fixed export ordinals.

if(NOT KESTRAVA_DLLTOOL)
  find_program(KESTRAVA_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool dlltool REQUIRED)
endif()

# Makes lib<name>_imports.a from cmake/<name>.def: an import library whose
# entries bind by ordinal (the .def marks them NONAME). Sets
# KESTRAVA_<NAME>_IMPORTS to its path.
function(kestrava_import_library name)
  set(def ${PROJECT_SOURCE_DIR}/cmake/${name}.def)
  set(library ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/lib${name}_imports.a)
  add_custom_command(OUTPUT ${library}
    COMMAND ${KESTRAVA_DLLTOOL} -d ${def} -l ${library}
    DEPENDS ${def}
    COMMENT "Import library of ${name}.dll, by ordinal")
  add_custom_target(${name}_imports DEPENDS ${library})
  string(TOUPPER ${name} upper)
  set(KESTRAVA_${upper}_IMPORTS ${library} PARENT_SCOPE)
endfunction()

kestrava_import_library(Ostrin)
kestrava_import_library(Horalib)

# Everything the DLL and the test programs link from the compiler's own
# runtime is linked statically (libgcc, libstdc++, winpthread), so that they
# import from KERNEL32 and the C runtime only, beside the platform libraries.
set(KESTRAVA_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# Kestrava.dll: the library's objects, the loader's entry point, and the
# module-definition file that names the 40 exports at their ordinals. With a
# .def file nothing else is exported.
function(kestrava_add_windows_dll)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Kestrava.rc.in ${PROJECT_BINARY_DIR}/Kestrava.rc @ONLY)
  add_library(kestrava SHARED
    core/entry_win32.cpp $<TARGET_OBJECTS:kestrava_objects> ${PROJECT_SOURCE_DIR}/cmake/Kestrava.def
    ${PROJECT_BINARY_DIR}/Kestrava.rc)
  add_library(kestrava::kestrava ALIAS kestrava)
  target_include_directories(kestrava
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(kestrava PRIVATE ${KESTRAVA_WARNINGS})
  target_link_libraries(kestrava PRIVATE ${KESTRAVA_OSTRIN_IMPORTS} ${KESTRAVA_HORALIB_IMPORTS})
  target_link_options(kestrava PRIVATE ${KESTRAVA_STATIC_RUNTIME} -Wl,--exclude-all-symbols)
  add_dependencies(kestrava Ostrin_imports Horalib_imports)
  set_target_properties(kestrava PROPERTIES
    OUTPUT_NAME Kestrava PREFIX "" IMPORT_PREFIX "lib"
    LINK_DEPENDS "${KESTRAVA_OSTRIN_IMPORTS};${KESTRAVA_HORALIB_IMPORTS}")
endfunction()

# SQLite for the stand-in engine's file store: Debian ships no MinGW build,
# so its amalgamation, made from Debian's source package by
# scripts/windows-sqlite.sh (the version and patches of the Linux build's
# libsqlite3), is compiled here as a static library. The options are those
# of Debian's build that change how SQLite behaves; the extensions it adds
# (full-text search, R-trees, sessions) and the loading of extensions are
# left out, as nothing here uses them.
# The file format is SQLite's own on every platform, so tables move between
# the two builds as they are.
set(KESTRAVA_WINDOWS_SQLITE_DIR ${PROJECT_BINARY_DIR}/_deps/sqlite3 CACHE PATH
  "Folder with SQLite's amalgamation (sqlite3.c, sqlite3.h) for the Windows build")
if(NOT EXISTS ${KESTRAVA_WINDOWS_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "No SQLite amalgamation in ${KESTRAVA_WINDOWS_SQLITE_DIR}: "
    "make it with scripts/windows-sqlite.sh ${KESTRAVA_WINDOWS_SQLITE_DIR}")
endif()
add_library(sqlite3_static STATIC ${KESTRAVA_WINDOWS_SQLITE_DIR}/sqlite3.c)
target_include_directories(sqlite3_static SYSTEM PUBLIC ${KESTRAVA_WINDOWS_SQLITE_DIR})
target_compile_definitions(sqlite3_static PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_UNLOCK_NOTIFY
  SQLITE_OMIT_LOOKASIDE=1 SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
  SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(sqlite3_static PRIVATE -O2 -fno-strict-aliasing -w)
add_library(SQLite::SQLite3 ALIAS sqlite3_static)

# The command's Unicode and spreadsheet libraries, which Debian ships no
# MinGW build of either: their sources from Debian's source packages of the
# versions the Linux build links (scripts/windows-libraries.sh), compiled
# here as static libraries. libxlsxwriter takes its bundled minizip, MD5
# and temporary files (Debian's build uses the system's minizip and
# OpenSSL's MD5, which have no MinGW build either) over Debian's MinGW zlib.
function(kestrava_add_windows_command_libraries)
  set(deps ${PROJECT_BINARY_DIR}/_deps)
  set(KESTRAVA_WINDOWS_LIBRARIES_DIR ${deps} CACHE PATH
    "Folder with the sources of utf8proc and libxlsxwriter for the Windows command")
  set(deps ${KESTRAVA_WINDOWS_LIBRARIES_DIR})
  foreach(package utf8proc libxlsxwriter)
    if(NOT EXISTS ${deps}/${package}/PACKAGE)
      message(FATAL_ERROR "No ${package} sources in ${deps}/${package}: "
        "fetch them with scripts/windows-libraries.sh ${deps}")
    endif()
  endforeach()
  add_library(utf8proc_static STATIC ${deps}/utf8proc/utf8proc.c)
  target_include_directories(utf8proc_static SYSTEM PUBLIC ${deps}/utf8proc)
  target_compile_definitions(utf8proc_static PUBLIC UTF8PROC_STATIC)
  target_compile_options(utf8proc_static PRIVATE -O2 -w)

  # zlib's static archive, so that kestrava.exe needs no zlib1.dll.
  find_library(KESTRAVA_WINDOWS_ZLIB NAMES libz.a REQUIRED)
  find_path(KESTRAVA_WINDOWS_ZLIB_INCLUDE zlib.h REQUIRED)
  set(xlsx ${deps}/libxlsxwriter)
  file(GLOB xlsx_sources ${xlsx}/src/*.c)
  add_library(xlsxwriter_static STATIC ${xlsx_sources}
    ${xlsx}/third_party/minizip/ioapi.c ${xlsx}/third_party/minizip/zip.c
    ${xlsx}/third_party/tmpfileplus/tmpfileplus.c ${xlsx}/third_party/md5/md5.c)
  target_include_directories(xlsxwriter_static SYSTEM PUBLIC ${xlsx}/include)
  target_compile_definitions(xlsxwriter_static PRIVATE USE_FILE32API NOCRYPT NOUNCRYPT)
  target_compile_options(xlsxwriter_static PRIVATE -O2 -w)
  target_link_libraries(xlsxwriter_static PUBLIC ${KESTRAVA_WINDOWS_ZLIB})
  target_include_directories(xlsxwriter_static SYSTEM PRIVATE ${KESTRAVA_WINDOWS_ZLIB_INCLUDE})
endfunction()

# The Windows install tree and its zip (cpack -G ZIP in build-windows/):
# kestrava.exe and Kestrava.dll in bin/, the header, the import library,
# the stand-ins of the platform's libraries apart in standins/ (a site uses
# the platform's own), the zone database in share/zoneinfo, and the
# operator's README-Windows.txt.
function(kestrava_windows_install_tree)
  install(FILES $<TARGET_FILE:ostrin> $<TARGET_FILE:horalib> DESTINATION standins)
  if(TARGET kestrava_command)
    install(DIRECTORY ${PROJECT_BINARY_DIR}/share/zoneinfo DESTINATION share)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-Windows.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP PARENT_SCOPE)
  set(CPACK_PACKAGE_FILE_NAME kestrava-${PROJECT_VERSION}-win32 PARENT_SCOPE)
  set(CPACK_STRIP_FILES ON PARENT_SCOPE)
endfunction()
