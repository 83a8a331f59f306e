# The browser build's libraries (Emscripten's toolchain): what the desktop takes from Debian's
# packages comes here from header-only packages, Bullet built for wasm (scripts/web), our own stb
# implementation file and Emscripten's own GLES 3 and OpenAL.

# Header-only libraries come from the machine's /usr/include, but that folder cannot be on the
# include path: its C library headers would shadow Emscripten's. A folder of links holds only them.
set(host_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${host_include})
foreach(header glm/glm.hpp nlohmann/json.hpp stb/stb_truetype.h)
  get_filename_component(folder ${header} DIRECTORY)
  find_path(found_${folder} ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT found_${folder})
    message(FATAL_ERROR "${header} not found under /usr/include (scripts/web installs it)")
  endif()
  file(CREATE_LINK ${found_${folder}}/${folder} ${host_include}/${folder} SYMBOLIC)
endforeach()

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${host_include})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${host_include})
# No threads in the browser build: nothing to link.
add_library(Threads::Threads INTERFACE IMPORTED)
add_library(OpenAL::OpenAL INTERFACE IMPORTED)
target_link_libraries(OpenAL::OpenAL INTERFACE -lopenal)

# The implementations Debian's libstb holds natively.
enable_language(C)
add_library(boatrace_stb STATIC ${CMAKE_SOURCE_DIR}/src/platform/render/web/stb_implementation.c)
target_include_directories(boatrace_stb SYSTEM PUBLIC ${host_include})
set(BOATRACE_STB boatrace_stb)

# Bullet's three libraries, built by scripts/web into a cache folder outside the clone.
set(BOATRACE_BULLET_DIR "" CACHE PATH "Bullet built for wasm (scripts/web builds it)")
if(NOT EXISTS ${BOATRACE_BULLET_DIR}/lib/libBulletDynamics.a)
  message(FATAL_ERROR "BOATRACE_BULLET_DIR does not hold Bullet built for wasm: build with scripts/web")
endif()
set(BULLET_INCLUDE_DIRS ${BOATRACE_BULLET_DIR}/include)
set(BULLET_LIBRARIES ${BOATRACE_BULLET_DIR}/lib/libBulletDynamics.a
  ${BOATRACE_BULLET_DIR}/lib/libBulletCollision.a ${BOATRACE_BULLET_DIR}/lib/libLinearMath.a)


# The coroutines' awaiters hand control straight to the next coroutine: wasm tail calls. Wasm's
# own exceptions make the smaller and faster build. Wasm SIMD (every browser with tail calls has
# it) makes a frame faster and plays the same races as the desktop; Bullet is built without it
# (scripts/web): there it made races part from the desktop's after a few minutes of play.
# Emscripten's libc++ has coroutines only under <experimental/coroutine>, which
# compat/web/coroutine maps onto <coroutine>.
add_compile_options(-mtail-call -fwasm-exceptions -msimd128)
add_link_options(-mtail-call -fwasm-exceptions -msimd128 -sALLOW_MEMORY_GROWTH=1)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/src/platform/compat/web)
# Every program draws (or may) through WebGL2, the GLES 3 the renderer is written for.
add_link_options(-sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2)

# googletest from its Debian source package, compiled with the flags above like the rest (it names its GTest:: targets).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  target_compile_options(${lib} PRIVATE -O1)
endforeach()

# Node runs the unit tests and the headless program: the real file system (tests read assets/
# and write temporary folders), and the exit code passed on.
set(BOATRACE_NODE_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1)
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)

# The page: build/web/index.html, index.js, index.wasm, index.data.
set(BOATRACE_WEB_DIR ${CMAKE_SOURCE_DIR}/build/web CACHE PATH "Where the page is built")

# boatrace_web_page(target): links `target` as the page, with the assets and the font preloaded.
function(boatrace_web_page target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX .html
    RUNTIME_OUTPUT_DIRECTORY ${BOATRACE_WEB_DIR})
  # The font at the path the desktop reads it from, cut to the glyphs the game's texts use.
  set(font_in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
  set(font_out ${CMAKE_BINARY_DIR}/font/DejaVuSans.ttf)
  find_program(FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  file(GLOB_RECURSE text_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
    ${CMAKE_SOURCE_DIR}/assets/*.json)
  add_custom_command(OUTPUT ${font_out}
    COMMAND ${FONT_PYTHON} ${CMAKE_SOURCE_DIR}/tools/subset_font.py ${font_in} ${font_out}
            ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/assets
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/subset_font.py ${text_sources}
    COMMENT "Cutting the font to the game's glyphs" VERBATIM)
  add_custom_target(${target}_font DEPENDS ${font_out})
  add_dependencies(${target} ${target}_font)

  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  # SHELL: keeps CMake from merging the repeated option names into one.
  target_link_options(${target} PRIVATE -lidbfs.js
    -sMINIFY_HTML=0 "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:--preload-file ${font_out}@${font_in}")
  set(depends ${asset_files} ${font_out})
  if(EXISTS ${CMAKE_SOURCE_DIR}/web/index.html)
    target_link_options(${target} PRIVATE "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/index.html")
    list(APPEND depends ${CMAKE_SOURCE_DIR}/web/index.html)
  endif()
  file(GLOB pre_js CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/app/web/*.pre.js)
  foreach(js IN LISTS pre_js)
    target_link_options(${target} PRIVATE "SHELL:--pre-js ${js}")
    list(APPEND depends ${js})
  endforeach()
  set_target_properties(${target} PROPERTIES LINK_DEPENDS "${depends}")

  # The manifest, icons and service worker beside the page, stamped with this build.
  if(EXISTS ${CMAKE_SOURCE_DIR}/web/package.py)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${FONT_PYTHON} ${CMAKE_SOURCE_DIR}/web/package.py ${BOATRACE_WEB_DIR} VERBATIM)
  endif()
endfunction()
