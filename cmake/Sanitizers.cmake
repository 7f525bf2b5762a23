# Sanitized builds. TAVRIN_SANITIZE instruments every target of the build
# (libraries, tests, programs) with the sanitizers it lists; the suite then
# runs as usual and a finding fails the test that met it.
#
#   address;undefined  AddressSanitizer (with LeakSanitizer) and
#                      UndefinedBehaviorSanitizer; every finding ends the
#                      program (no recovery), so nothing passes by.
#   thread             ThreadSanitizer.
#
# TAVRIN_FUZZ instruments the build for libFuzzer (coverage, AddressSanitizer,
# UndefinedBehaviorSanitizer) and adds the harnesses of tests/fuzz; it needs
# clang.
if(TAVRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRIN_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  set(TAVRIN_SANITIZE "address;undefined")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TAVRIN_SANITIZE)
  list(JOIN TAVRIN_SANITIZE "," tavrin_sanitizers)
  add_compile_options(-fsanitize=${tavrin_sanitizers} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${tavrin_sanitizers})
  if("undefined" IN_LIST TAVRIN_SANITIZE)
    # A finding is a failure, not a line in the log.
    add_compile_options(-fno-sanitize-recover=all)
  endif()
endif()
