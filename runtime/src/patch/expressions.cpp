/*
 * Small helpers that wrap the bytecode builders for reading members through an object, testing for
 * none and checking classes. They emit nothing themselves but return expressions for the caller to
 * nest.
 */
#include "patch/expressions.h"

namespace tolva::dlc {

using namespace bytecode;

Code Member(const Builder& b, const Code& object, const std::string& path) {
  const std::int32_t prop = b.Ref(path);
  // The property is given twice: as the variable to read and as the result Context describes.
  return Context(object, Instance(prop), prop, false);
}

Code BoolMember(const Builder& b, const Code& object, const std::string& path) {
  const std::int32_t prop = b.Ref(path);
  // Booleans need the extra BoolVariable wrapper around the field.
  return Context(object, BoolVariable(Instance(prop)), prop, false);
}

Code Not(const Code& e) { return Native(NOT_PRE_BOOL, {e}); }
Code NotNone(const Code& e) { return Native(NOT_EQUAL_OBJECT_OBJECT, {e, NoObject()}); }
Code IsNone(const Code& e) { return Native(EQUAL_EQUAL_OBJECT_OBJECT, {e, NoObject()}); }
Code IsA(Builder& b, const std::string& class_name) {
  return Native(IS_A, {NameConst(b.NameIndex(class_name))});
}
Code ByteAsInt(const Code& e) { return PrimitiveCast(BYTE_TO_INT, e); }

}  // namespace tolva::dlc
