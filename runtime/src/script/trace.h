#pragma once
// The script call trace: the first call of every script function logged by
// name, and the calls of listed functions logged with their parameters.
#include <cstdint>
#include <string>

#include "rex/ppc/context.h"

namespace tolva::script {

// "Owner.Function(A=3, B='N')" for the call running in `frame`; with
// `result` not 0 its ReturnValue is read from there.
std::string DescribeCall(const std::uint8_t* base, std::uint32_t frame, std::uint32_t result);

// Runs the body of the script call in ctx (r4 the frame, r5 the result),
// traced as the options script_trace and script_trace_args ask.
void RunTraced(PPCContext& ctx, std::uint8_t* base);

// Marks `function` as traced; true the first time.
bool FirstTrace(std::uint32_t function);

// "Owner.Function" of a function, empty parts for missing names.
std::string QualifiedName(const std::uint8_t* base, std::uint32_t function);

}  // namespace tolva::script
