target_sources(kestrava_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/item_count.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_fields.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_reads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_schedule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_write.cpp)
