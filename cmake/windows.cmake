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
  add_library(kestrava SHARED
    core/entry_win32.cpp $<TARGET_OBJECTS:kestrava_objects> ${PROJECT_SOURCE_DIR}/cmake/Kestrava.def)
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
