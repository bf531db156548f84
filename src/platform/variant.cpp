#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/object.h"

namespace platform {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool ParseRadix(std::string_view digits, int base, double& out) {
    if (!digits.empty() && digits.back() == '&') digits.remove_suffix(1);
    // These are the most digits that 16 and 32 bits need: 4 and 8 in hex, 6 and 11 in octal.
    const std::size_t shortDigits = base == 16 ? 4 : 6, longDigits = base == 16 ? 8 : 11;
    if (digits.empty() || digits.size() > longDigits) return false;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // The pointer test rejects a partial parse such as "12G". The range test matters for octal,
    // where eleven digits can carry 33 bits.
    if (ec != std::errc() || p != digits.data() + digits.size() || v > 0xFFFFFFFFu) return false;
    // As in VB, a short literal is an Integer and a long one a Long, both two's complement:
    // &HFFFF is -1, &HFFFFFFFF& is -1 too.
    if (digits.size() <= shortDigits && v <= 0xFFFF)
        out = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    else
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
}

std::string FormatDouble(double d) {
    // Whole numbers below 1e15 print without an exponent, so the text is at most a sign and 15
    // digits and fits the buffer. From 1e15 on the other branch applies and gives "1E+15".
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    char buf[32];
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    return buf;
}

// 2.5 gives 2 and 3.5 gives 4. The caller must have excluded NaN and values beyond 64 bits, for
// which the cast is undefined.
std::int64_t RoundHalfEven(double d) {
    double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
    return static_cast<std::int64_t>(r);
}

}  // namespace

bool ParseVbNumber(std::string_view text, double& out) {
    std::string_view s = Trim(text);
    if (s.empty()) return false;
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h') return ParseRadix(s.substr(2), 16, out);
        if (s[1] == 'O' || s[1] == 'o') return ParseRadix(s.substr(2), 8, out);
        return false;
    }
    // strtod needs a terminating null, which a string_view does not promise.
    std::string buf(s);
    // strtod would accept hex floats, "inf" and "nan": VB does not.
    for (char c : buf) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return false;
    }
    char* end = nullptr;
    double v = std::strtod(buf.c_str(), &end);
    // The whole text must be consumed: "1.5e" stops after "1.5" and fails, and "." converts
    // nothing. On failure out keeps its old value.
    if (end != buf.c_str() + buf.size()) return false;
    out = v;
    return true;
}

VarType Variant::Type() const noexcept {
    // The case numbers follow the order of the alternatives in value_, not the VarType numbers;
    // reordering that list means changing these cases too.
    switch (value_.index()) {
        case 0:
            return VarType::Empty;
        case 1:
            return VarType::Boolean;
        case 2:
            return VarType::Integer;
        case 3:
            return VarType::Long;
        case 4:
            return VarType::Double;
        case 5:
            return VarType::String;
        default:
            return VarType::Object;
    }
}

bool Variant::IsNumeric() const noexcept {
    auto t = Type();
    return t == VarType::Integer || t == VarType::Long || t == VarType::Double;
}

std::string Variant::ToString() const {
    switch (Type()) {
        case VarType::Empty:
            return {};
        case VarType::Boolean:
            return std::get<bool>(value_) ? "True" : "False";
        case VarType::Integer:
            return std::to_string(std::get<std::int16_t>(value_));
        case VarType::Long:
            return std::to_string(std::get<std::int32_t>(value_));
        case VarType::Double:
            return FormatDouble(std::get<double>(value_));
        case VarType::String:
            return std::get<std::string>(value_);
        case VarType::Object:
            break;
    }
    Raise(kErrTypeMismatch);
}

double Variant::ToDouble() const {
    switch (Type()) {
        case VarType::Empty:
            return 0;
        case VarType::Boolean:
            return std::get<bool>(value_) ? -1 : 0;
        case VarType::Integer:
            return std::get<std::int16_t>(value_);
        case VarType::Long:
            return std::get<std::int32_t>(value_);
        case VarType::Double:
            return std::get<double>(value_);
        case VarType::String: {
            double d = 0;
            if (!ParseVbNumber(std::get<std::string>(value_), d)) Raise(kErrTypeMismatch);
            return d;
        }
        case VarType::Object:
            break;
    }
    Raise(kErrTypeMismatch);
}

std::int32_t Variant::ToLong() const {
    switch (Type()) {
        case VarType::Empty:
            return 0;
        case VarType::Boolean:
            return std::get<bool>(value_) ? -1 : 0;
        case VarType::Integer:
            return std::get<std::int16_t>(value_);
        case VarType::Long:
            return std::get<std::int32_t>(value_);
        default:
            break;
    }
    double d = ToDouble();
    // The bounds differ because ties go to even: 2147483647.5 would round up to 2147483648 and is
    // refused, while -2147483648.5 rounds to -2147483648 and still fits. This must precede the
    // 64-bit cast.
    if (!std::isfinite(d) || d >= 2147483647.5 || d < -2147483648.5) Raise(kErrOverflow);
    std::int64_t r = RoundHalfEven(d);
    // Under round-to-nearest the test above suffices; this one catches a result pushed out of
    // range by another rounding mode, such as 2147483647.2 rounded up.
    if (r > std::numeric_limits<std::int32_t>::max() ||
        r < std::numeric_limits<std::int32_t>::min())
        Raise(kErrOverflow);
    return static_cast<std::int32_t>(r);
}

std::int16_t Variant::ToInteger() const {
    std::int32_t v = ToLong();
    // The range is checked after rounding, so 32767.4 passes as 32767 but 32767.5 becomes 32768
    // and overflows.
    if (v > 32767 || v < -32768) Raise(kErrOverflow);
    return static_cast<std::int16_t>(v);
}

bool Variant::ToBool() const {
    if (Type() == VarType::Boolean) return std::get<bool>(value_);
    if (Type() == VarType::String) {
        const auto& s = std::get<std::string>(value_);
        if (EqualsNoCase(Trim(s), "True")) return true;
        if (EqualsNoCase(Trim(s), "False")) return false;
    }
    return ToDouble() != 0;
}

std::shared_ptr<Object> Variant::ToObject() const {
    if (Type() != VarType::Object) Raise(kErrTypeMismatch);
    return std::get<std::shared_ptr<Object>>(value_);
}

int Variant::Compare(const Variant& a, const Variant& b) {
    // Tested before anything else, so even two Nothing variants raise instead of comparing equal.
    if (a.IsObject() || b.IsObject()) Raise(kErrTypeMismatch);
    auto ta = a.Type(), tb = b.Type();
    bool aText = ta == VarType::String, bText = tb == VarType::String;
    if (aText && bText) {
        int c = std::get<std::string>(a.value_).compare(std::get<std::string>(b.value_));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if ((aText && tb == VarType::Empty) || (bText && ta == VarType::Empty)) {
        int c = a.ToString().compare(b.ToString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    double x = a.ToDouble(), y = b.ToDouble();  // text that is no number raises 13
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Equality can raise and is not transitive: 1 equals both "1" and "1.0", yet those two differ as
// text.
bool operator==(const Variant& a, const Variant& b) {
    return Variant::Compare(a, b) == 0;
}

}  // namespace platform
