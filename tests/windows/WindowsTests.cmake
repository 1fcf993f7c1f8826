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
add_test(NAME WindowsExecutable
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/exe_test.sh $<TARGET_FILE:mailcleave>
                 ${PROJECT_VERSION})

# The scripts run by the interpreter's path, not its imported target: ctest would start the
# target through the cross build's emulator, and wine loses a native program's exit status.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_executable(hold_file windows/hold_file.cpp)
add_test(NAME WindowsEndToEnd
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/e2e_test.py
                 $<TARGET_FILE:mailcleave> --hold $<TARGET_FILE:hold_file>)
# Writes and splits a mailbox of more than 4 GiB: minutes. ctest -LE large leaves it out.
add_test(NAME WindowsOver4GiB
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/e2e_test.py
                 $<TARGET_FILE:mailcleave> --large)
set_tests_properties(WindowsOver4GiB PROPERTIES LABELS large TIMEOUT 3600)
add_test(NAME WindowsLabels
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/labels_test.py
                 $<TARGET_FILE:mailcleave>)
add_test(NAME WindowsZip
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/zip_test.sh ${CMAKE_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR}/sample/sample.mbox)

add_executable(mailcleave_tests ${PORTABLE_TESTS})
target_include_directories(mailcleave_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(mailcleave_tests PRIVATE
  MAILCLEAVE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
target_link_libraries(mailcleave_tests PRIVATE mailcleave_core gtest_main)
gtest_discover_tests(mailcleave_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
