# Checks what the library's own objects call of Windows, as nm lists their
# undefined symbols: the table lock is a critical section (the four
# CRITICAL_SECTION functions, imported from KERNEL32 and nothing else); the
# runtime table calls the C runtime's low-level file functions through its
# DLL (_open, _read, _write, _commit, _close) and its heap, and is the only
# object that calls the runtime's file and process functions. No object of the
# library calls pthreads. Run with -DNM=... -DOBJECTS=a.obj,b.obj,... -P.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" objects "${OBJECTS}")
set(errors "")
set(lock_object "")
set(runtime_object "")
# The runtime's file and process functions, which only the runtime table calls.
set(runtime_functions __imp___open __imp___read __imp___write __imp___commit __imp___close __imp___access
                      __imp___unlink __imp___getpid _rename)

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
  elseif(object MATCHES "runtime_win32\\.cpp\\.obj$")
    set(runtime_object ${object})
    set(runtime_symbols "${symbols}")
  else()
    foreach(symbol IN LISTS symbols)
      if(symbol IN_LIST runtime_functions)
        string(APPEND errors "  ${object} calls ${symbol} past the runtime table\n")
      endif()
    endforeach()
  endif()
endforeach()

if(NOT lock_object OR NOT runtime_object)
  message(FATAL_ERROR "the lock's or the runtime table's object is not among ${OBJECTS}")
endif()

# The lock: exactly the four critical section functions, through KERNEL32's
# import table (stdcall: @4).
set(wanted_lock __imp__DeleteCriticalSection@4 __imp__EnterCriticalSection@4 __imp__InitializeCriticalSection@4
                __imp__LeaveCriticalSection@4)
list(SORT lock_symbols)
if(NOT lock_symbols STREQUAL wanted_lock)
  string(APPEND errors "  the table lock calls ${lock_symbols}, expected ${wanted_lock}\n")
endif()

# The runtime table: the runtime's file functions from its DLL, and its heap.
foreach(symbol __imp___open __imp___read __imp___write __imp___commit __imp___close _malloc _free)
  if(NOT symbol IN_LIST runtime_symbols)
    string(APPEND errors "  the runtime table does not call ${symbol}\n")
  endif()
endforeach()

if(errors)
  message(FATAL_ERROR "platform calls of the library:\n${errors}")
endif()
message(STATUS "table lock: ${lock_symbols}; runtime table: ${runtime_symbols}")
