# Hardening of every program, library and module: stack protector, control-flow
# protection where the compiler has it, a read-only relocation table bound at
# start, and checked buffer functions in optimised builds without a sanitizer
# (a sanitizer replaces them and reports their faults itself).

include(CheckCXXCompilerFlag)

add_compile_options(-fstack-protector-strong)

check_cxx_compiler_flag(-fcf-protection QM_HAVE_CF_PROTECTION)
if(QM_HAVE_CF_PROTECTION)
  add_compile_options(-fcf-protection)
endif()

set(QM_FORTIFY OFF)
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=" AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(QM_FORTIFY ON)
  # Undefined first: a toolchain that sets a level of its own would warn of the redefinition.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()

add_link_options(LINKER:-z,relro,-z,now)
