# The web build (CMAKE_SYSTEM_NAME Emscripten; scripts/build-web.sh drives it):
# two programs from the same sources, each a JavaScript loader beside its
# WebAssembly module, for browsers (in a Web Worker) and Node.js.
#   vaskor-17-web-threads: pthreads on shared memory (a cross-origin isolated
#     page); main() runs on a thread of its own, so the loader's thread stays
#     free to take the lines the page sends.
#   vaskor-17-web: one thread; Asyncify lets its input checks give the browser
#     a turn, and its waits for input sleep until a line arrives
#     (src/core/platform_web.cpp).
# No link-time optimisation: with -flto the bench under Node.js was no faster
# (within the noise of three rounds), and the link slower. Debian's Emscripten
# has a frozen cache of prebuilt system libraries: a setting that needs one it
# lacks fails to link instead of building it.
set(WEB_COMPILE_FLAGS -O3 -Wall -Wextra -fno-exceptions)
set(WEB_LINK_FLAGS
    -O3 -fno-exceptions
    -sENVIRONMENT=web,worker,node
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB
    -sTOTAL_STACK=8MB
    -sEXIT_RUNTIME=1
    "-sEXPORTED_FUNCTIONS=_main,_malloc,_free,_vaskor_input,_vaskor_input_end"
    --pre-js ${CMAKE_SOURCE_DIR}/src/core/platform_web.js)

# web_variant(<program> <flags of both compile and link> <link flags>)
function(web_variant program flags link_flags)
  add_library(vaskor_core_${program} STATIC ${CORE_SOURCES})
  target_include_directories(vaskor_core_${program} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(vaskor_core_${program} PUBLIC ${flags} PRIVATE ${WEB_COMPILE_FLAGS})
  set_target_properties(vaskor_core_${program} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
  add_executable(${program} ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
  target_link_libraries(${program} PRIVATE vaskor_core_${program})
  target_compile_options(${program} PRIVATE ${WEB_COMPILE_FLAGS})
  target_link_options(${program} PRIVATE ${flags} ${WEB_LINK_FLAGS} ${link_flags})
  set_target_properties(${program} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                        INTERPROCEDURAL_OPTIMIZATION OFF
                        LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/core/platform_web.js)
endfunction()

# The threads' stacks as large as a native thread's: the search recurses.
# Growing shared memory slows the script's own reads of it, which here are
# only the input lines handed in: the warning about it is not wanted.
web_variant(vaskor-17-web-threads "-pthread"
            "-sPROXY_TO_PTHREAD=1;-sPTHREAD_POOL_SIZE=2;-sDEFAULT_PTHREAD_STACK_SIZE=8MB;-Wno-pthreads-mem-growth")
# Asyncify saves the stack of a search that gives the browser its turn.
web_variant(vaskor-17-web ""
            "-sASYNCIFY=1;-sASYNCIFY_STACK_SIZE=1048576;-sASYNCIFY_IMPORTS=['sleepUntilInput']")
