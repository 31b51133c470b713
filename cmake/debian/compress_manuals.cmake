# Run by CPack on the staged tree, before it makes the package: Debian
# wants manual pages compressed, the most, with no name or time inside. The
# installed tree keeps them as they are.
file(GLOB_RECURSE kestrava_manual_pages LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(page IN LISTS kestrava_manual_pages)
  if(page MATCHES "/share/man/([^/]+/)?man[1-9][^/]*/[^/]+\\.[1-9][a-z]*$" AND NOT IS_SYMLINK "${page}")
    execute_process(COMMAND gzip -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
