# Run as a script (cmake -P) at build time for kestrava.exe:
#  - ZONEINFO_SOURCE (the build machine's zone database, from Debian's
#    tzdata) to ZONEINFO_DESTINATION: every zone's TZif file, links
#    followed, without the leap-second (right/) and duplicate (posix/)
#    trees; the package ships it, since Windows has no IANA database.
#  - CLDR_WINDOWS_ZONES (windowsZones.xml of Debian's unicode-cldr-core) to
#    MAPPING_HEADER: the IANA zone of each Windows zone name ("W. Europe
#    Standard Time" is Europe/Berlin), as CLDR's territory 001 gives it.
cmake_policy(SET CMP0009 NEW)
file(GLOB_RECURSE zones RELATIVE ${ZONEINFO_SOURCE} ${ZONEINFO_SOURCE}/*)
set(copied 0)
foreach(zone IN LISTS zones)
  if(zone MATCHES "^(right|posix)/" OR zone MATCHES "^(localtime|posixrules|Factory)$")
    continue()
  endif()
  file(READ ${ZONEINFO_SOURCE}/${zone} head LIMIT 4 HEX)
  if(NOT head STREQUAL "545a6966") # "TZif"
    continue()
  endif()
  get_filename_component(folder ${ZONEINFO_DESTINATION}/${zone} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  # COPY_FILE copies what a link points to.
  file(COPY_FILE ${ZONEINFO_SOURCE}/${zone} ${ZONEINFO_DESTINATION}/${zone} ONLY_IF_DIFFERENT)
  math(EXPR copied "${copied} + 1")
endforeach()
if(copied LESS 300)
  message(FATAL_ERROR "only ${copied} zones in ${ZONEINFO_SOURCE}: is Debian's tzdata installed?")
endif()

file(READ ${CLDR_WINDOWS_ZONES} cldr)
string(REGEX MATCHALL "<mapZone other=\"[^\"]+\" territory=\"001\" type=\"[^\"]+\"" entries "${cldr}")
set(rows "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "<mapZone other=\"([^\"]+)\" territory=\"001\" type=\"([^\"]+)\"" "    {\"\\1\", \"\\2\"},\n"
         row "${entry}")
  string(APPEND rows "${row}")
endforeach()
if(rows STREQUAL "")
  message(FATAL_ERROR "no zone of territory 001 in ${CLDR_WINDOWS_ZONES}")
endif()
file(WRITE ${MAPPING_HEADER}.new "// Made at build time from CLDR's windowsZones.xml (territory 001): do not edit.\n"
  "static const struct { const char *windows; const char *iana; } WINDOWS_ZONES[] = {\n${rows}};\n")
file(COPY_FILE ${MAPPING_HEADER}.new ${MAPPING_HEADER} ONLY_IF_DIFFERENT)
file(REMOVE ${MAPPING_HEADER}.new)
