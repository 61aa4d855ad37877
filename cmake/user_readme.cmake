# kivmod_user_readme(OUTPUT PLATFORM [CRLF]): writes the README a user of one
# platform gets, made from the repository's README.md. Parts of README.md
# meant for one platform only lie between HTML comments, which Markdown
# viewers do not show:
#   <!-- windows --> ... <!-- /windows -->   for Windows alone
#   <!-- linux --> ... <!-- /linux -->       for Linux alone
#   <!-- source --> ... <!-- /source -->     for the source tree alone
# PLATFORM (windows or linux) keeps its own parts, without the comments, and
# drops the other's and the source tree's. CRLF gives Windows line ends, for Notepad.
function(kivmod_user_readme output platform)
  file(READ ${PROJECT_SOURCE_DIR}/README.md text)
  foreach(tag windows linux source)
    set(open "<!-- ${tag} -->\n")
    set(close "<!-- /${tag} -->\n")
    if(tag STREQUAL platform)
      string(REPLACE "${open}" "" text "${text}")
      string(REPLACE "${close}" "" text "${text}")
      continue()
    endif()
    while(TRUE)
      string(FIND "${text}" "${open}" begin)
      if(begin EQUAL -1)
        break()
      endif()
      string(SUBSTRING "${text}" 0 ${begin} before)
      string(SUBSTRING "${text}" ${begin} -1 rest)
      string(FIND "${rest}" "${close}" end)
      if(end EQUAL -1)
        message(FATAL_ERROR "README.md: ${open} without ${close}")
      endif()
      string(LENGTH "${close}" close_length)
      math(EXPR end "${end} + ${close_length}")
      string(SUBSTRING "${rest}" ${end} -1 after)
      set(text "${before}${after}")
    endwhile()
  endforeach()
  if("CRLF" IN_LIST ARGN)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  # Rewritten only when it changes, and made again whenever README.md does.
  file(WRITE ${output}.new "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${output}.new ${output})
  file(REMOVE ${output}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
endfunction()
