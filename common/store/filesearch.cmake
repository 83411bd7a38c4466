# The file search: the folder walk, the Load Picture question and the "Search for Pictures"
# dialog shared by the album window and the library.
target_sources(lumora_store PRIVATE
  filesearch.cpp filesearch.h
  searchpicturesdialog.cpp searchpicturesdialog.h
)

lumora_add_test(filesearch_tests
  SOURCES tests/filesearch_test.cpp tests/filesearch_fixtures.cpp tests/filesearch_fixtures.h
  LIBS lumora_store_testsupport lumora_store lumora_testmain)
lumora_add_test(filesearch_dialog_tests
  SOURCES tests/filesearch_dialog_test.cpp tests/filesearch_fixtures.cpp
          tests/filesearch_fixtures.h
  LIBS lumora_store_testsupport lumora_store lumora_testmain)

if(LUMORA_BENCHMARKS)
  add_executable(filesearch_bench bench/filesearch_bench.cpp)
  target_link_libraries(filesearch_bench PRIVATE lumora_store lumora_benchsupport)
endif()
