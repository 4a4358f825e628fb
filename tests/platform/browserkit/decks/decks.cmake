# Compiles the test decks of this folder with libwbxml2-utils' xml2wbxml
# into OUT_DIR and makes TARGET depend on them. Each entry is
# source:output:options, the options joined by commas.
find_program(HANDSET_XML2WBXML xml2wbxml REQUIRED)
set(HANDSET_WBXML_DECKS
    menu.wml:menu.wml:
    menu.wml:menu-1.0.wml:-v,1.0
    menu.wml:menu-no-table.wml:-n,-v,1.1
    pages.xml:pages.xml:
    pages.xml:pages-no-table.xml:-n)
function(handset_wbxml_decks target out_dir)
  set(outputs)
  foreach(entry ${HANDSET_WBXML_DECKS})
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 deck)
    list(GET parts 1 name)
    list(LENGTH parts count)
    set(options)
    if(count GREATER 2)
      list(GET parts 2 options)
      string(REPLACE "," ";" options "${options}")
    endif()
    set(source ${PROJECT_SOURCE_DIR}/tests/platform/browserkit/decks/${deck})
    set(output ${out_dir}/${name}.wbxml)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${HANDSET_XML2WBXML} ${options} -o ${output} ${source}
      DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_decks DEPENDS ${outputs})
  add_dependencies(${target} ${target}_decks)
endfunction()
