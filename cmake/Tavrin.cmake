# tavrin_add_library(NAME SOURCES... [LINKS ...])
# One static library per subsystem; its links follow the subsystems it
# builds on and never form a cycle.
function(tavrin_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# tavrin_add_test(NAME LABEL label [GUI] SOURCES... [LINKS ...])
# Each test binary belongs to one subsystem; every case is registered with
# CTest under that subsystem's label, so `ctest -L engine` runs one subsystem.
# Qt runs offscreen, so no display is needed. GUI binaries get a
# QApplication, the others a QCoreApplication.
function(tavrin_add_test name)
  cmake_parse_arguments(ARG "GUI" "LABEL" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    set(main tavrin_testmain_gui)
  else()
    set(main tavrin_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} ${main} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 120)
endfunction()
