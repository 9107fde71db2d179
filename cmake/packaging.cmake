# What "cmake --install" puts in place, and the Debian package CPack makes of it:
# the window program, the command-line companion, the simulator, a desktop entry and the
# application icon.
include(GNUInstallDirs)

foreach(program zelk-tool zelk zelk-sim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

if(TARGET zelk-tool)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/zelk-tool.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/ui/icons/application.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME zelk-tool.svg)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelk-tool)
set(CPACK_PACKAGE_VENDOR "Zelk Tool")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zelk Tool maintainers <maintainers@zelk-tool.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Service tool for Zelk controller boards on the local Ethernet")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Finds Zelk controller boards on every local IPv4 network, shows their properties,\n\
reboots them, uploads firmware (.bin, or Intel HEX / ELF through avr-objcopy) and web\n\
content packed into a file-system image, and sets their GPIO start-up and network\n\
settings over the boards' UDP protocol. Contains the window program zelk-tool, the\n\
command-line companion zelk for scripts and production lines, and the device\n\
simulator zelk-sim.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; the converter of HEX and ELF
# files is a program, which no link reveals.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "binutils-avr")
set(CPACK_STRIP_FILES ON)
include(CPack)
