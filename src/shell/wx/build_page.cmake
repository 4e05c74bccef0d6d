# Builds the page with npm and copies the result beside the build, so several
# build folders sharing one source tree never read a half-written ui/dist.
#   cmake -DUI_DIR=... -DOUT_DIR=... -DSTAMP=... -DLOCK=... -DNPM=... -P build_page.cmake
get_filename_component(lock_dir "${LOCK}" DIRECTORY)
file(MAKE_DIRECTORY "${lock_dir}")
file(LOCK "${LOCK}" GUARD PROCESS TIMEOUT 900)

if(NOT EXISTS "${UI_DIR}/node_modules")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
                  WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
endif()

execute_process(COMMAND "${NPM}" run build WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE rc)
if(rc OR NOT EXISTS "${UI_DIR}/dist/index.html")
  message(FATAL_ERROR "the page build failed in ${UI_DIR}")
endif()

file(REMOVE_RECURSE "${OUT_DIR}")
file(COPY "${UI_DIR}/dist/" DESTINATION "${OUT_DIR}")
file(TOUCH "${STAMP}")
