# The unit tests that any platform can run, cross-built with GoogleTest from Debian's sources
# and run through wine, after two checks of the program itself.
set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# First: the program runs at all (a 32-bit program under a wine without its 32-bit half prints
# nothing and ends with status 0) and says what the Linux build says.
add_test(NAME WindowsHelp
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/help_test.sh $<TARGET_FILE:mailcleave>
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/help.txt)
add_test(NAME WindowsNeedsOnlySystemLibraries
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/static_link_test.sh $<TARGET_FILE:mailcleave>)

add_executable(mailcleave_tests ${PORTABLE_TESTS})
target_include_directories(mailcleave_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(mailcleave_tests PRIVATE mailcleave_core gtest_main)
gtest_discover_tests(mailcleave_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
