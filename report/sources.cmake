target_sources(kestrava_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/copy_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp)
