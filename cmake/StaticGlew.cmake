# GLEW for Windows builds, linked into the plug-in so that it needs no glew32.dll.
#
# Included from the top-level CMakeLists on Windows; defines the target GLEW::GLEW.
# A native build first asks find_package(GLEW) (vcpkg's x64-windows-static triplet, say).
# A cross build, or a native one without a GLEW package, compiles GLEW's generated glew.c
# as the static library glew_static (GLEW_STATIC), taken from FX_GLEW_SOURCE_DIR (a GLEW
# source tree: src/glew.c, include/GL/glew.h) or, when that is empty, from the npm package
# "glew" 1.0.1, which carries GLEW 1.9's generated sources. The package is fetched once with
# `npm pack` into the build tree and checked against its known SHA-256 before use.

set(FX_GLEW_SOURCE_DIR "" CACHE PATH "GLEW source tree to compile in statically (empty: find_package, then npm)")

if(NOT FX_GLEW_SOURCE_DIR AND NOT CMAKE_CROSSCOMPILING)
  find_package(GLEW QUIET)
  if(TARGET GLEW::GLEW)
    return()
  endif()
endif()

if(NOT FX_GLEW_SOURCE_DIR)
  set(npm_package "glew@1.0.1")
  set(npm_archive_sha256 "c104fdf584240a84debc674c4e72bf26dc063e127f33fe36deca29d630929004")
  set(cache_dir "${CMAKE_BINARY_DIR}/_deps/npm-glew")
  set(archive "${cache_dir}/glew-1.0.1.tgz")
  set(FX_GLEW_SOURCE_DIR "${cache_dir}/package/deps/glew")

  set(archive_hash "")
  if(EXISTS "${archive}")
    file(SHA256 "${archive}" archive_hash)
  endif()
  if(NOT archive_hash STREQUAL npm_archive_sha256)
    find_program(FX_NPM NAMES npm npm.cmd REQUIRED)
    file(MAKE_DIRECTORY "${cache_dir}")
    message(STATUS "Fetching ${npm_package} (GLEW sources) with npm pack")
    # A registry tarball: packing it runs none of its scripts.
    execute_process(COMMAND "${FX_NPM}" pack "${npm_package}" --ignore-scripts --silent
                    WORKING_DIRECTORY "${cache_dir}"
                    RESULT_VARIABLE npm_result OUTPUT_VARIABLE npm_output ERROR_VARIABLE npm_output)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS "${archive}")
      message(FATAL_ERROR "npm pack ${npm_package} failed (${npm_result}): ${npm_output}\n"
                          "Set FX_GLEW_SOURCE_DIR to a GLEW source tree to build without npm.")
    endif()
    file(SHA256 "${archive}" archive_hash)
    if(NOT archive_hash STREQUAL npm_archive_sha256)
      file(REMOVE "${archive}")
      message(FATAL_ERROR "${npm_package}: unexpected archive contents (SHA-256 ${archive_hash})")
    endif()
    file(REMOVE_RECURSE "${cache_dir}/package")
  endif()
  if(NOT EXISTS "${FX_GLEW_SOURCE_DIR}/src/glew.c")
    file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${cache_dir}"
         PATTERNS package/deps/glew/src/glew.c package/deps/glew/include package/deps/glew/LICENSE.txt)
  endif()
endif()

if(NOT EXISTS "${FX_GLEW_SOURCE_DIR}/src/glew.c" OR NOT EXISTS "${FX_GLEW_SOURCE_DIR}/include/GL/glew.h")
  message(FATAL_ERROR "FX_GLEW_SOURCE_DIR (${FX_GLEW_SOURCE_DIR}) holds no src/glew.c and include/GL/glew.h")
endif()

add_library(glew_static STATIC "${FX_GLEW_SOURCE_DIR}/src/glew.c")
target_include_directories(glew_static SYSTEM PUBLIC "${FX_GLEW_SOURCE_DIR}/include")
target_compile_definitions(glew_static PUBLIC GLEW_STATIC)
# Generated third-party code: our warning set is for our own sources.
target_compile_options(glew_static PRIVATE $<IF:$<C_COMPILER_ID:MSVC>,/w,-w>)
target_link_libraries(glew_static PUBLIC OpenGL::GL)
add_library(GLEW::GLEW ALIAS glew_static)
