#pragma once
// JSON records: plain structs described once with BOOST_DESCRIBE_STRUCT are
// written with their keys in declaration order (bases first) and read back by
// key name. Missing keys keep the record's defaults, unknown keys are ignored,
// and every failure comes back as an error text; nothing here throws.
//
// Supported field types: bool, every integer type except plain char, float,
// double, std::string, std::optional<T> (null when empty: the way to model an
// absent text), std::vector<T>, std::map<std::string, T>, enums (as their
// integer value), nested described records and boost::json::value.
//
// Reading null: an empty optional, an empty text/list/map, a default record,
// NaN for float/double (non-finite numbers are written as null); null for a
// bool, integer or enum field is a type error.

#include "base/result/Result.hpp"

#include <boost/describe/bases.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine::json {

template <class T>
concept Record = std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

// A parsed value, or the reason it could not be parsed (the one result type of every layer).
using base::Result;

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T, class C, class A> struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};
template <class> inline constexpr bool kUnsupported = false;

template <class T>
inline constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                   !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
                                   !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                                   !std::is_same_v<T, char32_t>;

void PutSigned(std::string& out, long long v);
void PutUnsigned(std::string& out, unsigned long long v);
void PutFloat(std::string& out, float v);
void PutDouble(std::string& out, double v);
void PutString(std::string& out, std::string_view text);
void PutValue(std::string& out, const boost::json::value& v);

inline void PutKey(std::string& out, std::string_view key, bool& first) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out.append(key);  // member names are identifiers: nothing to escape
    out.append("\":", 2);
}

template <class T> void Put(std::string& out, const T& v);

template <class T>
void PutMembers(std::string& out, const T& v, bool& first) {
    using namespace boost::describe;
    boost::mp11::mp_for_each<describe_bases<T, mod_public>>([&](auto base) {
        using Base = typename decltype(base)::type;
        static_assert(Record<Base>, "a base of a record must be described too");
        PutMembers<Base>(out, static_cast<const Base&>(v), first);
    });
    boost::mp11::mp_for_each<describe_members<T, mod_public>>([&](auto member) {
        constexpr std::string_view key{decltype(member)::name};
        PutKey(out, key, first);
        Put(out, v.*member.pointer);
    });
}

template <class T>
void Put(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        out.append(v ? "true" : "false");
    } else if constexpr (std::is_enum_v<T>) {
        Put(out, static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (kIsInteger<T>) {
        if constexpr (std::is_signed_v<T>)
            PutSigned(out, v);
        else
            PutUnsigned(out, v);
    } else if constexpr (std::is_same_v<T, float>) {
        PutFloat(out, v);
    } else if constexpr (std::is_same_v<T, double>) {
        PutDouble(out, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        PutString(out, v);
    } else if constexpr (IsOptional<T>::value) {
        if (v)
            Put(out, *v);
        else
            out.append("null", 4);
    } else if constexpr (IsVector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ',';
            first = false;
            Put<typename T::value_type>(out, item);
        }
        out += ']';
    } else if constexpr (IsStringMap<T>::value) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v) {
            if (!first) out += ',';
            first = false;
            PutString(out, key);
            out += ':';
            Put(out, item);
        }
        out += '}';
    } else if constexpr (std::is_same_v<T, boost::json::value>) {
        PutValue(out, v);
    } else if constexpr (Record<T>) {
        out += '{';
        bool first = true;
        PutMembers(out, v, first);
        out += '}';
    } else {
        static_assert(kUnsupported<T>, "engine::json cannot write this type");
    }
}

// Collects the failure and the path to it (innermost segment first, joined on the way out).
struct ReadContext {
    std::string message;
    std::vector<std::string> trail;

    bool Fail(std::string text) {
        message = std::move(text);
        return false;
    }
    bool FailKind(const char* expected, const boost::json::value& got);
    std::string Text() const;
};

bool GetSigned(const boost::json::value& j, long long min, long long max, long long& out, ReadContext& c);
bool GetUnsigned(const boost::json::value& j, unsigned long long max, unsigned long long& out, ReadContext& c);
bool GetNumber(const boost::json::value& j, double& out, ReadContext& c);

template <class T> bool Get(const boost::json::value& j, T& out, ReadContext& c);

// Finds key, trying first the place our own writer puts it (the next-th entry).
inline const boost::json::value* FindMember(const boost::json::object& obj, std::string_view key, std::size_t& next) {
    if (next < obj.size()) {
        const auto& entry = *(obj.begin() + next);
        if (entry.key() == key) {
            ++next;
            return &entry.value();
        }
    }
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    next = static_cast<std::size_t>(it - obj.begin()) + 1;
    return &it->value();
}

template <class T>
bool GetMembers(const boost::json::object& obj, T& out, ReadContext& c, std::size_t& next) {
    using namespace boost::describe;
    bool ok = true;
    boost::mp11::mp_for_each<describe_bases<T, mod_public>>([&](auto base) {
        using Base = typename decltype(base)::type;
        if (ok) ok = GetMembers<Base>(obj, static_cast<Base&>(out), c, next);
    });
    boost::mp11::mp_for_each<describe_members<T, mod_public>>([&](auto member) {
        if (!ok) return;
        constexpr std::string_view key{decltype(member)::name};
        const boost::json::value* field = FindMember(obj, key, next);
        if (!field) return;
        if (!Get(*field, out.*member.pointer, c)) {
            c.trail.emplace_back(key);
            ok = false;
        }
    });
    return ok;
}

template <class T>
bool Get(const boost::json::value& j, T& out, ReadContext& c) {
    if constexpr (std::is_same_v<T, bool>) {
        if (auto p = j.if_bool()) {
            out = *p;
            return true;
        }
        return c.FailKind("a boolean", j);
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (!Get(j, raw, c)) return false;
        out = static_cast<T>(raw);
        return true;
    } else if constexpr (kIsInteger<T>) {
        if constexpr (std::is_signed_v<T>) {
            long long v = 0;
            if (!GetSigned(j, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v, c)) return false;
            out = static_cast<T>(v);
        } else {
            unsigned long long v = 0;
            if (!GetUnsigned(j, std::numeric_limits<T>::max(), v, c)) return false;
            out = static_cast<T>(v);
        }
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        double v = 0;
        if (!GetNumber(j, v, c)) return false;
        // A value just above the float range still rounds to its largest finite value.
        if (std::isfinite(v) && !std::isfinite(static_cast<T>(v))) return c.Fail("number out of range for a float");
        out = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto p = j.if_string()) {
            out.assign(p->data(), p->size());
            return true;
        }
        if (j.is_null()) {
            out.clear();
            return true;
        }
        return c.FailKind("a string", j);
    } else if constexpr (IsOptional<T>::value) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        if (!out) out.emplace();
        return Get(j, *out, c);
    } else if constexpr (IsVector<T>::value) {
        if (j.is_null()) {
            out.clear();
            return true;
        }
        auto arr = j.if_array();
        if (!arr) return c.FailKind("an array", j);
        out.clear();
        out.reserve(arr->size());
        for (std::size_t i = 0; i < arr->size(); ++i) {
            typename T::value_type item{};
            if (!Get((*arr)[i], item, c)) {
                c.trail.push_back("[" + std::to_string(i) + "]");
                return false;
            }
            out.push_back(std::move(item));
        }
        return true;
    } else if constexpr (IsStringMap<T>::value) {
        if (j.is_null()) {
            out.clear();
            return true;
        }
        auto obj = j.if_object();
        if (!obj) return c.FailKind("an object", j);
        out.clear();
        for (const auto& entry : *obj) {
            typename T::mapped_type item{};
            if (!Get(entry.value(), item, c)) {
                c.trail.push_back("[\"" + std::string(entry.key()) + "\"]");
                return false;
            }
            out.insert_or_assign(std::string(entry.key()), std::move(item));
        }
        return true;
    } else if constexpr (std::is_same_v<T, boost::json::value>) {
        out = boost::json::value(j, boost::json::storage_ptr());  // off the parse arena
        return true;
    } else if constexpr (Record<T>) {
        if (j.is_null()) {
            out = T{};
            return true;
        }
        auto obj = j.if_object();
        if (!obj) return c.FailKind("an object", j);
        std::size_t next = 0;
        return GetMembers(*obj, out, c, next);
    } else {
        static_assert(kUnsupported<T>, "engine::json cannot read this type");
    }
}

struct Parsed {
    boost::json::value value;  // lives on the arena it was parsed with
    std::optional<std::string> error;
};
Parsed ParseText(std::string_view text, boost::json::storage_ptr arena);
boost::json::storage_ptr MakeArena(std::size_t text_size);

}  // namespace detail

// Appends the JSON text of v to out. Writing happens in one pass straight into
// out; reuse one buffer (out.clear() keeps its capacity) for repeated saves.
template <class T>
void Write(const T& v, std::string& out) {
    detail::Put(out, v);
}

template <class T>
std::string Write(const T& v) {
    std::string out;
    detail::Put(out, v);
    return out;
}

// Reads an already parsed value into out. On failure out may be partly
// updated; callers that need all-or-nothing use Parse.
template <class T>
std::optional<std::string> ReadValue(const boost::json::value& j, T& out) {
    detail::ReadContext c;
    bool ok = false;
    try {
        ok = detail::Get(j, out, c);
    } catch (const std::exception& e) {
        return std::string("cannot read value: ") + e.what();
    }
    if (ok) return std::nullopt;
    return c.Text();
}

// Reads JSON text into out (fields absent from the text keep out's values).
// Returns the error text on failure; out may then be partly updated.
template <class T>
std::optional<std::string> Read(std::string_view text, T& out) {
    try {
        auto parsed = detail::ParseText(text, detail::MakeArena(text.size()));
        if (parsed.error) return parsed.error;
        return ReadValue(parsed.value, out);
    } catch (const std::exception& e) {
        return std::string("cannot read JSON: ") + e.what();
    }
}

// Reads JSON text into a fresh, default-constructed T.
template <class T>
Result<T> Parse(std::string_view text) {
    T value{};
    if (auto error = Read(text, value)) return base::fail(std::move(*error));
    return value;
}

}  // namespace engine::json
