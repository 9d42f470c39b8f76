# Run by CPack on the staged package tree before it is packed: strips the
# programs as Debian's own packages are stripped, dropping the compilers'
# .comment and .note sections that nothing reads at run time. The build's
# own strip (CPACK_QUORVEL_STRIP): the host's knows only the host's machine.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file ${staged})
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(
      COMMAND ${CPACK_QUORVEL_STRIP} --remove-section=.comment --remove-section=.note ${file}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip failed on ${file}")
    endif()
  endif()
endforeach()
