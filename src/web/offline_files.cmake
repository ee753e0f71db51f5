# offline_files.cmake: run after the browser build is linked (cmake -P): puts the page (vorth.html, and
# index.html, which opens it), its scripts (the page's modules, the worker's, the one that puts rows on
# canvases), the web app manifest and its icons beside the game and writes the service worker, whose
# version is a hash of every file it keeps, so that a new build is a new worker. Its list of files is the
# list of the site's files (the tests read it there).
#   -DSOURCE_DIR=src/web -DOUTPUT_DIR=the site's folder -DICON_DIR=the native build's data/icons/hicolor
#   -DMASKABLE_ICON=the native build's data/web/vorth-maskable-512.png
file(COPY_FILE ${SOURCE_DIR}/web_page.html ${OUTPUT_DIR}/vorth.html ONLY_IF_DIFFERENT)
# Every script of the folder: the page's modules, the worker's and vorth-look.js (the service worker is
# written below).
file(GLOB scripts RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.js)
list(REMOVE_ITEM scripts vorth-sw.js)
list(SORT scripts)
foreach(file ${scripts} index.html vorth.webmanifest)
  file(COPY_FILE ${SOURCE_DIR}/${file} ${OUTPUT_DIR}/${file} ONLY_IF_DIFFERENT)
endforeach()
file(MAKE_DIRECTORY ${OUTPUT_DIR}/icons)
foreach(size 192 512)
  file(COPY_FILE ${ICON_DIR}/${size}x${size}/apps/vorth.png ${OUTPUT_DIR}/icons/vorth-${size}.png ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${MASKABLE_ICON} ${OUTPUT_DIR}/icons/vorth-maskable-512.png ONLY_IF_DIFFERENT)
set(files vorth.html index.html ${scripts} vorth.js vorth.wasm vorth.data vorth.webmanifest icons/vorth-192.png icons/vorth-512.png icons/vorth-maskable-512.png)
set(hashes "")
set(quoted "")
foreach(file IN LISTS files)
  file(SHA256 ${OUTPUT_DIR}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND quoted "'${file}'")
  # The service worker keeps the data package only when it is this build's, whole.
  if(file STREQUAL "vorth.data")
    set(VORTH_WEB_DATA_DIGEST ${hash})
  endif()
endforeach()
string(SHA256 VORTH_WEB_VERSION "${hashes}")
string(SUBSTRING "${VORTH_WEB_VERSION}" 0 16 VORTH_WEB_VERSION)
list(JOIN quoted ", " VORTH_WEB_FILES)
configure_file(${SOURCE_DIR}/vorth-sw.js ${OUTPUT_DIR}/vorth-sw.js @ONLY)
