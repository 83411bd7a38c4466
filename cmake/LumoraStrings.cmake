# String tables are kept as text (one "NUMBER<TAB>TEXT" line each, with C escapes such as \n)
# and compiled into the program as a sorted array by a small host tool.
add_executable(lumora-strgen ${CMAKE_CURRENT_LIST_DIR}/strgen.cpp)

function(lumora_string_table target symbol)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND lumora-strgen ${symbol} "${out}" ${ARGN}
    DEPENDS lumora-strgen ${ARGN}
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    COMMENT "Compiling string table ${symbol}")
  target_sources(${target} PRIVATE "${out}")
endfunction()

# A program of the suite: its sources, its own string table and the shared libraries.
function(lumora_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  lumora_string_table(${name} programStrings ${CMAKE_CURRENT_SOURCE_DIR}/strings.txt)
  target_link_libraries(${name} PRIVATE lumora_app ${P_LIBS})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()
