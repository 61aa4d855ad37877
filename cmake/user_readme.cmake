# kivmod_user_readme(OUTPUT PLATFORM [CRLF] [PLAIN_TEXT] [UTF8_BOM] VALUES NAME=VALUE...):
# writes the README a user of one download gets, made from the repository's
# README.md. Parts of README.md meant for one platform only lie between HTML
# comments, which Markdown viewers do not show:
#   <!-- windows --> ... <!-- /windows -->   for Windows alone
#   <!-- linux --> ... <!-- /linux -->       for Linux alone
#   <!-- source --> ... <!-- /source -->     for the source tree alone
# and a single line (a table row) may end in such a comment, `<!-- linux -->`,
# for that platform alone. PLATFORM (windows or linux) keeps its own parts,
# without the comments, and drops the others.
#
# README.md writes what differs from one download to the next as {NAME}:
# {version}, {release} (the download's name, Kivmod-0.3-win32), {bits} and
# {other_bits} (its width and the other one), {file_version} (Kivmod.exe's,
# 0.3.0.0). VALUES gives them; one left without a value stops the build.
#
# PLAIN_TEXT turns the Markdown into plain text for Notepad, through
# cmake/markdown_to_text.pl (Perl, which the Windows build needs anyway); CRLF
# gives Windows line ends, and UTF8_BOM starts the file with the byte order
# mark by which every Notepad, not only those of Windows 10 and later, reads
# UTF-8 (names such as Łódź) as UTF-8. Either way no two blank lines follow
# each other where a part was left out.
set(KIVMOD_README_PLACEHOLDERS version release bits other_bits file_version)

function(kivmod_user_readme output platform)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CRLF;PLAIN_TEXT;UTF8_BOM" "" "VALUES")
  file(READ ${PROJECT_SOURCE_DIR}/README.md text)
  if(NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()

  # The parts, line by line (not as a CMake list, which would split and join
  # lines at their semicolons, brackets and trailing backslashes).
  set(kept "")
  set(left_out "")
  set(number 0)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^<!-- (/?)(windows|linux|source) -->$")
      set(closing "${CMAKE_MATCH_1}")
      set(tag "${CMAKE_MATCH_2}")
      if(closing STREQUAL "" AND NOT left_out STREQUAL "")
        message(FATAL_ERROR "README.md:${number}: <!-- ${tag} --> inside the part ${left_out}")
      elseif(closing STREQUAL "" AND NOT tag STREQUAL platform)
        set(left_out ${tag})
      elseif(closing STREQUAL "/" AND tag STREQUAL left_out)
        set(left_out "")
      endif()
      continue()
    endif()
    if(NOT left_out STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^(.*[^ ]) +<!-- (windows|linux|source) -->$")
      if(NOT CMAKE_MATCH_2 STREQUAL platform)
        continue()
      endif()
      set(line "${CMAKE_MATCH_1}")
    endif()
    string(APPEND kept "${line}\n")
  endwhile()
  if(NOT left_out STREQUAL "")
    message(FATAL_ERROR "README.md: <!-- ${left_out} --> without <!-- /${left_out} -->")
  endif()
  set(text "${kept}")

  foreach(value IN LISTS arg_VALUES)
    if(NOT value MATCHES "^([a-z_]+)=(.*)$")
      message(FATAL_ERROR "kivmod_user_readme: VALUES takes NAME=VALUE, not ${value}")
    endif()
    string(REPLACE "{${CMAKE_MATCH_1}}" "${CMAKE_MATCH_2}" text "${text}")
  endforeach()
  foreach(name IN LISTS KIVMOD_README_PLACEHOLDERS)
    string(FIND "${text}" "{${name}}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "README.md names {${name}} where the ${platform} README has no value for it")
    endif()
  endforeach()

  if(arg_PLAIN_TEXT)
    find_program(KIVMOD_PERL perl REQUIRED)
    file(WRITE ${output}.md "${text}")
    execute_process(COMMAND ${KIVMOD_PERL} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/markdown_to_text.pl
      INPUT_FILE ${output}.md OUTPUT_FILE ${output}.text COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${output}.text text)
  else()
    string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
  endif()
  if(arg_UTF8_BOM)
    string(ASCII 239 187 191 bom)
    string(PREPEND text "${bom}")
  endif()
  set(newline_style UNIX)
  if(arg_CRLF)
    set(newline_style CRLF)
  endif()
  # configure_file gives the line ends, and rewrites the README only when it
  # changes; it would also fill in an @NAME@, which the text must not hold.
  if(text MATCHES "@[A-Za-z_0-9/.+-]+@")
    message(FATAL_ERROR "README.md holds ${CMAKE_MATCH_0}, which configuring would replace")
  endif()
  file(WRITE ${output}.in "${text}")
  configure_file(${output}.in ${output} @ONLY NEWLINE_STYLE ${newline_style})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/markdown_to_text.pl)
endfunction()
