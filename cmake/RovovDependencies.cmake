# Every dependency comes from a Debian package installed by tools/install-deps.sh.
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)
find_package(X11 REQUIRED)

find_path(CJSON_INCLUDE_DIR cjson/cJSON.h REQUIRED)
find_library(CJSON_LIBRARY cjson REQUIRED)
add_library(rovov_cjson INTERFACE)
target_include_directories(rovov_cjson INTERFACE ${CJSON_INCLUDE_DIR})
target_link_libraries(rovov_cjson INTERFACE ${CJSON_LIBRARY})

# CLAP API headers as Debian's dpf-source ships them.
find_path(ROVOV_CLAP_INCLUDE_DIR clap/entry.h
          PATHS /usr/share/dpf/distrho/src
          NO_DEFAULT_PATH)
add_library(rovov_clap_headers INTERFACE)
if(ROVOV_CLAP_INCLUDE_DIR)
  target_include_directories(rovov_clap_headers SYSTEM INTERFACE ${ROVOV_CLAP_INCLUDE_DIR})
endif()

# libsndfile, which the test host writes and reads WAV files with.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# NanoVG with its OpenGL 3 back end, as Debian's dpf-source ships it. nanovg.c
# is compiled once, as C++; it carries its own stb_image and stb_truetype
# implementations, so the project never defines those a second time. The GL3
# back end's implementation is compiled by gui/framework (NanoVGGL3.cpp).
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_path(ROVOV_NANOVG_DIR nanovg.h
          PATHS /usr/share/dpf/dgl/src/nanovg NO_DEFAULT_PATH REQUIRED)
set_source_files_properties(${ROVOV_NANOVG_DIR}/nanovg.c PROPERTIES LANGUAGE CXX)
add_library(rovov_nanovg STATIC ${ROVOV_NANOVG_DIR}/nanovg.c)
target_include_directories(rovov_nanovg SYSTEM PUBLIC ${ROVOV_NANOVG_DIR})
# Third-party source: its warnings are not ours to fix.
target_compile_options(rovov_nanovg PRIVATE -w)
target_link_libraries(rovov_nanovg PUBLIC OpenGL::OpenGL OpenGL::GLX m)
