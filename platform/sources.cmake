target_sources(kestrava_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/table_lock.cpp)
# The runtime table of the system built for: the only file of the library
# that calls the runtime's heap, files and process.
if(WIN32)
  target_sources(kestrava_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runtime_win32.cpp)
else()
  target_sources(kestrava_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runtime_posix.cpp)
endif()
