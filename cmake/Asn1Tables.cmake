# Generates C structs and PER type tables from ASN.1 modules with
# tools/gen_asn1 and compiles them into a target.
#
# handset_asn1_tables(<target> PREFIX <p> PDU_PREFIX <pp> DIR <include-relative dir>
#                     [ROOT <folder of the generated files, default build/generated>]
#                     TYPES <header name> SOURCE <source name>
#                     MODULES <module.asn[:tag]>...
#                     TABLES <name:header:Module.Type,...>...)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(HANDSET_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(handset_asn1_tables target)
  cmake_parse_arguments(A "" "PREFIX;PDU_PREFIX;DIR;TYPES;SOURCE;ROOT" "MODULES;TABLES" ${ARGN})
  if(NOT A_ROOT)
    set(A_ROOT ${HANDSET_GENERATED_DIR})
  endif()
  set(gen ${PROJECT_SOURCE_DIR}/tools/gen_asn1/gen_asn1.py)
  set(out ${A_ROOT}/${A_DIR})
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
  set(gen_target ${target}_asn1_gen)
  if(TARGET ${gen_target})
    string(REGEX REPLACE "[^A-Za-z0-9_]" "_" gen_target ${target}_${A_TYPES})
  endif()
  add_custom_target(${gen_target} DEPENDS ${outputs})
  add_dependencies(${target} ${gen_target})
  target_sources(${target} PRIVATE ${out}/${A_SOURCE})
  target_include_directories(${target} PUBLIC ${A_ROOT})
endfunction()

# The stack's tables: H.225.0 with the H.235 and H.245 types it imports
# (em_h225), and H.245 (em_h245).
function(handset_em_tables target)
  handset_asn1_tables(${target} PREFIX Em PDU_PREFIX EM DIR libdurvel/Voip/h323stack/h323c/asn1/emasn1
    TYPES em_types.h SOURCE em_tables.cpp ${ARGN}
    MODULES H323-MESSAGES.asn H235-SECURITY-MESSAGES.asn:H235 MULTIMEDIA-SYSTEM-CONTROL.asn:H245
    TABLES
      "em_h225:em_h225.h:H323-MESSAGES.H323-UserInformation,H323-MESSAGES.RasMessage,H235-SECURITY-MESSAGES.ClearToken,H235-SECURITY-MESSAGES.H235Key,H235-SECURITY-MESSAGES.KeySyncMaterial"
      "em_h245:em_h245.h:MULTIMEDIA-SYSTEM-CONTROL.MultimediaSystemControlMessage,MULTIMEDIA-SYSTEM-CONTROL.OpenLogicalChannel")
endfunction()

# The call server's non-standard data schema (h225ext).
function(handset_h225ext_tables target)
  handset_asn1_tables(${target} PREFIX H225e PDU_PREFIX H225E DIR libmerrow/h323
    TYPES h225ext_types.h SOURCE h225ext_tables.cpp ${ARGN}
    MODULES h225ext.asn
    TABLES "h225ext:h225ext.h:*.NonStandardDataMessage")
endfunction()
