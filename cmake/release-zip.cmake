# The release of the add-in for the real IDE: QuireAdd-<version>-win32.zip in the build
# folder, holding the DLL without its debugging sections and its README (docs/windows.md),
# in a folder of the same name. Built with everything else; tests/com checks what it holds.
set(QUIRE_RELEASE_NAME QuireAdd-${PROJECT_VERSION}-win32)
set(QUIRE_RELEASE_ZIP ${CMAKE_BINARY_DIR}/${QUIRE_RELEASE_NAME}.zip)
set(stage ${CMAKE_BINARY_DIR}/release/${QUIRE_RELEASE_NAME})
add_custom_command(
  OUTPUT ${QUIRE_RELEASE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/release
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
  COMMAND ${QUIRE_MINGW_PREFIX}-strip --strip-debug -o ${stage}/QuireAdd.dll
          $<TARGET_FILE:quire_addin_module>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/windows.md ${stage}/README.md
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/release
          ${CMAKE_COMMAND} -E tar cf ${QUIRE_RELEASE_ZIP} --format=zip ${QUIRE_RELEASE_NAME}
  DEPENDS quire_addin_module ${PROJECT_SOURCE_DIR}/docs/windows.md
  COMMENT "Packing ${QUIRE_RELEASE_NAME}.zip"
  VERBATIM)
add_custom_target(quire_release_zip ALL DEPENDS ${QUIRE_RELEASE_ZIP})
