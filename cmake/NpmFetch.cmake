# tovi_npm_fetch(<package@version> <sha256> <tarball>): makes sure <tarball> (a path under
# TOVI_DEPS_CACHE, as `npm pack` names it) holds the package, fetched with `npm pack` when it is
# missing or does not match the pinned SHA-256. Fetched packages are never committed.
include_guard(GLOBAL)

function(_tovi_npm_tarball_ok out tarball sha256)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS "${tarball}")
    file(SHA256 "${tarball}" _sum)
    if(_sum STREQUAL sha256)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(tovi_npm_fetch package sha256 tarball)
  _tovi_npm_tarball_ok(_have "${tarball}" "${sha256}")
  if(_have)
    return()
  endif()
  find_program(NPM_EXECUTABLE npm REQUIRED)
  get_filename_component(_dir "${tarball}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")
  message(STATUS "Fetching ${package} with npm pack")
  execute_process(
    COMMAND ${NPM_EXECUTABLE} pack ${package} --silent
    WORKING_DIRECTORY "${_dir}"
    RESULT_VARIABLE _rc OUTPUT_QUIET)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "npm pack ${package} failed (${_rc})")
  endif()
  _tovi_npm_tarball_ok(_have "${tarball}" "${sha256}")
  if(NOT _have)
    file(REMOVE "${tarball}")
    message(FATAL_ERROR "${tarball} does not match the pinned SHA-256 ${sha256}")
  endif()
endfunction()
