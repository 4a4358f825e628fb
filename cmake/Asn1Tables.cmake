# Generates C structs and PER type tables from ASN.1 modules with
# tools/gen_asn1 and compiles them into a target.
#
# handset_asn1_tables(<target> PREFIX <p> PDU_PREFIX <pp> DIR <include-relative dir>
#                     TYPES <header name> SOURCE <source name>
#                     MODULES <module.asn[:tag]>...
#                     TABLES <name:header:Module.Type,...>...)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(HANDSET_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(handset_asn1_tables target)
  cmake_parse_arguments(A "" "PREFIX;PDU_PREFIX;DIR;TYPES;SOURCE" "MODULES;TABLES" ${ARGN})
  set(gen ${PROJECT_SOURCE_DIR}/tools/gen_asn1/gen_asn1.py)
  set(out ${HANDSET_GENERATED_DIR}/${A_DIR})
  set(args --prefix ${A_PREFIX} --pdu-prefix ${A_PDU_PREFIX}
      --types-header ${out}/${A_TYPES} --types-include ${A_DIR}/${A_TYPES}
      --source ${out}/${A_SOURCE})
  set(deps ${gen} ${PROJECT_SOURCE_DIR}/tools/gen_asn1/asn1_parse.py)
  set(outputs ${out}/${A_TYPES} ${out}/${A_SOURCE})
  foreach(m ${A_MODULES})
    string(REPLACE ":" ";" parts ${m})
    list(GET parts 0 file)
    list(APPEND args --module ${PROJECT_SOURCE_DIR}/data/asn1/${m})
    list(APPEND deps ${PROJECT_SOURCE_DIR}/data/asn1/${file})
  endforeach()
  foreach(t ${A_TABLES})
    string(REPLACE ":" ";" parts ${t})
    list(GET parts 0 name)
    list(GET parts 1 header)
    list(GET parts 2 pdus)
    list(APPEND args --table ${name}:${out}/${header}:${A_DIR}/${header}:${pdus})
    list(APPEND outputs ${out}/${header})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${gen} ${args}
    DEPENDS ${deps}
    COMMENT "Generating the ASN.1 tables of ${target}"
    VERBATIM)
  add_custom_target(${target}_asn1_gen DEPENDS ${outputs})
  add_dependencies(${target} ${target}_asn1_gen)
  target_sources(${target} PRIVATE ${out}/${A_SOURCE})
  target_include_directories(${target} PUBLIC ${HANDSET_GENERATED_DIR})
endfunction()
