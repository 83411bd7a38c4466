# Installed desktop entries and D-Bus service files name the programs by their installed path.
# The prefix is read when installing, so `cmake --install --prefix DIR` (and DESTDIR) hold.
include(GNUInstallDirs)

set(LUMORA_PROGRAMS shelf album retouch grabber slide mender)

foreach(program IN LISTS LUMORA_PROGRAMS)
  install(FILES resources/icons/lumora-${program}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()

function(lumora_install_configured template destination)
  get_filename_component(name "${template}" NAME_WLE)
  install(CODE "
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
      set(LUMORA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    else()
      set(LUMORA_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    endif()
    set(out \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
    message(STATUS \"Installing: \${out}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/${template}\" \"\${out}\" @ONLY)
  ")
endfunction()

foreach(program IN LISTS LUMORA_PROGRAMS)
  lumora_install_configured(resources/desktop/lumora-${program}.desktop.in
                            ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
lumora_install_configured(resources/dbus/org.vantre.Grabber.App.service.in
                          ${CMAKE_INSTALL_DATADIR}/dbus-1/services)

# What `cmake --install` puts under a prefix, checked on this build tree.
add_test(NAME packaging_install_test
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-install" "${PROJECT_BINARY_DIR}")
set_tests_properties(packaging_install_test PROPERTIES TIMEOUT 300)

# What the programs load, checked on this build tree.
add_test(NAME packaging_links_test
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-links" "${PROJECT_BINARY_DIR}/bin")
