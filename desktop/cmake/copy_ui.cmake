# Copies the UI build output (or the placeholder page when there is none yet)
# to DEST, replacing what an earlier build left there.
if(EXISTS "${DIST}/index.html")
  set(source "${DIST}")
else()
  set(source "${PLACEHOLDER}")
endif()
file(REMOVE_RECURSE "${DEST}")
file(COPY "${source}/" DESTINATION "${DEST}")
