# One static library per layer: every .cpp/.c file of the layer's folder and
# its concept sub-folders.
# rovov_layer(<name> [DEPS <lower layers or libraries>...] [EXCLUDE <file names>...])
function(rovov_layer name)
  cmake_parse_arguments(L "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(srcs)
    add_library(rovov_${name} STATIC ${srcs})
    target_include_directories(rovov_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(rovov_${name} PUBLIC ${L_DEPS})
  else()
    add_library(rovov_${name} INTERFACE)
    target_include_directories(rovov_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(rovov_${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# Test code (the test programs and their support libraries): -O1, which
# compiles much faster than -O2 while the code under test keeps its own flags,
# and the GoogleTest and GoogleMock headers precompiled once (in rovov_testmain)
# for every test target. One precompiled header serves only code compiled with
# the same flags, so test libraries and programs alike are compiled as the
# compiler's default code (position-independent for executables on Debian);
# the programs then link without PIE, so they need no run-time relocations.
function(rovov_test_code target)
  target_compile_options(${target} PRIVATE -O1)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(target STREQUAL "rovov_testmain")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  else()
    target_precompile_headers(${target} REUSE_FROM rovov_testmain)
  endif()
endfunction()

# The test programs of tests/<layer>/: one per folder holding *Test.cpp files
# (tests/core/text -> test_core_text), so the libraries are linked once per
# folder, not once per file. Each program links the layer library, the shared
# test support and the main of tests/support/main. Every test file stays one
# ctest entry, named <layer>.<file name> (core.SymbolTest, gui_framework.WidgetTest
# for the nested layer gui/framework), that runs only that file's tests
# (--source=<file>), in a process of its own.
# A file that replaces the global operator new (its own, or the allocation
# counter of tests/support/AllocationCounter.h) is a program of its own, so no
# other file's tests run under the replacement.
# Under ThreadSanitizer only the *ThreadTest.cpp files are built.
function(rovov_layer_tests layer)
  cmake_parse_arguments(T "" "" "LIBS;DEPENDS" ${ARGN})
  string(REPLACE "/" "_" lname ${layer})
  if(ROVOV_SANITIZER STREQUAL "thread")
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*ThreadTest.cpp)
  else()
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*Test.cpp)
  endif()
  set(exes)
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    get_filename_component(dir ${rel} DIRECTORY)
    file(STRINGS ${src} own_new LIMIT_COUNT 1
         REGEX "tests/support/AllocationCounter\\.h|operator new *\\(")
    if(own_new)
      set(exe test_${lname}_${base})
    else()
      string(REPLACE "/" "_" exe "test_${dir}")
    endif()
    if(NOT exe IN_LIST exes)
      list(APPEND exes ${exe})
      set(srcs_${exe})
    endif()
    list(APPEND srcs_${exe} ${src})
    add_test(NAME ${lname}.${base} COMMAND ${exe} --source=${rel})
    set_tests_properties(${lname}.${base} PROPERTIES TIMEOUT 600
      ENVIRONMENT "ROVOV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ROVOV_BINARY_DIR=${PROJECT_BINARY_DIR};ROVOV_TEST_MODULES=${PROJECT_BINARY_DIR}/tests/modules")
  endforeach()
  foreach(exe IN LISTS exes)
    add_executable(${exe} ${srcs_${exe}})
    target_link_libraries(${exe} PRIVATE rovov_${lname} rovov_testsupport ${T_LIBS}
                          rovov_testmain GTest::gtest GTest::gmock)
    rovov_test_code(${exe})
    if(T_DEPENDS)
      add_dependencies(${exe} ${T_DEPENDS})
    endif()
  endforeach()
endfunction()
