target_sources(kestrava_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/group_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/group_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/group_reads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/group_write.cpp)
