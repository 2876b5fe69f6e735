# Helpers shared by the subsystems' CMake files.

# Every program, stand-in and test links the system's support library
# (common/), so that each stays one complete executable.

# drx_program(NAME SOURCES... [GUI] [LIBS ...]) : a product program in bin/.
function(drx_program name)
  cmake_parse_arguments(P "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  if(P_GUI)
    target_link_options(${name} PRIVATE -mwindows)
  else()
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS} common)
endfunction()

# drx_test_program(NAME SOURCES... [GUI] [LIBS ...]) : a helper program that
# tests start (a target, a fake child); lives in tests/, not in bin/.
function(drx_test_program name)
  cmake_parse_arguments(P "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRX_TEST_DIR})
  if(P_GUI)
    target_link_options(${name} PRIVATE -mwindows)
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS} common)
endfunction()

# drx_after_discovery(NAME PROPERTY VALUE): sets PROPERTY to VALUE (a list
# is kept whole) on every test discovered in the GoogleTest executable NAME.
function(drx_after_discovery name property value)
  string(TOLOWER ${property} tag)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_${tag}.cmake)
  file(WRITE ${script}
       "foreach(t IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${t}\" PROPERTIES ${property} \"${value}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# drx_gtest(NAME SOURCES... [LIBS ...] [LABEL l] [LOCK resource...] [DEPENDS targets...])
# A GoogleTest executable run under Wine; each test case is one CTest test.
function(drx_gtest name)
  cmake_parse_arguments(P "" "LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS;LOCK" ${ARGN})
  add_executable(${name} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DRX_TEST_DIR})
  target_link_libraries(${name} PRIVATE drxtest gtest_main ${P_LIBS} common)
  # Test code needs neither speed nor debug info; building it plainly keeps
  # the whole build short.
  target_compile_options(${name} PRIVATE -O0 -g0)
  if(P_DEPENDS)
    add_dependencies(${name} ${P_DEPENDS})
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" subsystem "${rel}")
  set(props LABELS "${P_LABEL}")
  if(NOT P_TIMEOUT)
    set(P_TIMEOUT 120)
  endif()
  list(APPEND props TIMEOUT ${P_TIMEOUT})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${DRX_TEST_DIR}
    PROPERTIES ${props})
  # The resources its tests hold, and every test's subsystem name (the top
  # folder it is defined under, so that `-L storage` finds the rawcopy and
  # wizard tests) as a second label: the discovered tests' properties take
  # neither list, so both are set by scripts CTest reads after the discovery.
  if(P_LOCK)
    drx_after_discovery(${name} RESOURCE_LOCK "${P_LOCK}")
  endif()
  if(subsystem IN_LIST DRX_ALL_SUBSYSTEMS AND NOT subsystem STREQUAL "${P_LABEL}")
    drx_after_discovery(${name} LABELS "${P_LABEL};${subsystem}")
  endif()
endfunction()
