# Text files (GLSL) compiled into a library as zero-terminated char arrays.
#
# Included from the top-level CMakeLists: defines
#   fx_embed_text(<target> <file>...)
# which, at build time, turns each file into a generated source defining
#   namespace embedded { extern const char <symbol>[]; }
# where <symbol> is the file name with every character outside [A-Za-z0-9_] replaced by "_"
# (framework/glsl/Common.glsl -> embedded::Common_glsl). The texts stay readable .glsl files in
# the source tree; editing one regenerates and recompiles only its array.
#
# Run as a script (cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedText.cmake) it does the
# conversion of one file. Bytes are written as numbers, so no text can break the C++ literal
# and no compiler limit on string literal length applies.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED INPUT)
  file(READ "${INPUT}" hex HEX)
  # GLSL sources are ASCII (drivers differ on anything else, even in comments).
  if(hex MATCHES "^(..)*[89a-f]")
    message(FATAL_ERROR "${INPUT}: contains non-ASCII bytes")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A line break every 16 bytes keeps the generated file easy to look at.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${OUTPUT}"
    "// Generated from ${INPUT} at build time; edit that file instead.\n"
    "namespace embedded {\n"
    "extern const char ${SYMBOL}[];\n"
    "const char ${SYMBOL}[] = {\n    ${bytes}0x00};\n"
    "}  // namespace embedded\n")
  return()
endif()

set(FX_EMBED_TEXT_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(fx_embed_text target)
  foreach(file IN LISTS ARGN)
    get_filename_component(path "${file}" ABSOLUTE)
    get_filename_component(name "${path}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" symbol)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${path} -DOUTPUT=${output} -DSYMBOL=${symbol}
              -P "${FX_EMBED_TEXT_SCRIPT}"
      DEPENDS "${path}" "${FX_EMBED_TEXT_SCRIPT}"
      COMMENT "Embedding ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endforeach()
endfunction()
