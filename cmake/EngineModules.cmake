# Builds the engine's module libraries from the table in the top-level CMakeLists.txt and the
# umbrella target boatrace_platform that links them all.

# Keeps in `var` the sources of this build's platform: a file that includes SDL is the desktop's
# alone, a file in a web/ folder the browser's alone. The browser's JS glue beside them
# (*.lib.js, *.pre.js) is linked by the targets themselves.
function(platform_sources var)
  set(kept "")
  foreach(file IN LISTS ${var})
    if(file MATCHES "/web/[^/]+$")
      set(web_only TRUE)
    else()
      set(web_only FALSE)
    endif()
    file(STRINGS ${file} sdl_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<SDL")
    if(EMSCRIPTEN AND NOT sdl_includes)
      list(APPEND kept ${file})
    elseif(NOT EMSCRIPTEN AND NOT web_only)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

function(engine_modules table)
  set(check_args "")
  set(all_sources "")
  foreach(row IN LISTS table)
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 name)
    list(GET cells 1 dirs)
    list(GET cells 2 uses)
    list(GET cells 3 outside)
    foreach(var name dirs uses outside)
      string(STRIP "${${var}}" ${var})
      separate_arguments(${var} UNIX_COMMAND "${${var}}")
    endforeach()

    set(sources "")
    foreach(dir IN LISTS dirs)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/platform/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/${dir}/*.h)
      list(APPEND sources ${found})
    endforeach()
    list(APPEND all_sources ${sources})
    platform_sources(sources)

    set(target boatrace_platform_${name})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_compile_definitions(${target} PUBLIC GLM_ENABLE_EXPERIMENTAL)
    foreach(used IN LISTS uses)
      target_link_libraries(${target} PUBLIC boatrace_platform_${used})
    endforeach()
    target_link_libraries(${target} PUBLIC ${outside})
    add_dependencies(${target} boatrace_layering)
    list(JOIN dirs "," dir_text)
    list(JOIN uses "," use_text)
    list(APPEND check_args "${name}=${dir_text}:${use_text}")
    list(APPEND targets ${target})
  endforeach()

  # The check reads every engine file on each build in which one changed: an include that the
  # table does not allow fails the build, naming the file and the line.
  list(JOIN check_args "|" check_table)
  set(stamp ${CMAKE_BINARY_DIR}/layering.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DTABLE=${check_table}" -DROOT=${CMAKE_SOURCE_DIR}/src -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
    DEPENDS ${all_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
    COMMENT "Checking the engine's include layering" VERBATIM)
  add_custom_target(boatrace_layering DEPENDS ${stamp})

  add_library(boatrace_platform INTERFACE)
  target_link_libraries(boatrace_platform INTERFACE ${targets})
endfunction()
