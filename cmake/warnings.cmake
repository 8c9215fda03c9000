# Warnings everywhere; CI turns them into errors so nothing slips in.
add_library(kes_warnings INTERFACE)
target_compile_options(kes_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if("$ENV{CI}" STREQUAL "true")
  target_compile_options(kes_warnings INTERFACE -Werror)
endif()
