# Text recognition models, staged in the application's tree under Contents/Resources/tessdata/
# (and installed there): Debian's tesseract-ocr-eng and tesseract-ocr-spa, the small integer LSTM
# models, which both recognition levels read with. On rendered screens they recall more words
# than the larger English model, for less work (see ./dev bench --area ocr).
# The larger integer LSTM English model from the npm package @tesseract.js-data/eng (pinned by
# SHA-256, cached under TOVI_DEPS_CACHE, never committed) is unpacked beside the build, with
# Debian's Spanish model, for the OCR benchmark to compare; it is not installed.
# Sets TOVI_TESSDATA (the staged folder), TOVI_SYSTEM_TESSDATA and TOVI_TESSDATA_LARGER.
include_guard(GLOBAL)

set(TOVI_SYSTEM_TESSDATA "/usr/share/tesseract-ocr/5/tessdata" CACHE PATH "Debian's Tesseract model folder")
foreach(_lang eng spa)
  if(NOT EXISTS "${TOVI_SYSTEM_TESSDATA}/${_lang}.traineddata")
    message(FATAL_ERROR "${TOVI_SYSTEM_TESSDATA}/${_lang}.traineddata missing; install tesseract-ocr-${_lang}")
  endif()
endforeach()

set(_tessdata "${CMAKE_BINARY_DIR}/stage/lib/tovi/Contents/Resources/tessdata")
set(TOVI_TESSDATA "${_tessdata}" CACHE INTERNAL "")
file(MAKE_DIRECTORY "${TOVI_TESSDATA}")
# Folders of an earlier layout, one per level, go.
file(REMOVE_RECURSE "${_tessdata}/fast" "${_tessdata}/accurate")
foreach(_lang eng spa)
  file(CREATE_LINK "${TOVI_SYSTEM_TESSDATA}/${_lang}.traineddata" "${TOVI_TESSDATA}/${_lang}.traineddata" SYMBOLIC)
endforeach()
install(DIRECTORY "${_tessdata}/" DESTINATION lib/tovi/Contents/Resources/tessdata)

set(TOVI_TESSDATA_NPM_PACKAGE "@tesseract.js-data/eng@1.0.0")
set(TOVI_TESSDATA_NPM_SHA256 "c9bddf2e2f0a214ac7918f3f4a3caf45e09ce8674fe26662ae7787ac8927f7bb")
set(_tess_tgz "${TOVI_DEPS_CACHE}/tesseract.js-data-eng-1.0.0.tgz")

include(${CMAKE_CURRENT_LIST_DIR}/NpmFetch.cmake)
tovi_npm_fetch(${TOVI_TESSDATA_NPM_PACKAGE} ${TOVI_TESSDATA_NPM_SHA256} "${_tess_tgz}")

set(TOVI_TESSDATA_LARGER "${CMAKE_BINARY_DIR}/third_party/tessdata-larger" CACHE INTERNAL "")
file(MAKE_DIRECTORY "${TOVI_TESSDATA_LARGER}")
file(CREATE_LINK "${TOVI_SYSTEM_TESSDATA}/spa.traineddata" "${TOVI_TESSDATA_LARGER}/spa.traineddata" SYMBOLIC)
set(_best "${TOVI_TESSDATA_LARGER}/eng.traineddata")
if(NOT EXISTS "${_best}" OR "${_tess_tgz}" IS_NEWER_THAN "${_best}")
  set(_x "${CMAKE_BINARY_DIR}/third_party/tessdata-extract")
  file(REMOVE_RECURSE "${_x}")
  file(MAKE_DIRECTORY "${_x}")
  file(ARCHIVE_EXTRACT INPUT "${_tess_tgz}" DESTINATION "${_x}" PATTERNS package/4.0.0_best_int/eng.traineddata.gz)
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  execute_process(
    COMMAND ${GZIP_EXECUTABLE} -dc "${_x}/package/4.0.0_best_int/eng.traineddata.gz"
    OUTPUT_FILE "${_best}.part"
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    file(REMOVE "${_best}.part")
    message(FATAL_ERROR "Could not unpack the larger English text model (${_rc})")
  endif()
  file(RENAME "${_best}.part" "${_best}")
  file(REMOVE_RECURSE "${_x}")
endif()
