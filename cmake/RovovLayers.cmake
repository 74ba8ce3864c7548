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

# One test executable per tests/<layer>/**/*Test.cpp file, linked with the layer
# library and the shared test support. Under ThreadSanitizer only the
# *ThreadTest.cpp files are built.
# A layer in a nested folder (gui/framework) names its library and tests with
# '_' in place of '/' (rovov_gui_framework, gui_framework.WidgetTest).
function(rovov_layer_tests layer)
  cmake_parse_arguments(T "" "" "LIBS;DEPENDS" ${ARGN})
  string(REPLACE "/" "_" lname ${layer})
  if(ROVOV_SANITIZER STREQUAL "thread")
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*ThreadTest.cpp)
  else()
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*Test.cpp)
  endif()
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(exe test_${lname}_${base})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE rovov_${lname} rovov_testsupport ${T_LIBS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    if(T_DEPENDS)
      add_dependencies(${exe} ${T_DEPENDS})
    endif()
    add_test(NAME ${lname}.${base} COMMAND ${exe})
    set_tests_properties(${lname}.${base} PROPERTIES TIMEOUT 600
      ENVIRONMENT "ROVOV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ROVOV_BINARY_DIR=${PROJECT_BINARY_DIR};ROVOV_TEST_MODULES=${PROJECT_BINARY_DIR}/tests/modules")
  endforeach()
endfunction()
