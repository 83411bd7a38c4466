# Stored images: the blob store, the storage options and storing new pictures.
target_sources(lumora_store PRIVATE
  vtpicset.cpp vtpicset.h
  storeoptions.cpp storeoptions.h
  picturestore.cpp picturestore.h
)

add_library(lumora_blob_testutil STATIC tests/blob_test_util.cpp tests/blob_test_util.h
  tests/picdata_fixtures.cpp tests/picdata_fixtures.h)
target_link_libraries(lumora_blob_testutil PUBLIC lumora_store_testsupport GTest::gtest ZLIB::ZLIB)

# A writer that the crash test kills in the middle of a write.
add_executable(blob_test_child tests/blob_test_child.cpp)
target_link_libraries(blob_test_child PRIVATE lumora_store SQLite::SQLite3)

set(blob_test_libs lumora_blob_testutil lumora_store_testsupport lumora_store lumora_testmain)
lumora_add_test(blob_store_test SOURCES tests/blob_store_test.cpp LIBS ${blob_test_libs})
lumora_add_test(blob_prepare_test SOURCES tests/blob_prepare_test.cpp LIBS ${blob_test_libs})
lumora_add_test(blob_crash_test SOURCES tests/blob_crash_test.cpp LIBS ${blob_test_libs})
add_dependencies(blob_crash_test blob_test_child)
lumora_add_test(picturestore_test SOURCES tests/picturestore_test.cpp LIBS ${blob_test_libs})
lumora_add_test(picturestore_tool_test SOURCES tests/picturestore_tool_test.cpp
  LIBS ${blob_test_libs})
add_dependencies(picturestore_tool_test lumora-db)

if(LUMORA_BENCHMARKS)
  add_executable(blob_bench bench/blob_bench.cpp)
  target_link_libraries(blob_bench PRIVATE lumora_store lumora_benchsupport SQLite::SQLite3)
endif()
