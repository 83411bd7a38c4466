# Printing the album and its pictures, and the commands on the selected picture.
target_sources(lumora_album PRIVATE
  albumprint.cpp albumprint.h
  albumdoc_picturecommands.cpp
  jpegrotate.cpp jpegrotate.h
  exportpictures.cpp exportpictures.h
  picturecommands.cpp picturecommands.h
  picturepropertiesdialog.cpp picturepropertiesdialog.h
)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
target_link_libraries(lumora_album PUBLIC lumora_print PRIVATE PkgConfig::TURBOJPEG)
