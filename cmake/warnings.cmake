# Warnings everywhere; warnings as errors where KES_WARNINGS_AS_ERRORS is on.
# The choice is cached at a build folder's first configure (on when CI=true),
# so configuring the same folder again from another shell keeps the same flags
# instead of recompiling everything.
if(NOT DEFINED CACHE{KES_WARNINGS_AS_ERRORS} AND "$ENV{CI}" STREQUAL "true")
  set(kes_warnings_as_errors_default ON)
else()
  set(kes_warnings_as_errors_default OFF)
endif()
option(KES_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ${kes_warnings_as_errors_default})

add_library(kes_warnings INTERFACE)
target_compile_options(kes_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(KES_WARNINGS_AS_ERRORS)
  target_compile_options(kes_warnings INTERFACE -Werror)
endif()
