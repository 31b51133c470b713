# Checks what the library's own objects call of Windows, as nm lists their
# undefined symbols: the table lock is a critical section (the four
# CRITICAL_SECTION functions, imported from KERNEL32 and nothing else), and
# the file copy uses the C runtime's low-level file functions and error
# number through its DLL (_open, _read, _write, _close, _errno) and its heap.
# No object of the library calls pthreads. Run with -DNM=...
# -DOBJECTS=a.obj,b.obj,... -P.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" objects "${OBJECTS}")
set(errors "")
set(lock_object "")
set(copy_object "")

# The undefined symbols of object, in variable out.
function(undefined_symbols object out)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} -u ${object} failed")
  endif()
  string(REGEX MATCHALL "U [^\n]+" symbols "${listing}")
  list(TRANSFORM symbols REPLACE "^U " "")
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

foreach(object IN LISTS objects)
  undefined_symbols(${object} symbols)
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "pthread")
      string(APPEND errors "  ${object} calls ${symbol}\n")
    endif()
  endforeach()
  if(object MATCHES "table_lock\\.cpp\\.obj$")
    set(lock_object ${object})
    set(lock_symbols "${symbols}")
  elseif(object MATCHES "copy_file\\.cpp\\.obj$")
    set(copy_object ${object})
    set(copy_symbols "${symbols}")
  endif()
endforeach()

if(NOT lock_object OR NOT copy_object)
  message(FATAL_ERROR "the lock's or the copy's object is not among ${OBJECTS}")
endif()

# The lock: exactly the four critical section functions, through KERNEL32's
# import table (stdcall: @4).
set(wanted_lock __imp__DeleteCriticalSection@4 __imp__EnterCriticalSection@4 __imp__InitializeCriticalSection@4
                __imp__LeaveCriticalSection@4)
list(SORT lock_symbols)
if(NOT lock_symbols STREQUAL wanted_lock)
  string(APPEND errors "  the table lock calls ${lock_symbols}, expected ${wanted_lock}\n")
endif()

# The copy: the runtime's file functions and error number from its DLL.
foreach(symbol __imp___open __imp___read __imp___write __imp___close __imp___errno _malloc _free)
  if(NOT symbol IN_LIST copy_symbols)
    string(APPEND errors "  the file copy does not call ${symbol}\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "platform calls of the library:\n${errors}")
endif()
message(STATUS "table lock: ${lock_symbols}; file copy: ${copy_symbols}")
