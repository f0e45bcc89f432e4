// What the fuzz targets share: a property check that stops the run, and a reader of fuzz bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace stundenring::fuzz {

// The input as it would be written in a C string, so a failure report can be pasted back.
inline std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

// A broken property aborts, so that libFuzzer keeps the input and ctest sees a failure.
inline void require(bool holds, std::string_view property, std::string_view context = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %.*s\n  %.*s\n", static_cast<int>(property.size()),
                 property.data(), static_cast<int>(context.size()), context.data());
    std::abort();
}

// Takes the fuzz input byte by byte; past its end every read is 0, so any input is a program.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
    // Little-endian; the low byte is read first, so each read is its own statement.
    std::uint16_t word() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    std::uint32_t quad() {
        const std::uint32_t low = word();
        return low | static_cast<std::uint32_t>(word()) << 16;
    }
    // The rest of the input as text.
    std::string_view rest() {
        const std::string_view text(reinterpret_cast<const char*>(data_) + position_,
                                    empty() ? 0 : size_ - position_);
        position_ = size_;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

}  // namespace stundenring::fuzz
