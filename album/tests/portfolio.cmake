# The album's automation object, served in the test and by real album processes.
lumora_add_test(album_portfolio_tests SOURCES portfolio_test.cpp
  LIBS lumora_album_testsupport lumora_album lumora_testmain Qt6::Test)
add_dependencies(album_portfolio_tests album)
