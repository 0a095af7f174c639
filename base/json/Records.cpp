#include "base/json/Records.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value_stack.hpp>

#include <charconv>
#include <cstring>

namespace engine::json::detail {

namespace {

const char* KindName(const boost::json::value& j) {
    switch (j.kind()) {
        case boost::json::kind::null: return "null";
        case boost::json::kind::bool_: return "a boolean";
        case boost::json::kind::int64:
        case boost::json::kind::uint64: return "an integer";
        case boost::json::kind::double_: return "a number";
        case boost::json::kind::string: return "a string";
        case boost::json::kind::array: return "an array";
        case boost::json::kind::object: return "an object";
    }
    return "an unknown value";
}

// Length of a well-formed UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](std::size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
    unsigned char b = at(i);
    if (b >= 0xC2 && b <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        unsigned char b1 = at(i + 1);
        if (b == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b == 0xED && b1 > 0x9F) return 0;  // UTF-16 surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        unsigned char b1 = at(i + 1);
        if (b == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b == 0xF4 && b1 > 0x8F) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

// The shortest text of a number, appended without a temporary string.
template <typename T>
void AppendChars(std::string& out, T v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// JSON has no infinities or NaN: those are written as null. Negative zero is
// written as 0: "-0" reads back as the integer 0, so its sign could not last.
template <typename T>
void AppendFinite(std::string& out, T v) {
    if (!std::isfinite(v)) {
        out.append("null", 4);
        return;
    }
    if (v == 0) {
        out.push_back('0');
        return;
    }
    AppendChars(out, v);
}

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

}  // namespace

void PutSigned(std::string& out, long long v) { AppendChars(out, v); }

void PutUnsigned(std::string& out, unsigned long long v) { AppendChars(out, v); }

// Shortest text that reads back to the same float: 0.1f is "0.1", not the
// digits of its widened double.
void PutFloat(std::string& out, float v) { AppendFinite(out, v); }

void PutDouble(std::string& out, double v) { AppendFinite(out, v); }

// Escapes what JSON requires; bytes that are not UTF-8 become U+FFFD so the
// text always parses again.
void PutString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the pending run of bytes copied as they are
    std::size_t i = 0;
    auto flush = [&](std::size_t end) {
        out.append(s.data() + run, end - run);
    };
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
            ++i;
            continue;
        }
        if (b >= 0x80) {
            std::size_t n = Utf8Length(s, i);
            if (n != 0) {
                i += n;
                continue;
            }
            flush(i);
            out.append("\\ufffd", 6);
            run = ++i;
            continue;
        }
        flush(i);
        switch (b) {
            case '"': out.append("\\\"", 2); break;
            case '\\': out.append("\\\\", 2); break;
            case '\n': out.append("\\n", 2); break;
            case '\r': out.append("\\r", 2); break;
            case '\t': out.append("\\t", 2); break;
            case '\b': out.append("\\b", 2); break;
            case '\f': out.append("\\f", 2); break;
            default: {
                char esc[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
                out.append(esc, 6);
            }
        }
        run = ++i;
    }
    flush(i);
    out += '"';
}

void PutValue(std::string& out, const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::null: out.append("null", 4); return;
        case boost::json::kind::bool_: out.append(v.get_bool() ? "true" : "false"); return;
        case boost::json::kind::int64: PutSigned(out, v.get_int64()); return;
        case boost::json::kind::uint64: PutUnsigned(out, v.get_uint64()); return;
        case boost::json::kind::double_: PutDouble(out, v.get_double()); return;
        case boost::json::kind::string: {
            const auto& s = v.get_string();
            PutString(out, std::string_view(s.data(), s.size()));
            return;
        }
        case boost::json::kind::array: {
            out += '[';
            bool first = true;
            for (const auto& item : v.get_array()) {
                if (!first) out += ',';
                first = false;
                PutValue(out, item);
            }
            out += ']';
            return;
        }
        case boost::json::kind::object: {
            out += '{';
            bool first = true;
            for (const auto& entry : v.get_object()) {
                if (!first) out += ',';
                first = false;
                PutString(out, std::string_view(entry.key().data(), entry.key().size()));
                out += ':';
                PutValue(out, entry.value());
            }
            out += '}';
            return;
        }
    }
}

namespace {
std::string NumberText(double d) {
    std::string text;
    PutDouble(text, d);
    return text;
}
}  // namespace

bool ReadContext::FailKind(const char* expected, const boost::json::value& got) {
    return Fail(std::string("expected ") + expected + ", got " + KindName(got));
}

std::string ReadContext::Text() const {
    std::string where;
    for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
        if (!where.empty() && it->front() != '[') where += '.';
        where += *it;
    }
    std::string text = message.empty() ? std::string("invalid value") : message;
    return where.empty() ? text : where + ": " + text;
}

bool GetSigned(const boost::json::value& j, long long min, long long max, long long& out, ReadContext& c) {
    if (auto p = j.if_int64()) {
        if (*p < min || *p > max) return c.Fail("integer " + std::to_string(*p) + " out of range");
        out = *p;
        return true;
    }
    if (auto p = j.if_uint64()) {
        if (*p > static_cast<unsigned long long>(max)) return c.Fail("integer " + std::to_string(*p) + " out of range");
        out = static_cast<long long>(*p);
        return true;
    }
    if (auto p = j.if_double()) {
        // 5.0 from a server that writes every number as a double is still an integer.
        double d = *p;
        if (std::trunc(d) != d) return c.Fail("expected an integer, got " + NumberText(d));
        if (d < -kTwo63 || d >= kTwo63) return c.Fail("integer out of range");
        auto v = static_cast<long long>(d);
        if (v < min || v > max) return c.Fail("integer " + std::to_string(v) + " out of range");
        out = v;
        return true;
    }
    return c.FailKind("an integer", j);
}

bool GetUnsigned(const boost::json::value& j, unsigned long long max, unsigned long long& out, ReadContext& c) {
    if (auto p = j.if_int64()) {
        if (*p < 0 || static_cast<unsigned long long>(*p) > max)
            return c.Fail("integer " + std::to_string(*p) + " out of range");
        out = static_cast<unsigned long long>(*p);
        return true;
    }
    if (auto p = j.if_uint64()) {
        if (*p > max) return c.Fail("integer " + std::to_string(*p) + " out of range");
        out = *p;
        return true;
    }
    if (auto p = j.if_double()) {
        double d = *p;
        if (std::trunc(d) != d) return c.Fail("expected an integer, got " + NumberText(d));
        if (d < 0 || d >= kTwo64) return c.Fail("integer out of range");
        auto v = static_cast<unsigned long long>(d);
        if (v > max) return c.Fail("integer " + std::to_string(v) + " out of range");
        out = v;
        return true;
    }
    return c.FailKind("an integer", j);
}

bool GetNumber(const boost::json::value& j, double& out, ReadContext& c) {
    if (j.is_null()) {
        out = std::numeric_limits<double>::quiet_NaN();  // how a non-finite number was written
        return true;
    }
    if (auto p = j.if_int64()) {
        out = static_cast<double>(*p);
        return true;
    }
    if (auto p = j.if_uint64()) {
        out = static_cast<double>(*p);
        return true;
    }
    if (auto p = j.if_double()) {
        out = *p;
        return true;
    }
    return c.FailKind("a number", j);
}

boost::json::storage_ptr MakeArena(std::size_t text_size) {
    // One arena per parse: the DOM is thrown away as soon as the record is filled.
    return boost::json::make_shared_resource<boost::json::monotonic_resource>(text_size + 1024);
}

namespace {

// Builds the DOM as Boost.JSON's own parser does, except for numbers with a
// fraction or an exponent: Boost 1.81 scales those by inexact powers of ten and
// may land on a neighbouring double, so the shortest text of a number would not
// always read back to that number. They are read again from their text.
struct PreciseHandler {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();
    using ec_t = boost::json::error_code;
    using sv = boost::json::string_view;

    boost::json::value_stack st;
    std::string number;  // the parts of a number split across writes

    bool on_document_begin(ec_t&) { return true; }
    bool on_document_end(ec_t&) { return true; }
    bool on_object_begin(ec_t&) { return true; }
    bool on_object_end(std::size_t n, ec_t&) {
        st.push_object(n);
        return true;
    }
    bool on_array_begin(ec_t&) { return true; }
    bool on_array_end(std::size_t n, ec_t&) {
        st.push_array(n);
        return true;
    }
    bool on_key_part(sv s, std::size_t, ec_t&) {
        st.push_chars(s);
        return true;
    }
    bool on_key(sv s, std::size_t, ec_t&) {
        st.push_key(s);
        return true;
    }
    bool on_string_part(sv s, std::size_t, ec_t&) {
        st.push_chars(s);
        return true;
    }
    bool on_string(sv s, std::size_t, ec_t&) {
        st.push_string(s);
        return true;
    }
    bool on_number_part(sv s, ec_t&) {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, sv, ec_t&) {
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, sv, ec_t&) {
        number.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double d, sv s, ec_t&) {
        number.append(s.data(), s.size());
        double exact = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), exact);
        // Out of range keeps what Boost made of it (an infinity).
        if (error == std::errc() && end == number.data() + number.size()) d = exact;
        number.clear();
        st.push_double(d);
        return true;
    }
    bool on_bool(bool b, ec_t&) {
        st.push_bool(b);
        return true;
    }
    bool on_null(ec_t&) {
        st.push_null();
        return true;
    }
    bool on_comment_part(sv, ec_t&) { return true; }
    bool on_comment(sv, ec_t&) { return true; }
};

}  // namespace

Parsed ParseText(std::string_view text, boost::json::storage_ptr arena) {
    boost::json::parse_options options;
    options.max_depth = 64;
    boost::json::basic_parser<PreciseHandler> parser(options);
    parser.handler().st.reset(std::move(arena));
    boost::system::error_code ec;
    const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
    if (!ec && used < text.size()) ec = boost::json::error::extra_data;
    if (ec) {
        return Parsed{{}, text.empty() ? std::string("malformed JSON: empty text")
                                       : "malformed JSON at offset " + std::to_string(used) + ": " + ec.message()};
    }
    // Constructed, not assigned: assigning would copy the DOM off the arena.
    return Parsed{parser.handler().st.release(), std::nullopt};
}

}  // namespace engine::json::detail
