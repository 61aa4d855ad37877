# cmake -P markdown_to_text_test.cmake: the Markdown of markdown_sample.md,
# holding every mark a README may use, must become exactly the plain text of
# markdown_sample.txt, as Windows users read README.txt in Notepad.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/markdown_to_text.cmake)
file(READ ${CMAKE_CURRENT_LIST_DIR}/markdown_sample.md text)
file(READ ${CMAKE_CURRENT_LIST_DIR}/markdown_sample.txt expected)
kivmod_markdown_to_text(text)
if(NOT text STREQUAL expected)
  message(FATAL_ERROR "markdown_sample.md became\n${text}\ninstead of\n${expected}")
endif()
message(STATUS "markdown_sample.md became the expected plain text")
