# Build-time step: writes a C++ source holding a resource file's bytes.
# Run with -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<function name>.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.tmp "// Generated from ${INPUT}; do not edit.
#include \"resources/builtin_resources.h\"

namespace tovrel {
namespace {
constexpr char kBytes[${size} + 1] = {
    ${bytes}'\\0'};
}  // namespace

std::string_view ${SYMBOL}() { return {kBytes, ${size}}; }

}  // namespace tovrel
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
