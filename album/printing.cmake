# Printing the album and its pictures, and the commands on the selected picture.
target_sources(lumora_album PRIVATE
  albumprint.cpp albumprint.h
)
target_link_libraries(lumora_album PUBLIC lumora_print)
