# drx_split_debug(TARGET...): keeps each target's debug sections in
# <file>.debug beside it, linked by name. Wine reads a mingw image whole
# at every start (its file alignment does not allow mapping it), debug
# sections included, so they cost start-up time where they are.
function(drx_split_debug)
  foreach(t IN LISTS ARGN)
    add_custom_command(TARGET ${t} POST_BUILD
      COMMAND x86_64-w64-mingw32-objcopy --only-keep-debug $<TARGET_FILE:${t}> $<TARGET_FILE:${t}>.debug
      COMMAND x86_64-w64-mingw32-objcopy --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${t}>.debug $<TARGET_FILE:${t}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${t}>
      VERBATIM)
  endforeach()
endfunction()
