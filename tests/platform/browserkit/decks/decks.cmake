# Compiles the test decks of this folder with libwbxml2-utils' xml2wbxml
# into OUT_DIR (one .wbxml each) and makes TARGET depend on them.
find_program(HANDSET_XML2WBXML xml2wbxml REQUIRED)
set(HANDSET_WBXML_DECKS menu.wml pages.xml)
function(handset_wbxml_decks target out_dir)
  set(outputs)
  foreach(deck ${HANDSET_WBXML_DECKS})
    set(source ${PROJECT_SOURCE_DIR}/tests/platform/browserkit/decks/${deck})
    set(output ${out_dir}/${deck}.wbxml)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${HANDSET_XML2WBXML} -o ${output} ${source}
      DEPENDS ${source} VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_decks DEPENDS ${outputs})
  add_dependencies(${target} ${target}_decks)
endfunction()
