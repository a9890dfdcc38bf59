# The Windows edition's own pieces (included by packaging/CMakeLists.txt):
# kvx-mag.exe is a windowed program (no console opens when it is
# double-clicked) with its icon and version resource. scripts/build-windows.sh
# packs the zip.
if(TARGET kvx-mag)
  set(KVX_ICON ${CMAKE_CURRENT_SOURCE_DIR}/windows/kvx-mag.ico)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/kvx-mag.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kvx-mag.rc @ONLY)
  target_sources(kvx-mag PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/kvx-mag.rc)
  set_target_properties(kvx-mag PROPERTIES WIN32_EXECUTABLE ON)
endif()
