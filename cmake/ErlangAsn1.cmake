# Compiles ASN.1 modules with Erlang's asn1 compiler (aligned PER), and
# Erlang helper modules that include the generated records, for tests that
# take Erlang as a second codec.
#
# handset_erlang_asn1(<target> DIR <output folder>
#                     MODULES <module.asn under data/asn1, imported ones first>...
#                     [HELPERS <file.erl>...])
find_program(HANDSET_ERLC erlc)

function(handset_erlang_asn1 target)
  cmake_parse_arguments(A "" "DIR" "MODULES;HELPERS" ${ARGN})
  if(NOT HANDSET_ERLC)
    message(STATUS "erlc not found: ${target} is empty (tools/setup-deps.sh installs erlang-asn1)")
    add_custom_target(${target})
    return()
  endif()
  set(outputs)
  foreach(m ${A_MODULES})
    get_filename_component(name ${m} NAME_WE)
    set(src ${PROJECT_SOURCE_DIR}/data/asn1/${m})
    add_custom_command(
      OUTPUT ${A_DIR}/${name}.beam ${A_DIR}/${name}.hrl ${A_DIR}/${name}.asn1db
      COMMAND ${CMAKE_COMMAND} -E make_directory ${A_DIR}
      COMMAND ${HANDSET_ERLC} -bper -I ${A_DIR} -o ${A_DIR} ${src}
      DEPENDS ${src} ${outputs}
      COMMENT "Compiling ${m} with Erlang's asn1"
      VERBATIM)
    list(APPEND outputs ${A_DIR}/${name}.beam)
  endforeach()
  set(modules ${outputs})
  foreach(h ${A_HELPERS})
    get_filename_component(name ${h} NAME_WE)
    add_custom_command(
      OUTPUT ${A_DIR}/${name}.beam
      COMMAND ${HANDSET_ERLC} -I ${A_DIR} -o ${A_DIR} ${h}
      DEPENDS ${h} ${modules}
      COMMENT "Compiling ${name}.erl"
      VERBATIM)
    list(APPEND outputs ${A_DIR}/${name}.beam)
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
