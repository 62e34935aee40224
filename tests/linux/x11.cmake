# The X11 tests (hot keys, the user's window given back, the paste of
# "вставлять сразу"): each case runs its own Xvfb and types through XTEST
# (libxcb-xtest0-dev); without Xvfb installed they are skipped.
# Included from tests/linux/CMakeLists.txt.
if(TARGET tesmira_shell_x11)
  find_package(PkgConfig QUIET)
  pkg_check_modules(TESMIRA_XCB_TEST IMPORTED_TARGET xcb-xtest)
  if(TESMIRA_XCB_TEST_FOUND)
    if(NOT TARGET GTest::gtest_main)
      find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
    add_executable(tesmira_x11_tests
      ${CMAKE_CURRENT_LIST_DIR}/foreground_x11_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/hotkeys_x11_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/keymap_x11_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/paste_x11_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/selection_reader_x11_test.cpp
    )
    tesmira_target(tesmira_x11_tests)
    # Each case's X server is a session of the project's own session command.
    target_compile_definitions(tesmira_x11_tests PRIVATE
      TESMIRA_SESSION_COMMAND="${PROJECT_SOURCE_DIR}/scripts/session.sh")
    target_link_libraries(tesmira_x11_tests PRIVATE tesmira_shell_x11 PkgConfig::TESMIRA_XCB_TEST
                          GTest::gtest_main)
    gtest_discover_tests(tesmira_x11_tests PROPERTIES TIMEOUT 180)
  else()
    message(STATUS "xcb-xtest not found: no X11 hot key tests (Debian: libxcb-xtest0-dev)")
  endif()
endif()
