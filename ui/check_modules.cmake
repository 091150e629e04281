# Stops the page build with a clear message when the npm dependencies are missing.
if(NOT EXISTS "${VITE}")
  message(FATAL_ERROR "The interface's npm dependencies are not installed: run scripts/bootstrap (npm ci in ui/).")
endif()
