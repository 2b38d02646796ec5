# Build-time step: copies the engine's sources from the Debian package into the
# build tree and writes their configuration header with the options the reader
# needs. Run with -DSOURCE_DIR=<package dir> -DOUTPUT_DIR=<dir>.
#
# The options:
# - a time limit on script calls, checked from the interrupt counter, so that
#   an endless script is stopped (tovrel_duk_exec_timeout_check, script/engine.cpp);
# - C++ exceptions instead of longjmp, so that an error unwinding through a
#   host method written in C++ runs its destructors (the engine is compiled as C++);
# - a check of the C stack itself (tovrel_duk_native_stack_check, script/engine.cpp),
#   so that deep recursion through native calls (a Proxy trap calling itself)
#   ends in a RangeError in every build, whatever its frame sizes;
# - the language's built-in functions as light functions (no object of their
#   own): every application has a heap of its own, and this is most of what
#   making one costs in time and memory; nothing can be planted on them either.
file(MAKE_DIRECTORY ${OUTPUT_DIR})
file(COPY_FILE ${SOURCE_DIR}/duktape.c ${OUTPUT_DIR}/duktape.c ONLY_IF_DIFFERENT)
file(COPY_FILE ${SOURCE_DIR}/duktape.h ${OUTPUT_DIR}/duktape.h ONLY_IF_DIFFERENT)
file(READ ${SOURCE_DIR}/duk_config.h config)

function(switch_option line replacement)
  string(FIND "${config}" "${line}\n" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "duk_config.h: line '${line}' not found")
  endif()
  string(REPLACE "${line}\n" "${replacement}\n" changed "${config}")
  set(config "${changed}" PARENT_SCOPE)
endfunction()

switch_option("#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER")
switch_option("#undef DUK_USE_EXEC_TIMEOUT_CHECK"
  "extern \"C\" int tovrel_duk_exec_timeout_check(void *udata);\n#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) tovrel_duk_exec_timeout_check(udata)")
switch_option("#undef DUK_USE_CPP_EXCEPTIONS" "#define DUK_USE_CPP_EXCEPTIONS")
switch_option("#undef DUK_USE_LIGHTFUNC_BUILTINS" "#define DUK_USE_LIGHTFUNC_BUILTINS")
switch_option("#undef DUK_USE_NATIVE_STACK_CHECK"
  "extern \"C\" int tovrel_duk_native_stack_check(void);\n#define DUK_USE_NATIVE_STACK_CHECK() tovrel_duk_native_stack_check()")

file(WRITE ${OUTPUT_DIR}/duk_config.h.tmp "${config}")
file(COPY_FILE ${OUTPUT_DIR}/duk_config.h.tmp ${OUTPUT_DIR}/duk_config.h ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT_DIR}/duk_config.h.tmp)
