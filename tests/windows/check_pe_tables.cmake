# Checks the export and import tables of Kestrava.dll as objdump -p prints
# them. Exports: exactly the functions of the module-definition file, each
# under its name at its ordinal, and nothing else. Imports: Ostrin.dll and
# Horalib.dll by ordinal only (no names), the platform's ordinals exactly,
# and besides them KERNEL32.dll and msvcrt.dll and no other DLL (no MinGW
# runtime DLL). Run with -DOBJDUMP=... -DDLL=... -DEXPORTS_DEF=... -P.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objdump -p ${DLL} failed")
endif()
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

set(errors "")
macro(fail text)
  string(APPEND errors "  ${text}\n")
endmacro()

# The exports the module-definition file promises: "name @N".
file(STRINGS ${EXPORTS_DEF} def_lines REGEX "^[ \t]+[a-z_]+ @[0-9]+")
set(expected_exports "")
foreach(line IN LISTS def_lines)
  string(REGEX MATCH "([a-z_]+) @([0-9]+)" _ "${line}")
  list(APPEND expected_exports "${CMAKE_MATCH_2}:${CMAKE_MATCH_1}")
endforeach()
list(LENGTH expected_exports expected_count)

# Walk the dump: the ordinal base, the address table's size, the named
# exports, and the imports under each "DLL Name:".
set(section "")
set(base "")
set(address_entries "")
set(exports "")
set(dll "")
set(dlls "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
    set(base ${CMAKE_MATCH_1})
  elseif(line MATCHES "^[ \t]+Export Address Table[ \t]+([0-9a-fA-F]+)$" AND address_entries STREQUAL "")
    math(EXPR address_entries "0x${CMAKE_MATCH_1}")
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(line MATCHES "^[ \t]+DLL Name: (.+)$")
    set(section imports)
    set(dll "${CMAKE_MATCH_1}")
    list(APPEND dlls "${dll}")
    set(imports_${dll} "")
  elseif(section STREQUAL "names" AND line MATCHES "^[ \t]+\\[ *([0-9]+)\\] ([A-Za-z0-9_@]+)")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
    list(APPEND exports "${ordinal}:${CMAKE_MATCH_2}")
  elseif(section STREQUAL "imports" AND line MATCHES "^[ \t]+[0-9a-fA-F]+[ \t]+([0-9]+)[ \t]+(.+)$")
    string(STRIP "${CMAKE_MATCH_2}" member)
    list(APPEND imports_${dll} "${CMAKE_MATCH_1}:${member}")
  elseif(line STREQUAL "")
    set(section "")
  endif()
endforeach()

# Exports.
if(NOT address_entries EQUAL expected_count)
  fail("the export address table has ${address_entries} entries, expected ${expected_count}")
endif()
list(SORT exports)
list(SORT expected_exports)
if(NOT exports STREQUAL expected_exports)
  fail("named exports differ from ${EXPORTS_DEF}:\n    found    ${exports}\n    expected ${expected_exports}")
endif()

# Imports: which DLLs.
set(expected_dlls KERNEL32.dll msvcrt.dll Ostrin.dll Horalib.dll)
foreach(name IN LISTS dlls)
  if(NOT name IN_LIST expected_dlls)
    fail("imports from an unexpected DLL: ${name}")
  endif()
endforeach()
foreach(name IN LISTS expected_dlls)
  if(NOT name IN_LIST dlls)
    fail("no imports from ${name}")
  endif()
endforeach()

# Imports from the platform libraries: by ordinal only, exactly these.
foreach(pair "Ostrin.dll;7:<none>,10:<none>,13:<none>,30:<none>,31:<none>" "Horalib.dll;1:<none>")
  list(GET pair 0 name)
  list(GET pair 1 wanted)
  string(REPLACE "," ";" wanted "${wanted}")
  set(found "${imports_${name}}")
  list(SORT found COMPARE NATURAL)
  list(SORT wanted COMPARE NATURAL)
  if(NOT found STREQUAL wanted)
    fail("imports from ${name}: found ${found}, expected ${wanted} (ordinal:name, <none> = by ordinal)")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "Kestrava.dll tables:\n${errors}")
endif()
list(LENGTH exports export_count)
message(STATUS "Kestrava.dll: ${export_count} exports at their ordinals; imports ${dlls}; platform imports by ordinal")
