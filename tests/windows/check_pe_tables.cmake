# Checks the export and import tables of Kestrava.dll as objdump -p prints
# them. Exports: the 40 functions, each under its plain name at its fixed
# ordinal, and nothing else. Imports: Ostrin.dll and Horalib.dll by ordinal
# only (no names), the platform's ordinals exactly, and besides them
# KERNEL32.dll and msvcrt.dll and no other DLL (no MinGW runtime DLL).
# Run with -DOBJDUMP=... -DDLL=... -P.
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

# The exports a host relies on, in the order of their ordinals from 1.
set(export_names
  get_handle release_handle group_list group_new group_readby_unique group_readby_code group_readby_desc
  group_write group_get_unique group_get_code group_get_desc group_get_items group_set_code group_set_desc
  item_new item_readby_unique item_write item_get_disabled item_get_desc item_get_schedule item_set_disabled
  item_set_order item_set_time item_set_due item_set_desc item_set_schedule item_get_time item_get_due
  log_new log_set_comment log_set_tech log_write group_get_log log_readby_timestamp log_get_comment
  log_get_tech item_readby_id item_set_id item_set_count item_get_id)
set(expected_exports "")
set(ordinal 0)
foreach(name IN LISTS export_names)
  math(EXPR ordinal "${ordinal} + 1")
  list(APPEND expected_exports "${ordinal}:kestrava_${name}")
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
  fail("named exports differ:\n    found    ${exports}\n    expected ${expected_exports}")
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
