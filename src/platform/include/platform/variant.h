#pragma once
// VB's Variant: the value type of every design-time property and late-bound call.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error.h"
#include "platform/export.h"

namespace platform {

class Object;

/// The subtypes a Variant holds (VB's VarType numbers).
enum class VarType : int {
    Empty = 0,
    Integer = 2,  ///< 16-bit signed
    Long = 3,     ///< 32-bit signed
    Double = 5,
    String = 8,
    Object = 9,  ///< a counted reference, possibly Nothing
    Boolean = 11,
};

/// A VB Variant. Strings are opaque bytes in the file's code page: nothing is transcoded.
class QUIRE_PLATFORM_API Variant {
  public:
    Variant() = default;  ///< Empty
    Variant(bool v) : value_(v) {}
    Variant(std::int16_t v) : value_(v) {}
    Variant(std::int32_t v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(std::shared_ptr<Object> v) : value_(std::move(v)) {}
    template <class T>
    requires std::is_base_of_v<Object, T> Variant(std::shared_ptr<T> v)
        : value_(std::shared_ptr<Object>(std::move(v))) {}

    /// Nothing: an Object variant holding no reference.
    static Variant Nothing() { return Variant(std::shared_ptr<Object>()); }

    VarType Type() const noexcept;
    bool IsEmpty() const noexcept { return Type() == VarType::Empty; }
    bool IsObject() const noexcept { return Type() == VarType::Object; }
    /// True for Integer, Long and Double.
    bool IsNumeric() const noexcept;

    /// CStr: Empty "", Boolean "True"/"False", numbers in decimal ("-1", "1.5"), String as is.
    /// An Object raises 13.
    std::string ToString() const;
    /// CLng: Booleans are -1/0, Doubles round half to even, Strings are parsed as numbers
    /// (decimal, or &H/&O with an optional trailing &); 6 "Overflow" outside 32 bits,
    /// 13 "Type mismatch" for text that is no number and for objects. Empty is 0.
    std::int32_t ToLong() const;
    /// CInt: as ToLong, within 16 bits.
    std::int16_t ToInteger() const;
    /// CDbl.
    double ToDouble() const;
    /// CBool: numbers are true when not 0; "True"/"False" in any case; others raise 13.
    bool ToBool() const;
    /// The object reference; Nothing for a Nothing variant; 13 for any non-object value.
    std::shared_ptr<Object> ToObject() const;

    /// Raw access for hosts that inspect the subtype.
    const auto& Raw() const noexcept { return value_; }

    /// VB's `=` on two variants: numerically when both are numeric, Booleans as -1/0,
    /// numbers against numeric text numerically, text against text byte for byte (Option
    /// Compare Binary), Empty as 0 or "". Objects raise 13.
    friend QUIRE_PLATFORM_API bool operator==(const Variant& a, const Variant& b);
    /// -1, 0 or 1, with the rules of operator==.
    static int Compare(const Variant& a, const Variant& b);

  private:
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, double, std::string,
                 std::shared_ptr<Object>>
        value_;
};

/// Parses text as VB's Val-strict numeric conversion does for CLng/CDbl; returns false when
/// the text is no number. Accepts surrounding blanks, a sign, decimals, exponents, &H and &O.
QUIRE_PLATFORM_API bool ParseVbNumber(std::string_view text, double& out);

}  // namespace platform
