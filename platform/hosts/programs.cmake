# Programs and the hosts they run on. A host is one row, kvx_host(NAME
# ENDING): its folder hosts/NAME/ holds main_NAME.cpp, on the host's
# library kvx_host_NAME. A program is one row, kvx_program (app/CMakeLists.txt):
# its kvxMain and kProgram (program.h) in one source, and the hosts it runs
# on; the build makes an executable for each of those hosts that this
# configuration has.

# The counting allocator (main_dos_heap.cpp) must take every allocation and
# release of the C++ runtime. On Windows a runtime DLL keeps its own
# operator new and delete, so a block it made and the program freed (or the
# other way round) would be released by the wrong one: executables with the
# allocator link the runtime in.
function(kvx_static_cxx_runtime target)
  if(WIN32)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL INTERFACE_LIBRARY)
      target_link_options(${target} INTERFACE -static-libstdc++ -static-libgcc)
    else()
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endfunction()

# main() of the host NAME, compiled into each executable of it (so the
# executable's own definitions, its names, apply), with the allocator that
# counts the program's memory for the free-memory line. An executable is
# named after its program with ENDING (NAME + "-replay") unless the
# program's row names it.
function(kvx_host name ending)
  add_library(kvx_main_${name} INTERFACE)
  target_sources(kvx_main_${name} INTERFACE
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}/main_${name}.cpp
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/main_dos_heap.cpp)
  target_link_libraries(kvx_main_${name} INTERFACE kvx_host_${name})
  kvx_static_cxx_runtime(kvx_main_${name})
  set_property(GLOBAL APPEND PROPERTY KVX_HOSTS ${name})
  set_property(GLOBAL PROPERTY KVX_HOST_ENDING_${name} "${ending}")
endfunction()

# kvx_program(LIB SOURCE NAME name HOSTS host[:executable]... [INSTALL] [LIBS lib...])
#
# LIB: the static library of SOURCE (kvxMain, kProgram) on LIBS. Each host
# of HOSTS that is built here gets an executable of it, named `executable`
# or NAME with the host's ending; each executable knows its own name
# (KVX_PROGRAM_NAME) and those of the program's others
# (KVX_PROGRAM_ON_<HOST>, the host's name in capitals). INSTALL installs
# the native ones, in the reader's package (install component reader).
# Nothing is built when none of the hosts is.
function(kvx_program lib source)
  cmake_parse_arguments(PARSE_ARGV 2 arg "INSTALL" "NAME" "HOSTS;LIBS")
  get_property(available GLOBAL PROPERTY KVX_HOSTS)
  set(built)
  set(names)
  foreach(row IN LISTS arg_HOSTS)
    string(REPLACE ":" ";" parts "${row}")
    list(GET parts 0 host)
    if(NOT host IN_LIST available)
      continue()
    endif()
    list(LENGTH parts n)
    if(n GREATER 1)
      list(GET parts 1 exe)
    else()
      get_property(ending GLOBAL PROPERTY KVX_HOST_ENDING_${host})
      set(exe ${arg_NAME}${ending})
    endif()
    string(TOUPPER ${host} upper)
    list(APPEND built ${host}:${exe})
    set_property(GLOBAL APPEND PROPERTY KVX_PROGRAMS_ON_${host} ${exe})
    list(APPEND names KVX_PROGRAM_ON_${upper}="${exe}")
  endforeach()
  if(NOT built)
    return()
  endif()
  add_library(${lib} STATIC ${source})
  target_include_directories(${lib} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${arg_LIBS} PRIVATE kvx_warnings)
  foreach(row IN LISTS built)
    string(REPLACE ":" ";" parts "${row}")
    list(GET parts 0 host)
    list(GET parts 1 exe)
    add_executable(${exe})
    target_link_libraries(${exe} PRIVATE ${lib} kvx_main_${host} kvx_warnings)
    target_compile_definitions(${exe} PRIVATE KVX_PROGRAM_NAME="${exe}" ${names})
    if(arg_INSTALL AND NOT EMSCRIPTEN)
      install(TARGETS ${exe} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT reader)
    endif()
  endforeach()
endfunction()
