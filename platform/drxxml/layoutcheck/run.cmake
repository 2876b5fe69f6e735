# Runs the layout check under the build tree's Wine prefix (made by the
# emulator if it is not there yet, without a display, as the test run
# makes it) and, when it fails, says which library revisions it failed on.
unset(ENV{DISPLAY})
execute_process(COMMAND ${EMULATOR} ${CHECK} ${CORPUS} ${DOCUMENT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(STRINGS ${PIN} pinned REGEX "^[a-z]")
  set(built "(unknown)")
  if(EXISTS ${RESOLVED})
    file(STRINGS ${RESOLVED} built REGEX "^[a-z]")
  endif()
  list(JOIN pinned ", " pinned)
  list(JOIN built ", " built)
  message(FATAL_ERROR "The XPath byte code does not hold against the XML library sources built here "
                      "(${built}; pinned: ${pinned}): its copies of the library's private structures "
                      "must be brought up to this revision, and the pin moved to it, before it can be used.")
endif()
