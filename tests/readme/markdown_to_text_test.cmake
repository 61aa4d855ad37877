# cmake -DPERL=perl -P markdown_to_text_test.cmake: the Markdown of
# markdown_sample.md, holding every mark a README may use, must become
# exactly the plain text of markdown_sample.txt through
# cmake/markdown_to_text.pl, as Windows users read README.txt in Notepad.
execute_process(COMMAND ${PERL} ${CMAKE_CURRENT_LIST_DIR}/../../cmake/markdown_to_text.pl
  INPUT_FILE ${CMAKE_CURRENT_LIST_DIR}/markdown_sample.md OUTPUT_VARIABLE text
  COMMAND_ERROR_IS_FATAL ANY)
file(READ ${CMAKE_CURRENT_LIST_DIR}/markdown_sample.txt expected)
if(NOT text STREQUAL expected)
  message(FATAL_ERROR "markdown_sample.md became\n${text}\ninstead of\n${expected}")
endif()
message(STATUS "markdown_sample.md became the expected plain text")
