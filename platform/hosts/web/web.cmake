# The web edition, configured with emcmake into its own tree:
#
#   emcmake cmake -S . -B build-web -DKVX_WEB_DEPS=DIR
#
# KVX_WEB_DEPS: the prefix scripts/setup-web.sh prints (libopenmpt built for
# WebAssembly). The tree's module/ holds the web edition's module: the page
# (index.html, page.js), its service worker (sw.js), its server (serve.py),
# and the program's PROGRAM.js and PROGRAM.wasm; `kvx-issue web` makes a page of it for any
# built issue (scripts/build-web.sh: the sample issue's in page/).
set(KVX_WEB_DEPS "" CACHE PATH "libopenmpt for WebAssembly (scripts/setup-web.sh prints it)")
if(NOT EXISTS ${KVX_WEB_DEPS}/lib/libopenmpt.a)
  message(FATAL_ERROR "KVX_WEB_DEPS must name the folder scripts/setup-web.sh prints")
endif()
set(web ${PROJECT_SOURCE_DIR}/platform/hosts/web)
# emscripten's JavaScript tools find their modules only on Debian's node path.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# The kit, the console, the files, the sound kits and the start-up options:
# platform/'s own libraries, with libopenmpt for WebAssembly in place of the
# system's.
add_library(PkgConfig::OPENMPT STATIC IMPORTED)
set_target_properties(PkgConfig::OPENMPT PROPERTIES IMPORTED_LOCATION ${KVX_WEB_DEPS}/lib/libopenmpt.a
  INTERFACE_INCLUDE_DIRECTORIES ${KVX_WEB_DEPS}/include)
add_subdirectory(platform)
add_subdirectory(units)

# The web host's row: its library and main() here, with the module's link
# options. The module waits only in the host's sleep (host_web.cpp):
# Asyncify instruments what can be on the stack then, and nothing of the
# libraries.
set(web_link
  -sASYNCIFY -sASYNCIFY_IMPORTS=[kvx_js_sleep] -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_REMOVE=@${web}/asyncify-remove.txt
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  "-sEXPORTED_RUNTIME_METHODS=[callMain,FS,addRunDependency,removeRunDependency,UTF8ToString]"
  -sEXPORTED_FUNCTIONS=[_main,_kvx_web_key,_kvx_web_key_name,_kvx_web_pointer,_kvx_web_wheel,_kvx_web_mix,_kvx_web_waits_for_key,_kvx_web_title,_kvx_web_called,_kvx_web_issue_folder,_kvx_web_issue_files,_kvx_web_issue_file])
add_library(kvx_host_web STATIC ${web}/host_web.cpp ${web}/web_keys.cpp)
target_include_directories(kvx_host_web PUBLIC ${web})
target_link_libraries(kvx_host_web PUBLIC kvx_host kvx_sound kvx_platform_internals PRIVATE kvx_warnings)
target_link_options(kvx_host_web INTERFACE ${web_link})
set_property(TARGET kvx_host_web APPEND PROPERTY INTERFACE_LINK_DEPENDS ${web}/asyncify-remove.txt)
kvx_host(web "")

# build-web/issue/ is the page's folder of the issue's files alone.
add_subdirectory(issue issue-library)
add_subdirectory(app)

# The page runs the one program built for the web host: the module
# PROGRAM.js, which tells the page its title and its issue's files.
get_property(web_programs GLOBAL PROPERTY KVX_PROGRAMS_ON_web)
list(LENGTH web_programs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "The page runs one program; the web host has: ${web_programs}")
endif()

# The module: the program and the page's files beside it; the page and the
# service worker name the program (@PROGRAM@, the rest is for kvx-issue web
# to fill).
set(module ${CMAKE_BINARY_DIR}/module)
set_target_properties(${web_programs} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${module})
foreach(f IN ITEMS index.html sw.js)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${web}/${f})
  file(READ ${web}/${f} text)
  string(REPLACE "@PROGRAM@" "${web_programs}" text "${text}")
  file(WRITE ${module}/${f} "${text}")
endforeach()
set(page_files page.js serve.py)
set(page_out)
foreach(f IN LISTS page_files)
  add_custom_command(OUTPUT ${module}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${web}/${f} ${module}/${f}
    DEPENDS ${web}/${f} VERBATIM)
  list(APPEND page_out ${module}/${f})
endforeach()
add_custom_target(web-page ALL DEPENDS ${page_out})
