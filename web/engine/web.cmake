# SPDX-License-Identifier: GPL-3.0-or-later
# vorn.js for the browser: the engine (main, run through callMain by the worker) and
# the page's rules functions (src/web) in one module factory, createVorn, with the
# WebAssembly inside the file so that it loads alike in a page, a worker and Node.
target_sources(vorn PRIVATE ${CMAKE_SOURCE_DIR}/src/web/webapi.cpp)
set_target_properties(vorn PROPERTIES SUFFIX ".js")
set(VORN_WEB_PRE_JS ${CMAKE_CURRENT_LIST_DIR}/vorn-pre.js)
set(VORN_WEB_POST_JS ${CMAKE_CURRENT_LIST_DIR}/vorn-post.js)
set_property(TARGET vorn APPEND PROPERTY LINK_DEPENDS ${VORN_WEB_PRE_JS} ${VORN_WEB_POST_JS})
target_link_options(vorn PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createVorn -sSINGLE_FILE=1
  -sENVIRONMENT=web,worker,node
  # The input reads and the search's polls wait for the event loop.
  -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=[webWaitForInput,webYield]" -sASYNCIFY_STACK_SIZE=262144
  # Room for both engines' static tables from the start; the hash tables grow the heap.
  -sINITIAL_MEMORY=64MB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
  # main's return and exit() reach Module.onExit.
  -sEXIT_RUNTIME=1
  "-sEXPORTED_FUNCTIONS=[_main,_vorn_rules,_vorn_pgn,_vorn_book_check,_vorn_san]"
  "-sEXPORTED_RUNTIME_METHODS=[ccall,cwrap,callMain,FS]"
  --pre-js ${VORN_WEB_PRE_JS} --post-js ${VORN_WEB_POST_JS})
