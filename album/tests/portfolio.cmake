# The album's automation object, served in the test and by real album processes.
lumora_add_test(album_portfolio_test SOURCES portfolio_test.cpp
  LIBS lumora_album_testsupport lumora_album lumora_testmain Qt6::Test)
add_dependencies(album_portfolio_test album)

if(LUMORA_BENCHMARKS)
  add_executable(portfolio_bench portfolio_bench.cpp)
  target_link_libraries(portfolio_bench PRIVATE lumora_album lumora_album_teststrings
    lumora_benchsupport)
  target_compile_definitions(portfolio_bench PRIVATE LUMORA_DB_BINARY="$<TARGET_FILE:lumora-db>")
  add_dependencies(portfolio_bench lumora-db)
endif()
