# kivmod_ready_for_signing(TARGET): once TARGET, a Windows program the
# release ships, is linked, pads it and sets its PE checksum
# (cmake/pad_and_checksum_pe.pl), so that an Authenticode signature added
# later comes off again with `osslsigncode remove-signature` and gives back
# the program's bytes exactly. cmake/packaging.cmake does the same to the
# installed programs after `cmake --install --strip` has rewritten them.
find_program(KIVMOD_PERL perl REQUIRED)
set(kivmod_pad_and_checksum ${CMAKE_CURRENT_LIST_DIR}/pad_and_checksum_pe.pl)

function(kivmod_ready_for_signing target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${KIVMOD_PERL} ${kivmod_pad_and_checksum} $<TARGET_FILE:${target}> VERBATIM)
endfunction()
