# The SIM toolkit's tables generated from data/stk into ROOT: the facility
# header (ROOT/handset_app/PROT/spv/stk/stk_facilities.h) and the tables'
# source, added to TARGET, with ROOT on its include path.
function(handset_stk_tables target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ROOT" "")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(gen ${PROJECT_SOURCE_DIR}/tools/gen_stk_tables/gen_stk_tables.py)
  set(data ${PROJECT_SOURCE_DIR}/data/stk/descriptors.tsv ${PROJECT_SOURCE_DIR}/data/stk/commands.tsv
      ${PROJECT_SOURCE_DIR}/data/stk/profile.tsv)
  set(dir ${arg_ROOT}/handset_app/PROT/spv/stk)
  add_custom_command(
    OUTPUT ${dir}/stk_facilities.h ${dir}/stk_tables.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${Python3_EXECUTABLE} ${gen} ${data} ${dir}/stk_facilities.h ${dir}/stk_tables.cpp
    DEPENDS ${gen} ${data}
    COMMENT "Generating the SIM toolkit's tables"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/stk_tables.cpp ${dir}/stk_facilities.h)
  target_include_directories(${target} PUBLIC ${arg_ROOT})
endfunction()
