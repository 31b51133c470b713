target_sources(kestrava_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_slots.cpp)
