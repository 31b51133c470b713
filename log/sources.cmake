target_sources(kestrava_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/log_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_range.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_read.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/month_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/months.cpp)
