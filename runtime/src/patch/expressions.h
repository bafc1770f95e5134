/*
 * Gives names to the guest's native function numbers and declares the small helpers that build
 * bytecode::Code expressions out of other expressions. The member helpers and IsA take the
 * Builder, while the negation, None and byte helpers need only the expression they wrap. Results
 * are plain Code values, so one helper's result can be passed to the next.
 */
#pragma once
// Small guest expressions the fixes share, and the guest's native numbers.
#include <string>

#include "patch/builder.h"

namespace tolva::dlc {

inline constexpr std::uint8_t GOTO_STATE = 113;
inline constexpr std::uint8_t EQUAL_EQUAL_OBJECT_OBJECT = 114;
inline constexpr std::uint8_t NOT_EQUAL_OBJECT_OBJECT = 119;
inline constexpr std::uint8_t NOT_PRE_BOOL = 129;
inline constexpr std::uint8_t SUBTRACT_INT_INT = 147;
inline constexpr std::uint8_t LESS_INT_INT = 150;
inline constexpr std::uint8_t GREATER_INT_INT = 151;
inline constexpr std::uint8_t GREATER_EQUAL_INT_INT = 153;
inline constexpr std::uint8_t EQUAL_EQUAL_INT_INT = 154;
inline constexpr std::uint8_t NOT_EQUAL_INT_INT = 155;
inline constexpr std::uint8_t ADD_ADD_PRE_INT = 163;
inline constexpr std::uint8_t ADD_ADD_INT = 165;
inline constexpr std::uint8_t SUBTRACT_SUBTRACT_INT = 166;
inline constexpr std::uint8_t MULTIPLY_FLOAT_FLOAT = 171;
inline constexpr std::uint8_t DIVIDE_FLOAT_FLOAT = 172;
inline constexpr std::uint8_t ADD_FLOAT_FLOAT = 174;
inline constexpr std::uint8_t SUBTRACT_FLOAT_FLOAT = 175;
inline constexpr std::uint8_t GREATER_FLOAT_FLOAT = 177;
inline constexpr std::uint8_t IS_A = 197;
inline constexpr std::uint8_t ADD_VECTOR_VECTOR = 215;
inline constexpr std::uint8_t NOT_EQUAL_NAME_NAME = 255;
// From here the numbers pass 255, the largest a uint8_t can hold. Stored in a uint8_t, 276 would
// silently turn into 20 and name another function.
inline constexpr std::uint16_t ROTATE_VECTOR = 276;
inline constexpr std::uint16_t SET_TIMER = 280;

// The member property at path of the object.
bytecode::Code Member(const Builder& b, const bytecode::Code& object, const std::string& path);
bytecode::Code BoolMember(const Builder& b, const bytecode::Code& object, const std::string& path);
bytecode::Code Not(const bytecode::Code& e);
bytecode::Code NotNone(const bytecode::Code& e);
bytecode::Code IsNone(const bytecode::Code& e);
// Whether the running object is of the class named.
bytecode::Code IsA(Builder& b, const std::string& class_name);
// Needs no Builder, since nothing has to be looked up by name: the expression passed in is all it
// works on.
bytecode::Code ByteAsInt(const bytecode::Code& e);

}  // namespace tolva::dlc
